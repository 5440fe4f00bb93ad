// kavrin folders | list | thread | probe: the cabinet queries and the kind
// probe, as aligned tables or as JSON.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/core/message_filter.h"
#include "app/core/sort_keys.h"
#include "cli/cabinet.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/file_facts.h"
#include "cli/outcome.h"
#include "cli/text.h"
#include "export/common_thread.h"
#include "platform/path.h"

namespace kavrin::cli {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Thread texts shown as the file viewer shows them.
constexpr int kMinThreadLine = KAVRINW_MIN_MAP_LINE_LENGTH, kMaxThreadLine = KAVRINW_MAX_MAP_LINE_LENGTH;
// The parser checks --wrap and --tabs against these limits, which is what lets runThread() narrow
// both values to int16_t.
constexpr int kMinTabSize = KAVRINW_MIN_TAB_SIZE, kMaxTabSize = KAVRINW_MAX_TAB_SIZE;
constexpr size_t kMaxIndentDepth = 40;  // deeper replies keep this indentation

// dump() throws on a string that is not valid UTF-8, so stored ANSI texts must go through
// utf8FromAnsi() before they are put in a value. The text is complete before the first byte is
// written.
void printJson(const Json &value) {
    const std::string text = value.dump(2) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string existingDirectory(const std::string &given, std::string_view what) {
    const std::string dir = platform::absoluteDirectory(given);
    // With an error code is_directory() does not throw: a path that cannot be examined counts as
    // no directory and gets the same message.
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw CannotStart{pathText(dir) + ": no such " + std::string(what)};
    return dir;
}

// ---- folders ----------------------------------------------------------------

struct FoldersArgs {
    std::string cabinet;
    bool json = false;
};

int runFolders(const FoldersArgs &args) {
    const std::string dir = cabinetDirectory(args.cabinet);
    const FolderList list = Library::folders(dir);
    // Checked before any output, so a failed query leaves standard output empty.
    if (list.code != KAVRIN_QUERY_OK) throw CannotStart{folderListFailure(list.code, dir)};
    if (args.json) {
        // An explicit array, because a default Json is null: a list without folders prints [].
        Json out = Json::array();
        for (const Folder &f : list.folders) out.push_back(Json{{"name", utf8FromAnsi(f.name)}, {"path", escapedPath(f.path)}});
        printJson(out);
        return kExitOk;
    }
    Table table({"NAME", "PATH"});
    for (const Folder &f : list.folders) table.addRow({utf8FromAnsi(f.name), pathText(f.path)});
    table.print(stdout);
    return kExitOk;
}

// ---- list -------------------------------------------------------------------

struct ListArgs {
    std::string folder;
    std::string sort = "date";
    bool reverse = false;
    // The parser refuses --from with --from-id and --to with --to-id, so at most one list of each
    // pair is filled. between holds either nothing or the two dates in the order given.
    std::vector<std::string> from, fromId, to, toId, sections, types, between;
    bool json = false;
};

// The position of a name is the index handed to sortKeyFromIndex(), so the order here must follow
// the sort keys. The help check for --sort is built from this list too.
constexpr std::array<std::string_view, wkavrin::kSortKeyCount> kSortNames = {
    "date", "sender", "recipient", "sender-id", "recipient-id", "section", "subject"};

wkavrin::SortKey sortKeyOf(std::string_view name) {
    // Dereferencing the key relies on sortKeyFromIndex() knowing each index below kSortKeyCount.
    // The Date fallback serves names outside the list, which the parser already refuses.
    for (size_t i = 0; i < kSortNames.size(); ++i)
        if (kSortNames[i] == name) return *wkavrin::sortKeyFromIndex(static_cast<int>(i));
    return wkavrin::SortKey::Date;
}

// Message fields are stored in ANSI, while the command line is taken as UTF-8. The values are
// converted once here, so that the filter compares texts in the same encoding.
std::vector<std::string> ansiValues(const std::vector<std::string> &values) {
    std::vector<std::string> out;
    for (const std::string &v : values) out.push_back(ansiFromUtf8(v));
    return out;
}

// MM/DD/YYYY and the other forms of the message filter, or an ISO 8601 date
// (YYYY-MM-DD).
wkavrin::FilterDate filterDate(const std::string &text) {
    std::string given = text;
    int year = 0, month = 0, day = 0, consumed = 0;
    // %n stores how many characters were read and does not count towards the 3. Comparing it with
    // the length refuses trailing text, as in "1996-01-02x". The '-' at position 4 demands a year
    // of four characters: "96-01-02" has a '1' there and goes on unchanged. The length test comes
    // first, so that position exists.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &consumed) == 3 &&
        static_cast<size_t>(consumed) == text.size() && text.size() >= 8 && text[4] == '-') {
        char slashed[32];
        // Rewritten into a form the filter reader takes: "1996-1-2" becomes "01/02/1996". Whether
        // the date is acceptable is still decided by readFilterDate(), for both notations.
        std::snprintf(slashed, sizeof slashed, "%02d/%02d/%04d", month, day, year);
        given = slashed;
    }
    const auto date = wkavrin::readFilterDate(given);
    if (!date)
        throw CLI::ValidationError("--between",
                                   "bad date '" + text + "': it should be YYYY-MM-DD, MM/DD/YYYY or MM/DD/YY");
    return *date;
}

wkavrin::MessageFilter buildFilter(const ListArgs &args) {
    wkavrin::MessageFilter f;
    // The flag tells the filter whether the one senders list holds IDs or names. IDs win if both
    // are filled, which the parser prevents. Recipients work the same way.
    f.senderIds = !args.fromId.empty();
    f.senders = ansiValues(f.senderIds ? args.fromId : args.from);
    f.recipientIds = !args.toId.empty();
    f.recipients = ansiValues(f.recipientIds ? args.toId : args.to);
    f.sections = ansiValues(args.sections);
    // Each name becomes a kind, and the kind's position in kFilterTypes selects the flag to set.
    // Naming a type twice sets the same flag again. Without --type no flag is set.
    for (const std::string &t : args.types) {
        const uint16_t kind = kindFromName(t);
        for (size_t i = 0; i < wkavrin::kFilterTypes.size(); ++i)
            if (wkavrin::kFilterTypes[i] == kind) f.types[i] = true;
    }
    if (args.between.size() == 2) {
        const wkavrin::FilterDate from = filterDate(args.between[0]);
        const wkavrin::FilterDate to = filterDate(args.between[1]);
        // Only a later first date is refused. The same date given twice passes, which selects a
        // single day.
        if (wkavrin::dateKey(to) < wkavrin::dateKey(from))
            throw CLI::ValidationError("--between", "the dates are inverted: give the earlier date first");
        f.dateOn = true;
        // The filter keeps its dates as text. Formatting the parsed dates brings the different
        // input notations to one form.
        f.fromDate = wkavrin::formatFilterDate(from);
        f.toDate = wkavrin::formatFilterDate(to);
    }
    return f;
}

// "YYYY-MM-DDTHH:MM:SS", or null for a date that is no real date.
Json dateJson(const StoredDate &date) {
    const std::optional<std::string> iso = isoDate(date);
    return iso ? Json(*iso) : Json(nullptr);
}

// The table's date: "YYYY-MM-DD HH:MM:SS", or the stored numbers of a date
// that is no real date, marked as such.
std::string shownDate(const StoredDate &date) {
    // isoDate() must put a 'T' in its text, since the character found is overwritten in place:
    // "1996-01-02T03:04:05" becomes "1996-01-02 03:04:05".
    std::optional<std::string> iso = isoDate(date);
    if (!iso) return "not a date: " + storedDateText(date);
    (*iso)[iso->find('T')] = ' ';
    return *iso;
}

// The keys are printed in the order written here, because Json is the ordered variant. When "date"
// is null, "stored_date" still carries the stored numbers, so a date that is not real is not lost
// to the reader.
Json messageJson(const MessageSummary &r) {
    return Json{{"file", escapedPath(r.path)},
                {"type", std::string(kindName(r.type))},
                {"date", dateJson(r.created)},
                {"stored_date", storedDateText(r.created)},
                {"sender", utf8FromAnsi(r.senderName)},
                {"sender_id", utf8FromAnsi(r.senderId)},
                {"recipient", utf8FromAnsi(r.recipientName)},
                {"recipient_id", utf8FromAnsi(r.recipientId)},
                {"subject", utf8FromAnsi(r.subject)},
                {"forum", utf8FromAnsi(r.forum)},
                {"section", utf8FromAnsi(r.section)}};
}

// A cabinet directory given where a folder is meant: its folders, to choose
// from.
void refuseCabinetDirectory(const std::string &dir) {
    const std::optional<std::string> index = platform::findEntryFolded(dir, "CABINET.DAT");
    // The usual way out: without a regular file of that name the directory is accepted as a
    // folder. Past this line the function ends in a UsageError.
    if (!index || !isRegularFile(platform::joinPath(dir, *index))) return;
    std::string text = pathText(dir) + " is a cabinet directory, not a folder; list one of its folders:";
    const FolderList list = Library::folders(dir);
    for (const Folder &f : list.folders) text += "\n  " + terminalSafe(utf8FromAnsi(f.name)) + "  " + pathText(f.path);
    // A failed folder query does not replace the refusal. Its reason is added below whatever
    // folders were returned.
    if (list.code != KAVRIN_QUERY_OK) text += "\n  (" + folderListFailure(list.code, dir) + ")";
    throw UsageError{text};
}

int runList(const ListArgs &args, const wkavrin::MessageFilter &filter) {
    const std::string folder = existingDirectory(args.folder, "folder directory");
    refuseCabinetDirectory(folder);
    // What the message list leaves out without a word: a folder or files that
    // cannot be read.
    bool unreadable = false;
    // The scan only finds what to warn about; the messages themselves come from library.messages()
    // below. Problems found here go to the console and change the exit status, but the list is
    // still printed.
    const FolderScan scan = scanFolder(folder);
    Console console(true);
    if (scan.error != 0) {
        unreadable = true;
        console.message(pathText(folder) + ": cannot read the folder: " + systemReason(scan.error));
    }
    for (const FolderEntry &e : scan.entries)
        if (e.kind == FolderEntry::Kind::Unreadable) {
            unreadable = true;
            console.fileError(platform::joinPath(folder, e.name), e.reason);
        }
    Library library;
    if (library.init() != KAVRIN_OK) throw CannotStart{"not enough memory for the conversion library"};
    const MessageList list = library.messages(folder);
    if (list.code != KAVRIN_QUERY_OK)
        throw CannotStart{pathText(folder) + ": the message list failed with code " + std::to_string(list.code)};

    // These point into list.messages, so list must stay alive and unchanged until the output is
    // done. Sorting moves the pointers and leaves the summaries where they are.
    std::vector<const MessageSummary *> shown;
    for (const MessageSummary &m : list.messages)
        if (wkavrin::passesFilter(filter, m)) shown.push_back(&m);
    wkavrin::sortMessages(shown, sortKeyOf(args.sort), args.reverse);

    // Unreadable entries give the "some failed" status even when the filter lets no message
    // through, and for both output forms.
    const int status = unreadable ? kExitSomeFailed : kExitOk;
    if (args.json) {
        Json out = Json::array();
        for (const MessageSummary *r : shown) out.push_back(messageJson(*r));
        printJson(out);
        return status;
    }
    Table table({"FILE", "DATE", "TYPE", "FROM", "FROM ID", "TO", "TO ID", "SECTION", "SUBJECT"});
    for (const MessageSummary *r : shown) {
        std::string date = shownDate(r->created);
        // The table shows just the name part of the path, while messageJson() gives the path
        // itself.
        table.addRow({pathText(platform::namePart(r->path)), date, std::string(kindName(r->type)),
                      utf8FromAnsi(r->senderName), utf8FromAnsi(r->senderId), utf8FromAnsi(r->recipientName),
                      utf8FromAnsi(r->recipientId), utf8FromAnsi(r->section), utf8FromAnsi(r->subject)});
    }
    table.print(stdout);
    return status;
}

// ---- thread -----------------------------------------------------------------

struct ThreadArgs {
    std::string file;
    bool text = false;
    bool json = false;
    // The values of wrap and tabs are captured as the defaults shown in the help, so changing them
    // here changes the help text as well.
    int wrap = 80;
    bool noWrap = false;
    int tabs = 8;
    bool noTabs = false;
    bool stripEmpty = false;
};

std::vector<std::string> textLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // When the text ends in a newline, start equals the size on the last round. find() then
    // returns npos and nothing is added, so "a\n\nb\n" gives "a", "" and "b". An empty text gives
    // no lines.
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            if (start < text.size()) lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

int runThread(const ThreadArgs &args) {
    // Only a regular file is opened: a FIFO named like a thread would block.
    if (const auto reason = whyNotReadable(args.file))
        throw CannotStart{pathText(absolutePath(args.file)) + ": cannot open the file: " + *reason};
    const uint8_t kind = Library::probeKind(args.file);
    // The file passed the check above but may still fail to open now, so this kind gets its own
    // message instead of "not a forum thread".
    if (kind == KindCannotOpen) throw CannotStart{pathText(absolutePath(args.file)) + ": cannot open the file"};
    if (kind != KindForumThread)
        throw CannotStart{pathText(absolutePath(args.file)) + ": not a forum thread (its kind: " + probeName(kind) + ")"};

    Library library;
    if (library.init() != KAVRIN_OK) throw CannotStart{"not enough memory for the conversion library"};
    ThreadMapOptions options;
    options.lineWrap = !args.noWrap;
    // Without wrapping the length is 0, whatever default args.wrap still holds.
    options.lineLength = static_cast<int16_t>(args.noWrap ? 0 : args.wrap);
    options.expandTabs = !args.noTabs;
    options.tabSize = static_cast<int16_t>(args.tabs);
    options.stripEmptyLines = args.stripEmpty;
    const ThreadMap map = library.threadMap(args.file, options);
    // A failure code alone does not stop the command. If some messages were read they are shown,
    // and the code is reported after the output. Only a failure with nothing to show ends here.
    if (map.nodes.empty() && map.code != KAVRIN_QUERY_OK)
        throw CannotStart{pathText(absolutePath(args.file)) + ": cannot read the thread (code " + std::to_string(map.code) + ")"};

    // Each entry holds a depth and an index into map.nodes, not the message itself, so map must
    // not change while order is in use.
    const std::vector<rescue::ThreadLine> order = rescue::walkThread(map.nodes);
    if (args.json) {
        Json out = Json::array();
        for (const rescue::ThreadLine &line : order) {
            const ThreadNode &n = map.nodes[line.node];
            Json node{{"id", n.messageId}, {"parent", n.parentId}, {"depth", line.depth}, {"author", utf8FromAnsi(n.author)}};
            // The key is there only with --text, so a reader of the JSON can tell a text not asked
            // for from an empty one.
            if (args.text) node["text"] = utf8FromAnsi(n.text);
            out.push_back(std::move(node));
        }
        printJson(out);
    } else {
        std::string out;
        for (const rescue::ThreadLine &line : order) {
            const ThreadNode &n = map.nodes[line.node];
            // Two blanks for each level up to the limit: depth 3 gives 6, and depth 40 or more
            // gives 80. The JSON form keeps the true depth.
            const std::string indent(2 * std::min(line.depth, kMaxIndentDepth), ' ');
            out += indent + terminalSafe(utf8FromAnsi(n.author)) + "  #" + std::to_string(n.messageId) + "\n";
            if (!args.text) continue;
            for (const std::string &textLine : textLines(n.text)) {
                const std::string shown = terminalSafe(utf8FromAnsi(textLine), true);
                // An empty line keeps its '|' but gets no blank after it. The marker tells text
                // lines from the author lines, which share the same indentation.
                out += indent + (shown.empty() ? "  |" : "  | " + shown) + "\n";
            }
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
    }

    // A thread cut short maps the messages before the cut without a failure
    // code; the reading says it was not whole.
    const std::optional<std::string> cut = partialReason(args.file, map);
    // Both tests are needed: a whole read may carry a failure code, and a shortened one may come
    // with KAVRIN_QUERY_OK.
    if (map.code == KAVRIN_QUERY_OK && !cut) return kExitOk;
    Console console(true);
    // A failure code takes precedence over the cut. *cut is reached only when the code is
    // KAVRIN_QUERY_OK, and the return above guarantees that it then has a value.
    console.fileError(args.file, map.code == KAVRIN_QUERY_FULL ? "the thread is too large to show whole; shown in part"
                                 : map.code != KAVRIN_QUERY_OK
                                     ? "the thread is damaged; shown as far as it could be read"
                                     : *cut + "; the thread is shown as far as it could be read");
    return kExitSomeFailed;
}

// ---- probe ------------------------------------------------------------------

struct ProbeArgs {
    std::vector<std::string> files;
    bool json = false;
};

int runProbe(const ProbeArgs &args) {
    bool allCim = true;
    Json out = Json::array();
    Table table({"FILE", "KIND", "TYPE"});
    Console console(true);
    for (const std::string &file : args.files) {
        // Only a regular file is opened: a FIFO would block the probe.
        const auto reason = whyNotReadable(file);
        // A file that failed the check is not probed but still gets its row, with the kind for a
        // file that cannot be opened. The cast gives both branches the type uint8_t.
        const uint8_t kind = reason ? static_cast<uint8_t>(KindCannotOpen) : Library::probeKind(file);
        if (reason) console.fileError(file, *reason);
        // kindName() is empty for a kind without a message type name. One such file is enough for
        // exit status 1, though the remaining files are still probed.
        if (kindName(kind).empty()) allCim = false;
        if (args.json) out.push_back(Json{{"file", escapedPath(file)}, {"kind", kind}, {"type", probeName(kind)}});
        else table.addRow({pathText(file), std::to_string(kind), probeName(kind)});
    }
    // Output waits until the last file is probed: the JSON must be one array, and the table is
    // printed as a whole.
    if (args.json) printJson(out);
    else table.print(stdout);
    return allCim ? kExitOk : kExitSomeFailed;
}

}  // namespace

// Returns the absolute form of the directory, or throws CannotStart when there is none.
std::string cabinetDirectory(const std::string &given) { return existingDirectory(given, "cabinet directory"); }

// Gives the text without throwing, so that runFolders() can stop with it while
// refuseCabinetDirectory() adds it to a longer message.
std::string folderListFailure(uint16_t code, const std::string &cabinetDir) {
    const std::string dir = pathText(cabinetDir);
    switch (code) {
    case KAVRIN_FOLDERS_NO_CABINET:
        // The library cannot tell a missing index from one it may not read.
        if (const auto name = platform::findEntryFolded(cabinetDir, "CABINET.DAT"))
            if (const auto reason = whyNotReadable(platform::joinPath(cabinetDir, *name)))
                return dir + ": CABINET.DAT cannot be read: " + *reason;
        return dir + ": no CABINET.DAT here; give the directory that holds the cabinet index";
    case KAVRIN_FOLDERS_BAD_HEADER:
        return dir + ": CABINET.DAT is damaged: it does not begin with a CIM cabinet header";
    default:
        return dir + ": the folder list failed with code " + std::to_string(code);
    }
}

// Registers the four subcommands. Parsing fills the argument structs, and the callback of the
// chosen command only stores its run function in action; the caller runs it afterwards. action is
// captured by reference, so it must outlive the parsing.
void addQueryCommands(CLI::App &app, Action &action) {
    {
        // The options keep references to the fields, which are written after this function has
        // returned. The callback's copy of the shared pointer keeps the struct alive until then,
        // and the copy inside action keeps it for the run. The other commands do the same.
        auto args = std::make_shared<FoldersArgs>();
        CLI::App *cmd = app.add_subcommand("folders", "List the folders of a filing cabinet");
        cmd->footer("The In and Out Baskets come first, then the cabinet's folders by name, each with the "
                    "directory that holds its message files.");
        cmd->add_option("CABINET_DIR", args->cabinet, "The directory that holds CABINET.DAT")->required();
        cmd->add_flag("--json", args->json, "Print JSON instead of a table");
        cmd->callback([args, &action] { action = [args] { return runFolders(*args); }; });
    }
    {
        auto args = std::make_shared<ListArgs>();
        CLI::App *cmd = app.add_subcommand("list", "List, sort and filter the messages of a folder");
        cmd->add_option("FOLDER_DIR", args->folder, "A folder's directory (see 'kavrin folders')")->required();
        cmd->add_option("--sort", args->sort,
                        "Sort by date (newest first), sender, recipient, sender-id, recipient-id, section or "
                        "subject; names compare without case, IDs by their number before the comma")
            ->check(CLI::IsMember(std::vector<std::string>(kSortNames.begin(), kSortNames.end())))
            ->capture_default_str();
        cmd->add_flag("--reverse", args->reverse, "Reverse the order (oldest first for date)");
        // The option is kept in a variable so that --from-id can exclude it. buildFilter() relies
        // on this, since it would drop the names if both were given.
        auto *from = cmd->add_option("--from", args->from, "Only messages from this sender name (repeatable)")
                         ->type_name("NAME");
        cmd->add_option("--from-id", args->fromId, "Only messages from this sender ID (repeatable)")
            ->type_name("ID")
            ->excludes(from);
        auto *to = cmd->add_option("--to", args->to, "Only messages to this recipient name (repeatable)")
                       ->type_name("NAME");
        cmd->add_option("--to-id", args->toId, "Only messages to this recipient ID (repeatable)")
            ->type_name("ID")
            ->excludes(to);
        cmd->add_option("--section", args->sections, "Only messages of this forum section (repeatable)")
            ->type_name("NAME");
        // The delimiter splits a value before the check, so "email,news-story" is tested as two
        // names.
        cmd->add_option("--type", args->types,
                        "Only messages of these types: email, forum-message, forum-thread, display-article, "
                        "news-story (repeatable, or separated by commas)")
            ->delimiter(',')
            ->check(CLI::IsMember({"email", "forum-message", "forum-thread", "display-article", "news-story"}))
            ->type_name("TYPE");
        // Exactly two values are required; buildFilter() sets a date range only when it finds two.
        cmd->add_option("--between", args->between,
                        "Only messages created from the first to the second date, both included "
                        "(YYYY-MM-DD, MM/DD/YYYY or MM/DD/YY)")
            ->expected(2)
            ->type_name("DATE DATE");
        cmd->add_flag("--json", args->json, "Print JSON instead of a table");
        cmd->footer("Messages are sorted and filtered as the desktop application's cabinet inspector does.  "
                    "Names, IDs and sections match without regard to case; several values of one option "
                    "let any of them pass.  Dates are the creation dates as stored (1970 to 2225); one that is "
                    "no real date is shown as 'not a date:' with its six stored numbers, sorts by them and "
                    "lies in no --between range.\n\n"
                    "Example:\n"
                    "  kavrin list CIM/CABINET/RAILWAY.FLD --sort sender --type forum-message,forum-thread "
                    "--between 01/01/1996 12/31/2001");
        cmd->callback([args, &action] {
            // The filter is built while the command line is still being parsed, so a bad or
            // inverted date is raised as a validation error of --between before any folder is
            // read.
            auto filter = std::make_shared<wkavrin::MessageFilter>(buildFilter(*args));
            action = [args, filter] { return runList(*args, *filter); };
        });
    }
    {
        auto args = std::make_shared<ThreadArgs>();
        CLI::App *cmd = app.add_subcommand("thread", "Show the reply tree of a forum thread file");
        cmd->footer("Every message is shown once, with its author and message ID, each reply indented below "
                    "the message it answers; with --text its text follows, each line marked with '|'.  A thread "
                    "that is cut short or damaged is shown as far as it could be read, named on standard error, "
                    "and makes the exit status 1.");
        cmd->add_option("FILE", args->file, "A forum thread file")->required();
        cmd->add_flag("--text", args->text, "Show the message texts too, formatted as the file viewer shows them");
        auto *wrap = cmd->add_option("--wrap", args->wrap, "Wrap the texts at N characters (20 to 32000)")
                         ->check(CLI::Range(kMinThreadLine, kMaxThreadLine))
                         ->capture_default_str()
                         ->type_name("N");
        // Only a --wrap given on the command line conflicts with this; its default of 80 does not.
        cmd->add_flag("--no-wrap", args->noWrap, "Do not wrap the texts")->excludes(wrap);
        auto *tabs = cmd->add_option("--tabs", args->tabs, "Expand tabs every N columns (2 to 32)")
                         ->check(CLI::Range(kMinTabSize, kMaxTabSize))
                         ->capture_default_str()
                         ->type_name("N");
        cmd->add_flag("--no-tabs", args->noTabs, "Keep tab characters")->excludes(tabs);
        cmd->add_flag("--strip-empty", args->stripEmpty, "Remove empty lines from the texts");
        cmd->add_flag("--json", args->json, "Print JSON: the messages in tree order with their depth");
        cmd->callback([args, &action] { action = [args] { return runThread(*args); }; });
    }
    {
        auto args = std::make_shared<ProbeArgs>();
        CLI::App *cmd = app.add_subcommand("probe", "Tell the kind of CIM message files");
        // Being required, the list has at least one file when runProbe() starts.
        cmd->add_option("FILE", args->files, "Files to probe")->required();
        cmd->add_flag("--json", args->json, "Print JSON instead of a table");
        cmd->footer("Kinds: email (*.plx), forum-message (*.msg), forum-thread (*.thd), display-article "
                    "(*.art), news-story (*.nws); not-cim, unreadable or unknown-N otherwise.  Exit status 1 "
                    "when a file is not a CIM message file of a known kind.");
        cmd->callback([args, &action] { action = [args] { return runProbe(*args); }; });
    }
}

}  // namespace kavrin::cli
