// kavrin export CABINET_DIR OUT_DIR: rescues a whole filing cabinet.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/cabinet.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/naming.h"
#include "app/core/result_texts.h"
#include "cli/run_check.h"
#include "cli/run_options.h"
#include "cli/runner.h"
#include "cli/text.h"
#include "platform/dir_search.h"
#include "platform/path.h"

namespace kavrin::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCsvIndex = "index.csv";
constexpr std::string_view kJsonIndex = "index.jsonl";

struct ExportArgs {
    std::string cabinet;
    std::string outDir;
    bool single = false;
    std::string ext;
    unsigned jobs = 1;
    bool quiet = false;
    OutputControls controls;
    CLI::Option *extOption = nullptr;
};

// One line of the index: one file of a folder.
struct IndexRow {
    size_t job = 0;
    std::string folder;  // UTF-8, as everything below but the paths
    std::string source;
    std::string output;  // relative to OUT_DIR; empty when nothing was written
    std::string type;
    std::string date;
    std::string sender, senderId, recipient, recipientId, subject, forum, section;
    std::optional<uint16_t> result;
    std::string resultText;
};

struct Plan {
    std::vector<Job> jobs;
    std::vector<std::string> relativeOutputs;  // per job
    std::vector<size_t> firstRow;              // per job
    std::vector<IndexRow> rows;
    std::vector<std::string> directories;      // to create, in order
};

IndexRow describeFile(const std::string &folderName, const std::string &source, const MessageListRecord *record) {
    IndexRow row;
    row.folder = folderName;
    row.source = source;
    if (record == nullptr) {
        // Not listed: the kind says why (not a CIM file, damaged headers).
        row.type = probeName(Library::probeKind(source));
        return row;
    }
    row.type = std::string(kindName(record->type));
    row.date = isoDate(record->time);
    row.sender = utf8FromAnsi(record->senderName);
    row.senderId = utf8FromAnsi(record->senderId);
    row.recipient = utf8FromAnsi(record->recipientName);
    row.recipientId = utf8FromAnsi(record->recipientId);
    row.subject = utf8FromAnsi(record->subject);
    row.forum = utf8FromAnsi(record->forum);
    row.section = utf8FromAnsi(record->section);
    return row;
}

void checkEmptyTarget(const std::string &outDir) {
    std::error_code ec;
    if (!fs::exists(outDir, ec)) return;
    if (!fs::is_directory(outDir, ec)) throw CannotStart{outDir + " is not a directory"};
    if (fs::directory_iterator(outDir, ec) != fs::directory_iterator() || ec)
        throw CannotStart{outDir + " is not empty; export into a new or empty directory"};
}

Plan planExport(const ExportArgs &args, const std::vector<Folder> &folders, const std::string &outDir,
                Console &console) {
    Library library;
    if (library.init() != KAVRIN_OK) throw CannotStart{"not enough memory for the conversion library"};
    const std::string ext = args.extOption->count() > 0 ? args.ext : defaultExtension(args.controls);

    Plan plan;
    UniqueNames topNames;
    topNames.reserve(kCsvIndex);
    topNames.reserve(kJsonIndex);
    for (const Folder &folder : folders) {
        const std::string folderName = utf8FromAnsi(folder.name);
        std::error_code ec;
        if (!fs::is_directory(folder.path, ec))
            console.message("folder \"" + folderName + "\" has no directory " + pathText(folder.path));

        MessageList messages;
        messages.read(library, folder.path);
        std::map<std::string, const MessageListRecord *, std::less<>> byName;
        for (const MessageListRecord *r : messages.records()) byName.emplace(platform::namePart(r->path), r);
        auto record = [&](const std::string &name) {
            const auto found = byName.find(name);
            return found == byName.end() ? nullptr : found->second;
        };
        const std::vector<std::string> names = platform::listFiles(folder.path);

        if (args.single) {
            if (names.empty()) continue;
            const std::string file = topNames.take(safeFileName(folderName) + "." + ext, true);
            Job job{{}, platform::joinPath(outDir, file), names.size(), {}};
            plan.firstRow.push_back(plan.rows.size());
            for (const std::string &name : names) {
                job.specs.push_back(platform::joinPath(folder.path, name));
                plan.rows.push_back(describeFile(folderName, job.specs.back(), record(name)));
                plan.rows.back().job = plan.jobs.size();
            }
            plan.jobs.push_back(std::move(job));
            plan.relativeOutputs.push_back(file);
            continue;
        }

        const std::string dirName = topNames.take(safeFileName(folderName), false);
        const std::string dir = platform::joinPath(outDir, dirName);
        plan.directories.push_back(dir);
        UniqueNames fileNames;
        for (const std::string &name : names) {
            const std::string file = fileNames.take(outputName(name, &ext), true);
            const std::string source = platform::joinPath(folder.path, name);
            plan.firstRow.push_back(plan.rows.size());
            plan.rows.push_back(describeFile(folderName, source, record(name)));
            plan.rows.back().job = plan.jobs.size();
            plan.jobs.push_back(Job{{source}, platform::joinPath(dir, file), 1, {}});
            plan.relativeOutputs.push_back(dirName + "/" + file);
        }
    }
    return plan;
}

std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string resultField(const IndexRow &row) { return row.result ? std::to_string(*row.result) : std::string(); }

void writeCsv(const std::string &path, const std::vector<IndexRow> &rows) {
    std::ofstream out(path, std::ios::binary);
    out << "folder,source,output,type,date,sender,sender_id,recipient,recipient_id,subject,forum,section,result,"
           "result_text\r\n";
    for (const IndexRow &r : rows) {
        const std::string fields[] = {r.folder,      pathText(r.source), pathText(r.output), r.type,    r.date,
                                      r.sender,      r.senderId,         r.recipient,        r.recipientId,
                                      r.subject,     r.forum,            r.section,          resultField(r),
                                      r.resultText};
        bool first = true;
        for (const std::string &f : fields) {
            if (!first) out << ',';
            out << csvField(f);
            first = false;
        }
        out << "\r\n";
    }
    out.close();
    if (!out) throw CannotStart{"cannot write " + path};
}

void writeJsonLines(const std::string &path, const std::vector<IndexRow> &rows) {
    std::ofstream out(path, std::ios::binary);
    for (const IndexRow &r : rows) {
        nlohmann::ordered_json line;
        line["folder"] = r.folder;
        line["source"] = pathText(r.source);
        line["output"] = pathText(r.output);
        line["type"] = r.type;
        line["date"] = r.date;
        line["sender"] = r.sender;
        line["sender_id"] = r.senderId;
        line["recipient"] = r.recipient;
        line["recipient_id"] = r.recipientId;
        line["subject"] = r.subject;
        line["forum"] = r.forum;
        line["section"] = r.section;
        line["result"] = r.result ? nlohmann::ordered_json(*r.result) : nlohmann::ordered_json(nullptr);
        line["result_text"] = r.resultText;
        out << line.dump() << '\n';
    }
    out.close();
    if (!out) throw CannotStart{"cannot write " + path};
}

bool wroteNothing(uint16_t code) {
    return code == ResultFileNotFound || code == ResultInvalidFormat || code == ResultCannotOpen;
}

int runExport(const ExportArgs &args) {
    Console console(args.quiet);
    const std::string cabinetDir = cabinetDirectory(args.cabinet);
    const FolderList list = readFolderList(cabinetDir);
    if (list.code != KAVRIN_QUERY_OK) throw CannotStart{folderListFailure(list.code, cabinetDir)};

    const std::string outDir = platform::absoluteDirectory(args.outDir);
    std::vector<std::string> cabinetDirs{cabinetDir};
    for (const Folder &f : list.folders) cabinetDirs.push_back(f.path);
    if (const auto reason = checkOutsideCabinet(outDir, cabinetDirs))
        throw CannotStart{*reason + "; an export never writes inside the cabinet"};
    checkEmptyTarget(outDir);

    Plan plan = planExport(args, list.folders, outDir, console);
    if (const auto reason = checkOutputs(plan.jobs)) throw CannotStart{*reason + "; nothing was written"};
    std::error_code ec;
    fs::create_directories(outDir, ec);
    for (const std::string &dir : plan.directories)
        if (!ec) fs::create_directories(dir, ec);
    if (ec) throw CannotStart{"cannot create the directories below " + outDir + ": " + ec.message()};

    const ConvertRequest options = runOptions(args.controls, false);
    bool failed = false;
    size_t reportInJob = 0;
    runJobs(
        plan.jobs, options, args.jobs, console,
        [&](size_t job, const Report &r) {
            const size_t index = plan.firstRow[job] + reportInJob++;
            if (index < plan.rows.size() && plan.rows[index].job == job) {
                plan.rows[index].result = r.code;
                plan.rows[index].resultText = std::string(wkavrin::resultText(r.code));
            }
            if (r.code != ResultConverted) console.fileError(r.path, wkavrin::resultText(r.code));
        },
        [&](size_t job, const JobResult &result) {
            reportInJob = 0;
            const auto failure = callFailure(plan.jobs[job], result);
            if (!failure) return;
            console.message(*failure);
            for (size_t i = plan.firstRow[job]; i < plan.rows.size() && plan.rows[i].job == job; ++i) {
                plan.rows[i].result.reset();
                plan.rows[i].resultText = *failure;
            }
        });

    for (IndexRow &row : plan.rows) {
        if (!row.result || *row.result != ResultConverted) failed = true;
        const bool written = fs::exists(plan.jobs[row.job].output, ec);
        if (written && row.result && !(args.single && wroteNothing(*row.result)))
            row.output = plan.relativeOutputs[row.job];
    }
    writeCsv(platform::joinPath(outDir, kCsvIndex), plan.rows);
    writeJsonLines(platform::joinPath(outDir, kJsonIndex), plan.rows);
    return failed ? kExitSomeFailed : kExitOk;
}

}  // namespace

void addExportCommand(CLI::App &app, Action &action) {
    auto args = std::make_shared<ExportArgs>();
    CLI::App *cmd = app.add_subcommand("export", "Rescue a whole filing cabinet into a directory tree with an index");
    cmd->add_option("CABINET_DIR", args->cabinet, "The directory that holds CABINET.DAT (the baskets lie beside it)")
        ->required()
        ->type_name("CABINET_DIR");
    cmd->add_option("OUT_DIR", args->outDir, "A new or empty directory for the converted files")
        ->required()
        ->type_name("OUT_DIR");
    cmd->add_flag("--single", args->single, "One output file per folder instead of one per message");
    args->extOption = cmd->add_option("--ext", args->ext, "Extension of the output files (default: txt, csv for --format database)")
                          ->type_name("EXT");
    addRunControls(*cmd, args->jobs, args->quiet);
    addOutputOptions(*cmd, args->controls, false);
    cmd->footer(
        "Every folder of the cabinet and both baskets become a directory under OUT_DIR, named after the "
        "folder, with one converted file per message (or, with --single, one file per folder).  OUT_DIR "
        "also receives index.csv and index.jsonl: one line per file with its folder, source and output "
        "file, type, date, sender, recipient, subject, forum, section and conversion result.  A damaged "
        "file is recorded in the index and the rescue goes on.  Nothing is written inside the cabinet, and "
        "OUT_DIR must be new or empty, so two exports of one cabinet give the same tree.\n\n"
        "Example:\n"
        "  kavrin export ~/cim/CABINET rescued --charset utf8 --jobs 8");
    cmd->callback([args, &action] {
        checkOutputOptions(args->controls);
        action = [args] { return runExport(*args); };
    });
}

}  // namespace kavrin::cli
