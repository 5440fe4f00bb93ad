/*
 * Declares the command line options for output and run control, checks their combinations and
 * turns them into the converter's Options. addOutputOptions binds each option to a field of
 * OutputControls and keeps some of the option pointers there. Once the command line is parsed,
 * checkOutputOptions uses those pointers to refuse what the user typed against the chosen format.
 * runOptions then copies the fields into an OutputChoice and lets the format rules clear what was
 * merely left at its default.
 */
#include "cli/run_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <thread>

#include "app/core/run_options.h"

namespace kavrin::cli {

namespace {

// Ranges of the main dialog's checks.
constexpr int kMinLineLength = KAVRINW_MIN_LINE_LENGTH, kMaxLineLength = KAVRINW_MAX_LINE_LENGTH;
constexpr int kMinMargin = 0, kMaxMargin = KAVRINW_MAX_LEFT_MARGIN;
constexpr int kMinTabSize = KAVRINW_MIN_TAB_SIZE, kMaxTabSize = KAVRINW_MAX_TAB_SIZE;

// The count stays 0 for an option that only holds its default, and a null pointer stands for an
// option that was not added.
bool given(const CLI::Option *option) { return option != nullptr && option->count() > 0; }

// Throws only for an option the user typed. A default that does not suit the format passes here
// and is left to applyFormatRules.
void refuse(const CLI::Option *option, bool condition, const std::string &format) {
    if (condition && given(option))
        throw CLI::ValidationError(option->get_name(), "cannot be used with --format " + format);
}

}  // namespace

// CLI11 writes into the fields of c while parsing, so c must outlive the parse and stay at the
// same address. capture_default_str() reads the fields at once for the help text, so their
// defaults must be set before this call.
void addOutputOptions(CLI::App &command, OutputControls &c, bool withAppend) {
    const std::string group = "Output options";
    command.add_option("--format", c.format,
                       "Output format: text (separator lines between files), formfeed (a formfeed between "
                       "files), database (comma-separated quoted fields with a header line) or tapcis "
                       "(TapCIS message format)")
        ->check(CLI::IsMember({"text", "formfeed", "database", "tapcis"}))
        ->capture_default_str()
        ->group(group);
    c.headerOption = command
                         .add_option("--header", c.header,
                                     "Header of each message: standard, minimum (without file, type and IDs), "
                                     "maximum (every field of every record) or none")
                         ->check(CLI::IsMember({"standard", "minimum", "maximum", "none"}))
                         ->capture_default_str()
                         ->group(group);
    command.add_flag("--no-text", c.noText, "Leave out the message texts")->group(group);
    c.mapOption = command
                      .add_flag("--map", c.map,
                                "For forum threads, write the message map (the tree of replies) instead of "
                                "the message texts; other files are then written without their texts")
                      ->group(group);
    command.add_option("--charset", c.charset,
                       "Character set of the output: ansi (Windows-1252, as CIM stores it), oem (code page "
                       "437, with DOS line graphics) or utf8")
        ->check(CLI::IsMember({"ansi", "oem", "utf8"}))
        ->capture_default_str()
        ->group(group);
    // The range in the help text is written by hand, here and for --margin and --tabs; change it
    // together with the constants used in the check.
    c.wrapOption = command.add_option("--wrap", c.wrap, "Wrap lines at N characters (65 to 255)")
                       ->check(CLI::Range(kMinLineLength, kMaxLineLength))
                       ->capture_default_str()
                       ->type_name("N")
                       ->group(group);
    // excludes() needs the pointer of --wrap, so that option has to be added first. Giving both is
    // then a parse error; --no-tabs and --tabs work the same way.
    command.add_flag("--no-wrap", c.noWrap, "Do not wrap lines")->excludes(c.wrapOption)->group(group);
    c.marginOption = command.add_option("--margin", c.margin, "Left margin of wrapped lines: N spaces (0 to 20)")
                         ->check(CLI::Range(kMinMargin, kMaxMargin))
                         ->capture_default_str()
                         ->type_name("N")
                         ->group(group);
    c.tabsOption = command.add_option("--tabs", c.tabs, "Expand tabs to spaces at every N columns (2 to 32)")
                       ->check(CLI::Range(kMinTabSize, kMaxTabSize))
                       ->capture_default_str()
                       ->type_name("N")
                       ->group(group);
    command.add_flag("--no-tabs", c.noTabs, "Keep tab characters as they are")->excludes(c.tabsOption)->group(group);
    c.stripOption = command.add_flag("--strip-empty", c.stripEmpty, "Remove empty lines from the message texts")
                        ->group(group);
    // Without withAppend the command does not know --append, and c.append keeps the value it had.
    if (withAppend)
        command.add_flag("--append", c.append, "Append to the output file instead of replacing it")->group(group);
}

// Bounds both -j and defaultJobs(), so the default is a value that -j would accept too.
constexpr unsigned kMaxJobs = 256;

// hardware_concurrency() may return 0 when the number is not known, which becomes 1; 300 would
// become 256.
unsigned defaultJobs() { return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxJobs); }

// Without -j the parse leaves jobs untouched, so the caller's value is the default.
void addRunControls(CLI::App &command, unsigned &jobs, bool &quiet, bool &dryRun) {
    command.add_option("-j,--jobs", jobs, "Convert on N threads, each with a library of its own (default: the "
                                          "number of cores; the output is the same for any N)")
        ->check(CLI::Range(1u, kMaxJobs))
        ->type_name("N");
    command.add_flag("-q,--quiet", quiet, "No progress line and no summary on the terminal");
    command.add_flag("-n,--dry-run", dryRun, "Check everything a run checks and print what it would write, "
                                             "writing nothing");
}

// Call it after parsing, as it relies on the option counts. For example, --format database
// --header none passes, --header maximum is refused, and with no --header nothing is thrown even
// if c.header holds "standard". Only the header and the map are refused for tapcis; database also
// refuses --strip-empty, --wrap, --margin and --tabs.
void checkOutputOptions(const OutputControls &c) {
    const bool database = c.format == "database";
    const bool tapcis = c.format == "tapcis";
    refuse(c.headerOption, (database || tapcis) && c.header != "none", c.format);
    refuse(c.mapOption, database || tapcis, c.format);
    refuse(c.stripOption, database, c.format);
    refuse(c.wrapOption, database, c.format);
    refuse(c.marginOption, database, c.format);
    refuse(c.tabsOption, database, c.format);
}

Options runOptions(const OutputControls &c, bool singleOutput) {
    wkavrin::OutputChoice choice;
    // A header of "none" leaves all three flags false, just as the format "text" leaves the three
    // format flags below false.
    choice.standardHeader = c.header == "standard";
    choice.minimumHeader = c.header == "minimum";
    choice.maximumHeader = c.header == "maximum";
    choice.messageText = !c.noText && !c.map;  // the map unchecks the text
    choice.messageMap = c.map;
    choice.formfeedSeparated = c.format == "formfeed";
    choice.databaseExport = c.format == "database";
    choice.tapcisFormat = c.format == "tapcis";
    choice.charset = c.charset == "oem" ? Charset::Oem : c.charset == "utf8" ? Charset::Utf8 : Charset::Ansi;
    choice.lineWrap = !c.noWrap;
    choice.stripEmptyLines = c.stripEmpty;
    choice.expandTabs = !c.noTabs;
    choice.append = c.append;
    // Not an option of its own: the caller decides it.
    choice.intoSingleFile = singleOutput;
    // The range checks keep typed values small enough for 16 bits. lineLength and tabSize are
    // filled in even with --no-wrap or --no-tabs; lineWrap and expandTabs carry the choice.
    choice.leftMargin = static_cast<uint16_t>(c.margin);
    choice.lineLength = static_cast<uint16_t>(c.wrap);
    choice.tabSize = static_cast<uint16_t>(c.tabs);
    // The options are no check boxes that the format rules clear as they
    // are clicked: they are cleared here.
    wkavrin::applyFormatRules(choice);
    return wkavrin::runOptions(choice);
}

// The extension comes without its dot; formfeed and tapcis get "txt" like plain text.
std::string defaultExtension(const OutputControls &c) { return c.format == "database" ? "csv" : "txt"; }

}  // namespace kavrin::cli
