// kavrin index CABINET_DIR DB and kavrin search DB QUERY: a whole cabinet in
// one SQLite database with a full-text index, and searching it.
#include <CLI/CLI.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/core/message_filter.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/outcome.h"
#include "cli/run_check.h"
#include "cli/run_options.h"
#include "cli/text.h"
#include "export/search_index.h"
#include "export/search_query.h"
#include "platform/path.h"

namespace kavrin::cli {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Also the number of hits `kavrin search` prints when --limit is not given; a limit of 0 stands
// for all hits, so this default is what keeps a broad query short.
constexpr size_t kDefaultLimit = 20;
constexpr const char *kBold = "\033[1m";
constexpr const char *kPlain = "\033[0m";
// A test hook: "SIGNAL:FILES" raises the signal once that many files have
// been written into the open transaction.
constexpr const char *kTestRaiseVariable = "KAVRIN_INDEX_TEST_RAISE";

// KAVRINVER fills both numbers through its pointers. They are joined without padding, so major 2
// and minor 5 give "kavrin 2.5". runIndex passes the result to the index builder as
// options.program.
std::string programName() {
    int16_t major = 0, minor = 0;
    KAVRINVER(&major, &minor);
    return "kavrin " + std::to_string(major) + "." + std::to_string(minor);
}

// ---- index --------------------------------------------------------------------------

struct IndexArgs {
    std::string cabinet;
    std::string db;
    unsigned jobs = defaultJobs();
    bool quiet = false;
};

// The database must not be written inside the cabinet, and must be a file.
std::string checkedDatabasePath(const std::string &given, const std::string &cabinetDir,
                                const std::vector<Folder> &folders) {
    // The path is made absolute first, so the directory checks below see a full path even for a
    // bare file name in the working directory.
    const std::string db = absolutePath(given);
    const std::string dir(platform::directoryPart(db));
    // Drops the last character of the directory part, its separator: "/data/" becomes "/data". A
    // one-character directory is the root and stays as it is, since cutting it would leave an
    // empty path.
    const std::string parent = dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir;
    std::error_code ec;
    if (!fs::is_directory(parent, ec)) throw CannotStart{pathText(parent) + ": no such directory for the index"};
    struct stat st {};
    // A failing stat is no error here, because a database that does not exist yet is the normal
    // first run. Only an existing directory, device or other non-regular file is refused.
    if (::stat(db.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw CannotStart{pathText(db) + ": not a regular file"};
    // The folders' own directories are checked along with the cabinet directory, because a
    // folder's path is taken from the folder list and need not be assumed to lie below the
    // cabinet.
    std::vector<std::string> cabinetDirs{cabinetDir};
    for (const Folder &f : folders) cabinetDirs.push_back(f.path);
    if (const auto reason = checkOutsideCabinet(parent, cabinetDirs))
        throw CannotStart{pathText(*reason) + "; an index is never written inside the cabinet"};
    return db;
}

// The hook of kTestRaiseVariable, or nothing.
std::optional<std::pair<int, size_t>> testRaise() {
    const char *value = std::getenv(kTestRaiseVariable);
    if (value == nullptr) return std::nullopt;
    char *end = nullptr;
    // "2:100" stops the first number at the colon and gives signal 2 after 100 files. Without a
    // colon right behind the number, as in "2" or "abc", the hook stays off.
    const long signal = std::strtol(value, &end, 10);
    if (end == nullptr || *end != ':') return std::nullopt;
    return std::pair{static_cast<int>(signal), static_cast<size_t>(std::strtoul(end + 1, nullptr, 10))};
}

// Everything that can refuse the run (folder list, database path) comes before the build. Those
// refusals leave as CannotStart, while failures during the build are sorted out in the catch block
// below.
int runIndex(const IndexArgs &args) {
    Console console(args.quiet);
    const std::string cabinetDir = cabinetDirectory(args.cabinet);
    const FolderList list = Library::folders(cabinetDir);
    if (list.code != KAVRIN_QUERY_OK) throw CannotStart{folderListFailure(list.code, cabinetDir)};
    const std::string db = checkedDatabasePath(args.db, cabinetDir, list.folders);

    // Must come before buildIndex: the stop callback polls interrupted(), so a signal arriving
    // during the build has to be caught already to end it through IndexError rather than kill the
    // process.
    catchInterrupts();
    const auto raise = testRaise();
    size_t written = 0;
    rescue::IndexOptions options;
    options.threads = args.jobs;
    options.program = programName();
    options.resultText = [](uint16_t code, const std::string &path) { return reportText(code, path); };
    options.onFile = [&](const rescue::IndexedFile &file) {
        if (file.result != ResultConverted) console.fileError(file.path, reportText(file.result, file.path));
        // The count goes up only while the test hook is set, and for files with a failing result
        // too. It is raised before the comparison, so the first file is number 1 and "2:1" raises
        // right after it.
        if (raise && ++written == raise->second) std::raise(raise->first);
    };
    // Left empty when no progress line is shown, so the builder has no callback to call.
    if (console.showsProgress()) options.progress = [&](size_t done, size_t total) { console.progress(done, total); };
    options.stop = [] { return interrupted(); };
    options.onFolderError = [&](const rescue::CabinetFolder &f) {
        // A folder listed in the cabinet without a directory on disk gets a plain notice. Any
        // other error means its contents are unknown, and the message tells the user that the old
        // rows were kept.
        if (f.error == ENOENT)
            console.message("folder \"" + f.name + "\" has no directory " + pathText(f.path));
        else
            console.message("folder \"" + f.name + "\": cannot read " + pathText(f.path) + ": " + std::strerror(f.error) +
                            "; its messages stay in the index as they were");
    };

    rescue::IndexSummary summary;
    try {
        summary = rescue::buildIndex(cabinetDir, list.folders, db, options);
    } catch (const rescue::IndexError &e) {
        // The progress display is ended on the error path too, before any message is printed.
        console.finish();
        // Turned into the CLI's own exception, so this case ends like the refusals above. The
        // other kinds are told here, and a stopped run goes on to endByInterrupt after its
        // message.
        if (e.kind() == rescue::IndexError::Kind::CannotStart) throw CannotStart{e.what()};
        console.message(e.what());
        if (e.kind() == rescue::IndexError::Kind::Stopped) endByInterrupt();
        return kExitSomeFailed;
    }
    console.finish();
    // The summary is for a person watching. With standard error sent to a file or pipe it is left
    // out, even without --quiet, and only problems are written there.
    if (!args.quiet && isatty(STDERR_FILENO) == 1)
        console.message(pathText(db) + ": " + std::to_string(summary.files) + " files (" + std::to_string(summary.read) +
                        " read, " + std::to_string(summary.unchanged) + " unchanged, " +
                        std::to_string(summary.removed) + " removed), " + std::to_string(summary.messages) +
                        " messages; " + std::to_string(summary.failed) + " files failed");
    // One failed file or unreadable folder is enough for the failure status, although the build as
    // a whole went through and the database was updated.
    return summary.failed > 0 || summary.unreadableFolders > 0 ? kExitSomeFailed : kExitOk;
}

// ---- search -------------------------------------------------------------------------

struct SearchArgs {
    std::string db;
    std::string query;
    std::vector<std::string> from, forums, between;
    bool json = false;
    size_t limit = kDefaultLimit;
    // 0 means that no hit is to be opened; hits are numbered from 1, and the option's check
    // rejects a 0 given by the user.
    size_t open = 0;
};

// "YYYY-MM-DD", or a date as the message filter reads it (MM/DD/YYYY ...).
std::string isoDay(const std::string &text) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // The trailing %c catches leftovers: "1996-01-0x" has ten characters but yields four
    // conversions, not three, so it does not count as an ISO date and goes to the filter's reader.
    if (text.size() == 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3) {
        // A date of ISO shape with a month or day out of range, such as 1996-13-01, goes straight
        // to the error below; the filter's reader is not tried for it.
        if (m >= 1 && m <= 12 && d >= 1 && d <= 31) return text;
    } else if (const auto date = wkavrin::readFilterDate(text)) {
        char out[16];
        // Zero padding gives each date the same width, which the comparison in buildRequest relies
        // on: 01/05/1996 becomes "1996-01-05".
        std::snprintf(out, sizeof out, "%04d-%02d-%02d", date->year, date->month, date->day);
        return out;
    }
    throw CLI::ValidationError("--between", "bad date '" + text + "': it should be YYYY-MM-DD or MM/DD/YYYY");
}

// Called while the command line is parsed, so the ValidationErrors thrown here and in isoDay
// appear as usage errors before the database is opened.
rescue::SearchRequest buildRequest(const SearchArgs &args) {
    rescue::SearchRequest request;
    request.query = args.query;
    request.senders = args.from;
    request.forums = args.forums;
    // The option takes two values, so a different count means it was not given, and both bounds
    // stay unset.
    if (args.between.size() == 2) {
        request.fromDate = isoDay(args.between[0]);
        request.toDate = isoDay(args.between[1]);
        // Plain string comparison orders the dates correctly because both are YYYY-MM-DD. Equal
        // dates pass and select a single day.
        if (*request.toDate < *request.fromDate)
            throw CLI::ValidationError("--between", "the dates are inverted: give the earlier date first");
    }
    // The hit to open must be among those fetched: with the limit at 20 and --open 35 the search
    // asks for 35. A limit of 0 already fetches all hits and is left alone.
    request.limit = args.open > 0 && args.limit != 0 ? std::max(args.limit, args.open) : args.limit;
    return request;
}

// Code points of UTF-8 text up to a byte offset.
size_t codePoints(const std::string &text, size_t bytes) { return displayWidth(std::string_view(text).substr(0, bytes)); }

Json hitJson(size_t number, const rescue::SearchHit &h) {
    // The index gives marks as byte offsets, which are of little use to a reader of decoded JSON
    // strings. In "é cat" the word lies at bytes 3 to 6, since é takes two, and is written as [2,
    // 5].
    Json marks = Json::array();
    for (const rescue::SnippetMark &m : h.marks)
        marks.push_back(Json::array({codePoints(h.snippet, m.begin), codePoints(h.snippet, m.end)}));
    // The ordered JSON type keeps the keys in the order written here. A message without a date
    // gets null, so the key is present in each hit.
    return Json{{"hit", number},
                {"folder", h.folder},
                {"file", escapedPath(h.filePath)},
                {"position", h.position},
                {"messages_in_file", h.messagesInFile},
                {"kind", h.kind},
                {"date", h.date ? Json(*h.date) : Json(nullptr)},
                {"sender", h.sender},
                {"sender_id", h.senderId},
                {"subject", h.subject},
                {"forum", h.forum},
                {"snippet", h.snippet},
                {"marks", marks},
                {"rank", h.rank}};
}

bool boldWanted() {
    // Bold needs standard output to be a terminal. NO_COLOR turns it off by being set at all, even
    // to an empty value; an unset TERM does not.
    const char *term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr &&
           !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

// The snippet made safe for a terminal, the marked words in bold when asked.
std::string shownSnippet(const rescue::SearchHit &h, bool bold) {
    std::string out;
    // `at` is the end of the text already copied. The marks must be in ascending order and must
    // not overlap, because m.begin - at is unsigned and would wrap around.
    size_t at = 0;
    for (const rescue::SnippetMark &m : h.marks) {
        out += terminalSafe(std::string_view(h.snippet).substr(at, m.begin - at));
        // The escape codes are added around the filtered text, not before filtering, so
        // terminalSafe sees only the snippet's own characters and cannot alter them.
        if (bold) out += kBold;
        out += terminalSafe(std::string_view(h.snippet).substr(m.begin, m.end - m.begin));
        if (bold) out += kPlain;
        at = m.end;
    }
    return out + terminalSafe(std::string_view(h.snippet).substr(at));
}

// The hits are gathered in one string and written with a single call. The number shown is the list
// index plus one, the same that --open takes for the same search.
void printHits(const std::vector<rescue::SearchHit> &hits) {
    const bool bold = boldWanted();
    std::string out;
    for (size_t i = 0; i < hits.size(); ++i) {
        const rescue::SearchHit &h = hits[i];
        const std::string number = std::to_string(i + 1);
        // Lines after the first are aligned under the subject: the number's width plus the two
        // spaces behind it, so hit 12 is indented by four.
        const std::string indent(number.size() + 2, ' ');
        // Only the file's name is shown here, without its directory; the JSON output carries the
        // path instead.
        std::string place = h.folder + "  " + std::string(platform::namePart(h.file));
        if (h.messagesInFile > 1)
            place += " (" + std::to_string(h.position) + " of " + std::to_string(h.messagesInFile) + ")";
        if (i > 0) out += '\n';
        out += number + "  " + terminalSafe(h.subject.empty() ? "(no subject)" : h.subject) + '\n';
        // The sender's ID stands in when no name is known, and a missing date is spelled out so
        // the columns keep their meaning.
        out += indent + terminalSafe(place) + "  " + (h.date ? *h.date : "(no date)") + "  " +
               terminalSafe(h.sender.empty() ? h.senderId : h.sender) + '\n';
        if (!h.snippet.empty()) out += indent + shownSnippet(h, bold) + '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// Converts the hit's file into the text output, to standard output.
int openHit(const rescue::SearchHit &hit) {
    Console console(true);
    struct stat st {};
    // Size and modification time are compared with those stored in the index, the time as
    // nanoseconds in 64 bits. A difference only brings a notice. If stat itself fails nothing is
    // said here, and the conversion below reports on the file.
    if (::stat(hit.filePath.c_str(), &st) == 0 &&
        (st.st_size != hit.size ||
         static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec != hit.mtimeNs))
        console.message(hit.file + ": changed since it was indexed; showing it as it is now");
    const char *tmpdir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the template would point into the root directory.
    std::string pattern = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") + "/kavrin-open-XXXXXX";
    // mkstemp creates the file and writes its actual name over the X's in `pattern`, so from here
    // on `pattern` is the path. The descriptor is not needed, as the library is given the path.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw CannotStart{"cannot create a temporary file in " + pattern + ": " + std::strerror(errno)};
    ::close(fd);
    // Deletes the temporary file on each way out of the function, the throws below included. It is
    // declared before the library, so the library is destroyed first and the file goes after it.
    struct Remove {
        std::string path;
        ~Remove() { ::unlink(path.c_str()); }
    } remove{pattern};

    Library library;
    if (library.init() != KAVRIN_OK) throw CannotStart{"not enough memory for the conversion library"};
    Options options;
    // The charset is fixed here; the ANSI default of the conversion commands does not apply to
    // --open.
    options.charset = Charset::Utf8;
    uint16_t result = ResultConverted;
    // Two answers come back: the returned code is for the whole call, while the callback receives
    // the file's own result. Returning true lets the library carry on.
    const uint16_t code = library.convert(options, pattern, {hit.filePath}, [&](const FileReport &r) {
        result = r.resultCode;
        return true;
    });
    if (code != KAVRIN_OK) throw CannotStart{"the conversion library answered " + std::to_string(code)};
    // A failed file is reported but does not end the function: whatever text the library wrote is
    // still printed, and the exit status tells of the failure.
    if (result != ResultConverted) console.fileError(hit.filePath, reportText(result, hit.filePath));

    std::FILE *in = std::fopen(pattern.c_str(), "rb");
    if (in == nullptr) return result == ResultConverted ? kExitOk : kExitSomeFailed;
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    char *line = nullptr;
    size_t capacity = 0;
    // getline reuses and enlarges one buffer, which is freed after the loop. Its byte count, not a
    // terminating zero, sets the length, so zero bytes inside a line are kept.
    for (ssize_t n; (n = ::getline(&line, &capacity, in)) > 0;) {
        std::string_view text(line, static_cast<size_t>(n));
        // A pipe or file receives the converted bytes unchanged, line ends included. Only a
        // terminal gets the filtered form.
        if (!terminal) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            continue;
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        // The line end was removed first so that it does not pass through the filter, then one
        // newline is added. A last line without a newline therefore gains one on a terminal.
        const std::string safe = terminalSafe(text, true) + "\n";
        std::fwrite(safe.data(), 1, safe.size(), stdout);
    }
    std::free(line);
    std::fclose(in);
    return result == ResultConverted ? kExitOk : kExitSomeFailed;
}

int runSearch(const SearchArgs &args, const rescue::SearchRequest &request) {
    std::vector<rescue::SearchHit> hits;
    try {
        // The index object lives only inside the try block, so it is gone before a hit is opened
        // or printed; the hits are held in the vector outside.
        rescue::SearchIndex index(absolutePath(args.db));
        hits = index.search(request);
    } catch (const rescue::SearchError &e) {
        // A query the index cannot parse is the user's input and is reported against the QUERY
        // argument; other search errors mean the search could not start.
        if (e.kind() == rescue::SearchError::Kind::BadQuery) throw CLI::ValidationError("QUERY", e.what());
        throw CannotStart{e.what()};
    }
    if (args.open > 0) {
        // Checked before the subtraction below is used as an index. With 3 hits, --open 4 is
        // refused, and --open 3 takes element 2.
        if (args.open > hits.size())
            throw CannotStart{"there is no hit " + std::to_string(args.open) + ": the search found " +
                              std::to_string(hits.size())};
        return openHit(hits[args.open - 1]);
    }
    if (args.json) {
        Json out = Json::array();
        // No hits still give valid JSON, an empty array, and the exit status is the same as for a
        // search that found something.
        for (size_t i = 0; i < hits.size(); ++i) out.push_back(hitJson(i + 1, hits[i]));
        const std::string text = out.dump(2) + "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
        printHits(hits);
    }
    return kExitOk;
}

}  // namespace

// Parsing only fills the argument structs and stores a function in `action`; the caller runs it
// afterwards. `action` is captured by reference, so it must outlive the parse.
void addSearchCommands(CLI::App &app, Action &action) {
    {
        // Shared ownership is needed because the options write into these fields during parsing,
        // after this function has returned. The callback holds a copy of the pointer and keeps the
        // struct alive.
        auto args = std::make_shared<IndexArgs>();
        CLI::App *cmd = app.add_subcommand("index", "Put a whole cabinet into an SQLite database with a full-text index");
        cmd->add_option("CABINET_DIR", args->cabinet, "The directory that holds CABINET.DAT (the baskets lie beside it)")
            ->required()
            ->type_name("CABINET_DIR");
        cmd->add_option("DB", args->db, "The database: a new file, or the index of this cabinet to bring up to date")
            ->required()
            ->type_name("DB");
        cmd->add_option("-j,--jobs", args->jobs,
                        "Read files on N threads, each with a library of its own; one thread writes the database "
                        "and the full-text index is built in parts on threads of their own")
            ->check(CLI::Range(1u, 256u))
            ->capture_default_str()
            ->type_name("N");
        cmd->add_flag("-q,--quiet", args->quiet, "No progress line and no summary");
        cmd->footer(
            "One row per message (each message of a thread file its own), with its folder, file, kind, IDs, "
            "ISO 8601 date, sender, recipient, subject, forum, section, result code and text in UTF-8, and a "
            "full-text index over subject, names and text.  Running it again on the same cabinet reads only "
            "the files that changed, adds new ones and removes the rows of files that are gone.  A run is one "
            "transaction: when it fails or is interrupted the database keeps the previous index.  The schema "
            "is described in 'man kavrin'.\n\n"
            "Example:\n"
            "  kavrin index ~/cim/CABINET cabinet.sqlite");
        // The inner function captures `args` by value, so the stored action stays valid even after
        // the parser and its callbacks are gone.
        cmd->callback([args, &action] { action = [args] { return runIndex(*args); }; });
    }
    {
        auto args = std::make_shared<SearchArgs>();
        CLI::App *cmd = app.add_subcommand("search", "Find messages in an index made by 'kavrin index'");
        cmd->add_option("DB", args->db, "The index")->required()->type_name("DB");
        cmd->add_option("QUERY", args->query,
                        "Words to find, in SQLite FTS5 syntax: words, \"a phrase\", prefix*, AND, OR, NOT, "
                        "NEAR(...), subject:word; empty: every message, newest first")
            ->required()
            ->type_name("QUERY");
        cmd->add_option("--from", args->from, "Only messages from this sender name or ID (repeatable)")->type_name("NAME");
        cmd->add_option("--forum", args->forums, "Only messages of this forum (repeatable)")->type_name("FORUM");
        cmd->add_option("--between", args->between,
                        "Only messages created from the first to the second date, both included (YYYY-MM-DD or "
                        "MM/DD/YYYY)")
            ->expected(2)
            ->type_name("DATE DATE");
        cmd->add_option("--limit", args->limit, "Show at most N hits (0: all)")->capture_default_str()->type_name("N");
        auto *json = cmd->add_flag("--json", args->json, "Print JSON: the hits with their snippets and the marked "
                                                         "words as code point offsets");
        // Excluded together with --json, since one prints a converted file and the other a list of
        // hits; runSearch would otherwise silently ignore --json.
        cmd->add_option("--open", args->open, "Convert the file of hit N to standard output as text")
            ->check(CLI::PositiveNumber)
            ->excludes(json)
            ->type_name("N");
        cmd->footer(
            "Hits come best first (bm25; a word in the subject counts most, then in the names, then in the "
            "text), each with its folder, file, date, sender, subject and a snippet with the matched words "
            "(bold on a terminal).  Words match without regard to case and accents: munoz finds Mu\xC3\xB1oz.  "
            "Names and forums match whole, without regard to case.\n\n"
            "Examples:\n"
            "  kavrin search cabinet.sqlite 'signal*'\n"
            "  kavrin search cabinet.sqlite '\"power district\" NOT reverser' --from 'Bill Armitage'\n"
            "  kavrin search cabinet.sqlite 'subject:timetable' --between 1996-01-01 1997-12-31 --open 1");
        // The request is built here rather than in the action, so a bad date is reported while
        // parsing. The action keeps both the arguments and the finished request.
        cmd->callback([args, &action] {
            auto request = std::make_shared<rescue::SearchRequest>(buildRequest(*args));
            action = [args, request] { return runSearch(*args, *request); };
        });
    }
}

}  // namespace kavrin::cli
