// kavrin export CABINET_DIR OUT_DIR: rescues a whole filing cabinet.
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "cli/cabinet.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/export_index.h"
#include "cli/file_facts.h"
#include "cli/interrupt.h"
#include "cli/mail_output.h"
#include "cli/naming.h"
#include "cli/outcome.h"
#include "app/core/result_texts.h"
#include "cli/run_check.h"
#include "cli/run_options.h"
#include "cli/runner.h"
#include "cli/text.h"
#include "cli/web_archive.h"
#include "platform/dir_search.h"
#include "platform/path.h"

namespace kavrin::cli {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Lies at the top of a tree whose export has not finished.
constexpr std::string_view kIncomplete = "INCOMPLETE";
// runExport puts this at the start of the options line in INCOMPLETE and prepareTarget looks for
// it there. With a changed label, exports already interrupted could no longer be resumed.
constexpr std::string_view kOptionsLabel = "options: ";
const std::string kHtmlExtension = "html";

// runExport works on its own copy, and on --resume prepareTarget overwrites the conversion
// settings in it with the stored ones. The two directories, jobs, quiet and dryRun are not stored
// and come from the present command line.
struct ExportArgs {
    std::string cabinet;
    std::string outDir;
    bool single = false;
    std::string ext;
    unsigned jobs = defaultJobs();
    bool quiet = false;
    bool dryRun = false;
    bool resume = false;
    bool scan = false;
    bool html = false;  // the web archive beside the converted files
    OutputControls controls;
    MailControls mail;
    CLI::Option *extOption = nullptr;
};

// ---- The options an interrupted export is resumed with ----------------------

Json storedOptions(const ExportArgs &a) {
    // The keys must match those restoreOptions reads. Any option that changes the names or
    // contents of the tree belongs in both, or a resumed export would finish the tree differently
    // from how it was begun.
    const OutputControls &c = a.controls;
    return Json{{"format", c.format}, {"header", c.header},   {"no_text", c.noText},   {"map", c.map},
                {"charset", c.charset}, {"wrap", c.wrap},    {"no_wrap", c.noWrap},   {"margin", c.margin},
                {"tabs", c.tabs},       {"no_tabs", c.noTabs}, {"strip_empty", c.stripEmpty},
                {"single", a.single},   {"ext", a.ext},      {"scan", a.scan},
                {"html", a.html},       {"mail", a.mail.form}, {"attachments", a.mail.attachments}};
}

// at() throws when a key is missing, and the assignments throw when a value has the wrong type;
// prepareTarget turns either into a refusal to start. By then some fields may already be replaced,
// so args must not be used after a throw. A newly added key should be read with value() and a
// default, as the last three are, so that INCOMPLETE files without it can still be read.
void restoreOptions(ExportArgs &a, const Json &j) {
    OutputControls &c = a.controls;
    c.format = j.at("format");
    c.header = j.at("header");
    c.noText = j.at("no_text");
    c.map = j.at("map");
    c.charset = j.at("charset");
    c.wrap = j.at("wrap");
    c.noWrap = j.at("no_wrap");
    c.margin = j.at("margin");
    c.tabs = j.at("tabs");
    c.noTabs = j.at("no_tabs");
    c.stripEmpty = j.at("strip_empty");
    a.single = j.at("single");
    a.ext = j.at("ext");
    a.scan = j.at("scan");
    // Exports interrupted before there were web pages or mail have none.
    a.html = j.value("html", false);
    a.mail.form = j.value("mail", "");
    a.mail.attachments = j.value("attachments", "");
}

std::string resumeCommand(const std::string &cabinetDir, const std::string &outDir) {
    return "'kavrin export --resume " + pathText(cabinetDir) + " " + pathText(outDir) + "'";
}

// ---- The output directory -------------------------------------------------------

// Held for the whole run: a second export into the same directory is refused
// while this one runs, and the kernel lets go on any exit.
class DirectoryLock {
public:
    // The lock is taken on the directory itself rather than on a file inside it: a lock file would
    // make the directory non-empty, and prepareTarget checks for emptiness while holding the lock.
    // LOCK_NB makes a second export fail at once instead of waiting.
    explicit DirectoryLock(const std::string &dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0) throw CannotStart{"cannot open " + pathText(dir) + ": " + systemReason(errno)};
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            // Saved first because close() may change errno. The close is done by hand because a
            // constructor that throws does not get its destructor run.
            const int error = errno;
            ::close(fd_);
            if (error == EWOULDBLOCK)
                throw CannotStart{"another kavrin export is writing into " + pathText(dir) + "; nothing was written"};
            throw CannotStart{"cannot lock " + pathText(dir) + ": " + systemReason(error)};
        }
    }
    ~DirectoryLock() { ::close(fd_); }
    // A copy would close the same descriptor a second time, and closing it lets go of the lock.
    DirectoryLock(const DirectoryLock &) = delete;
    DirectoryLock &operator=(const DirectoryLock &) = delete;

private:
    int fd_;
};

bool isEmptyDirectory(const std::string &dir) {
    std::error_code ec;
    // When the directory cannot be opened, the iterator also equals the end iterator, so ec is
    // what keeps an unreadable directory from passing as empty. The comparison has to stand on the
    // left, since it is what sets ec.
    return fs::directory_iterator(dir, ec) == fs::directory_iterator() && !ec;
}

// ---- The folders ----------------------------------------------------------------

// Without a usable CABINET.DAT: the *.FLD directories of the cabinet
// directory, by their names, after the baskets found beside it.
std::vector<Folder> scanForFolders(const std::string &cabinetDir) {
    // The baskets are looked for in the parent directory: for /cim/CABINET that is /cim/. The
    // *.FLD directories follow in the order scanFolder gives them. The error codes passed to
    // is_directory keep a missing basket from throwing; it is simply left out. Directory names are
    // turned into ANSI because planExport converts every folder name from ANSI to UTF-8, as it
    // does for those from CABINET.DAT.
    std::vector<Folder> folders;
    const std::string parent(platform::directoryPart(cabinetDir));
    for (const char *basket : {"BASKET.IN", "BASKET.OUT"}) {
        const std::string path = platform::resolveFolded(parent.empty() ? "/" : parent, basket);
        std::error_code ec;
        if (fs::is_directory(path, ec)) folders.push_back(Folder{path, std::string(platform::namePart(path))});
    }
    for (const FolderEntry &e : scanFolder(cabinetDir).entries) {
        const std::string path = platform::joinPath(cabinetDir, e.name);
        std::error_code ec;
        if (platform::wildcardMatch("*.FLD", e.name) && fs::is_directory(path, ec))
            folders.push_back(Folder{path, ansiFromUtf8(e.name)});
    }
    return folders;
}

// ---- The plan -------------------------------------------------------------------

struct Plan {
    // This vector and the next three run in parallel: a new job needs an element in each of them.
    // Rows point to jobs by index and jobRows points back to rows by index, so once planned
    // neither list may be reordered or have elements removed.
    std::vector<Job> jobs;
    std::vector<std::string> relativeOutputs;  // per job
    std::vector<std::vector<size_t>> jobRows;  // per job: its rows, in report order
    std::vector<std::vector<std::string>> placed;  // per job: the further files it put in place (during the run)
    std::vector<IndexRow> rows;
    std::vector<std::string> directories;      // to create, in order
    bool unreadable = false;                   // some folder or entry cannot be read
    std::optional<WebArchivePlan> web;         // with --html
};

// Fills in what is known before conversion. The caller still has to set the path in the cabinet
// and the job; size and checksum come from addFixity, and the result from the run.
IndexRow describeFile(const std::string &folderName, const std::string &source, const MessageSummary *record) {
    IndexRow row;
    row.folder = folderName;
    row.source = source;
    if (record == nullptr) {
        // Not listed: the kind says why (not a CIM file, damaged headers).
        row.type = probeName(Library::probeKind(source));
        return row;
    }
    row.type = std::string(kindName(record->type));
    row.date = isoDate(record->created);
    row.storedDate = storedDateText(record->created);
    // The record's texts are ANSI while the index is written in UTF-8, so each one is converted
    // here.
    row.sender = utf8FromAnsi(record->senderName);
    row.senderId = utf8FromAnsi(record->senderId);
    row.recipient = utf8FromAnsi(record->recipientName);
    row.recipientId = utf8FromAnsi(record->recipientId);
    row.subject = utf8FromAnsi(record->subject);
    row.forum = utf8FromAnsi(record->forum);
    row.section = utf8FromAnsi(record->section);
    return row;
}

// The slash is part of the prefix so that only whole directory names match: with root /a/cim, the
// path /a/cim/CABINET/X gives CABINET/X, while /a/cimold/X is returned unchanged. The root /
// already ends in its slash and gets no second one.
std::string relativeTo(const std::string &root, const std::string &path) {
    const std::string prefix = root == "/" ? root : root + "/";
    return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}

// A file that yields no fixity leaves both fields as they were; its status is not touched here.
void addFixity(IndexRow &row) {
    if (const auto fixity = fixityOf(row.source)) {
        row.size = fixity->size;
        row.sha256 = fixity->sha256;
    }
}

// The mail parts of a folder's jobs, once its files are known: the .eml
// stems of the whole folder, then each job's files.  With an mbox, the job
// of a whole folder writes it; jobs of a file each hand their entries back
// for the folder's mbox, which the run joins.
void planFolderMail(Plan &plan, const std::shared_ptr<const MailRun> &run, std::vector<std::pair<size_t, MailFile>> &files,
                    const std::string &mboxPath, bool wholeMbox) {
    if (files.empty()) return;
    // The pointers lead into files, so the stems must be assigned before the entries are moved
    // into byJob. The map goes through the jobs in ascending order and keeps the order of the
    // files within each job.
    std::vector<MailFile *> stems;
    for (auto &[job, file] : files) stems.push_back(&file);
    if (run->form == MailForm::Eml) assignEmlStems(stems);
    std::map<size_t, std::vector<MailFile>> byJob;
    for (auto &[job, file] : files) byJob[job].push_back(std::move(file));
    std::shared_ptr<const JoinedFile> joined;
    // All jobs of the folder share this one object, which marks them as belonging to the same
    // mbox. It stays null for .eml files and with --single, where no joining across jobs is
    // needed.
    if (run->form == MailForm::Mbox && !wholeMbox) joined = std::make_shared<JoinedFile>(JoinedFile{mboxPath, FileColumn::Mail, "the mbox"});
    for (auto &[job, jobFiles] : byJob) {
        // An empty path goes with jobs that hand their entries back instead of writing the mbox
        // themselves.
        const std::string mbox = wholeMbox ? mboxPath : std::string();
        plan.jobs[job].parts.push_back(mailPart(std::make_shared<JobMail>(JobMail{run, std::move(jobFiles), mbox, false})));
        plan.jobs[job].joined = joined;
    }
}

Plan planExport(const ExportArgs &args, const std::shared_ptr<const MailRun> &mail, const std::vector<Folder> &folders,
                const std::string &cabinetDir, const std::string &outDir, Console &console) {
    // Builds the whole plan by reading the cabinet, without creating anything, so that a dry run
    // can use it too. A resumed run plans again from the start and matches the result with the
    // rows already written. The order in which folders and entries are visited and names are taken
    // therefore has to be repeatable, as a different order would number the jobs and rows
    // differently.
    Library library;
    if (library.init() != KAVRIN_OK) throw CannotStart{"not enough memory for the conversion library"};
    const std::string ext = args.ext.empty() ? defaultExtension(args.controls) : args.ext;
    // The directory that holds the cabinet, without its trailing slash: /cim/CABINET gives /cim/
    // and then /cim. For /CABINET it is the lone slash, which stays. Paths in the index are
    // relative to it, so the baskets beside the cabinet are covered as well.
    std::string root(platform::directoryPart(cabinetDir));
    if (root.size() > 1) root.pop_back();

    Plan plan;
    UniqueNames topNames;
    // The export's own files are reserved before any folder is named, so that a folder called
    // INCOMPLETE, say, cannot take one of their names.
    topNames.reserve(kCsvIndex);
    topNames.reserve(kJsonIndex);
    topNames.reserve(kIncomplete);
    if (args.html) {
        topNames.reserve(html::kIndexPage);
        const OutputControls &c = args.controls;
        plan.web.emplace(outDir, html::pageReadOptions(!c.noTabs, static_cast<int16_t>(c.tabs), c.stripEmpty));
    }
    for (const Folder &folder : folders) {
        const std::string folderName = utf8FromAnsi(folder.name);
        const FolderScan scan = scanFolder(folder.path);
        // The relative path has to be worked out before source is moved from.
        auto newRow = [&](std::string source) {
            IndexRow row;
            row.folder = folderName;
            row.cabinetPath = relativeTo(root, source);
            row.source = std::move(source);
            return row;
        };
        std::string unreadableFolder;
        // A directory may fail after some of its entries were read. It then gets a row for the
        // failure and the entries that were read are still exported; only a folder without entries
        // ends here.
        if (scan.error != 0) {
            plan.unreadable = true;
            const std::string reason = systemReason(scan.error);
            unreadableFolder = "unreadable: " + reason;
            console.message("folder \"" + folderName + "\": cannot read its directory " + pathText(folder.path) + ": " +
                            reason);
            // This row belongs to no job, so no report changes it later and finishedRows passes
            // over it.
            IndexRow row = newRow(folder.path);
            row.type = "folder";
            row.reason = "unreadable: " + reason;
            plan.rows.push_back(std::move(row));
            if (scan.entries.empty()) {
                if (!args.single || args.html) {
                    // Later names stay as they were; the web archive still has a page for it.
                    const std::string dirName = topNames.take(safeFileName(folderName), false);
                    if (plan.web) {
                        plan.directories.push_back(platform::joinPath(outDir, dirName));
                        plan.web->beginFolder(dirName, folderName, pathText(relativeTo(root, folder.path)),
                                              unreadableFolder);
                    }
                }
                continue;
            }
        }

        const MessageList messages = library.messages(folder.path);
        // The map points into messages, which must stay unchanged until the folder is done. If two
        // records name the same file, emplace keeps the first.
        std::map<std::string, const MessageSummary *, std::less<>> byName;
        for (const MessageSummary &r : messages.messages) byName.emplace(platform::namePart(r.path), &r);
        auto record = [&](const std::string &name) {
            const auto found = byName.find(name);
            return found == byName.end() ? nullptr : found->second;
        };

        std::string dir, dirName, singleFile, mboxName;
        UniqueNames fileNames;
        // Called at most once per folder, as a second call would take another name. That happens
        // at once for separate output files or web pages; with --single and .eml mail it waits for
        // the first message file, and an empty dirName shows that it is still to be done.
        auto takeDirectory = [&] {
            dirName = topNames.take(safeFileName(folderName), false);
            dir = platform::joinPath(outDir, dirName);
            plan.directories.push_back(dir);
        };
        if (!args.single || plan.web) takeDirectory();
        if (plan.web) {
            // Reserved ahead of the entries so that no message's output or page can take the name
            // of the folder's own index page.
            fileNames.reserve(html::kIndexPage);
            plan.web->beginFolder(dirName, folderName, pathText(relativeTo(root, folder.path)), unreadableFolder);
        }
        // With --single, the folder's one job is made at its first message file, so a folder
        // without message files gets no output file.
        std::optional<size_t> folderJob;
        std::vector<std::pair<size_t, MailFile>> mailFiles;  // job, file
        for (const FolderEntry &entry : scan.entries) {
            const std::string source = platform::joinPath(folder.path, entry.name);
            // Entries that are not message files get a row but no job. An unreadable one counts as
            // Failed and also makes the exit status 1; the others are only Skipped.
            if (entry.kind != FolderEntry::Kind::MessageFile) {
                const bool unreadable = entry.kind == FolderEntry::Kind::Unreadable;
                plan.unreadable = plan.unreadable || unreadable;
                console.fileError(source, unreadable ? entry.reason : "skipped: " + entry.reason);
                IndexRow row = newRow(source);
                row.status = unreadable ? FileStatus::Failed : FileStatus::Skipped;
                row.reason = entry.reason;
                // Done while planning because beforeJob, which does this for message files, only
                // reaches rows that have a job. Directories and other special entries are left
                // without size and checksum.
                if (!unreadable && isRegularFile(source)) addFixity(row);
                // plan.rows.size() is the index this row is about to get, so the call has to come
                // before the push_back, which also moves the row away.
                if (plan.web) plan.web->addEntry(plan.rows.size(), row, 0, std::nullopt, 0, {});
                plan.rows.push_back(std::move(row));
                continue;
            }
            const MessageSummary *listed = record(entry.name);
            IndexRow row = describeFile(folderName, source, listed);
            row.cabinetPath = relativeTo(root, source);
            // mailFiles is still empty exactly when this is the folder's first message file, so
            // the name of the mbox or the directory is taken once, and not at all for a folder
            // without message files.
            if (mail && mailFiles.empty()) {
                // The folder's mail files, named when it has a first message file.
                if (mail->form == MailForm::Mbox) mboxName = topNames.take(safeFileName(folderName) + ".mbox", true);
                else if (dirName.empty()) takeDirectory();
            }
            if (args.single) {
                if (!folderJob) {
                    singleFile = topNames.take(safeFileName(folderName) + "." + ext, true);
                    folderJob = plan.jobs.size();
                    plan.jobs.push_back(Job{{}, platform::joinPath(outDir, singleFile), 0, {}, {}});
                    plan.relativeOutputs.push_back(singleFile);
                    plan.jobRows.emplace_back();
                    plan.placed.emplace_back();
                }
                // The reference stays valid because plan.jobs does not grow again in this block.
                // Each source adds one specification and one to the count, so a folder with 5
                // message files makes a job of 5.
                Job &job = plan.jobs[*folderJob];
                job.specs.push_back(source);
                ++job.files;
                row.job = *folderJob;
            } else {
                const std::string file = fileNames.take(outputName(entry.name, &ext), true);
                row.job = plan.jobs.size();
                plan.jobs.push_back(Job{{source}, platform::joinPath(dir, file), 1, {}, {}});
                plan.relativeOutputs.push_back(dirName + "/" + file);
                plan.jobRows.emplace_back();
                plan.placed.emplace_back();
            }
            if (mail) {
                // The kind in the cabinet's record is preferred; the file itself is probed only
                // when no record lists it.
                const uint8_t kind = listed ? static_cast<uint8_t>(listed->type) : Library::probeKind(source);
                mailFiles.emplace_back(*row.job, mailFile(source, kind, pathText(row.cabinetPath), dir));
            }
            // Every output of a message file beside its text is added here.
            if (plan.web) {
                // A file without a record gets no page name and so no page of its own. The job's
                // row count passed to addEntry is this row's position within the job, which is
                // right only before the row is added to jobRows below.
                const std::string page = listed ? fileNames.take(outputName(entry.name, &kHtmlExtension), true) : "";
                row.html = plan.web->addEntry(plan.rows.size(), row, listed ? listed->type : 0, row.job,
                                              plan.jobRows[*row.job].size(), page);
            }
            // Rows are added in the same order as the job's specifications. onReport depends on
            // this: it gives the n-th report of a job to the n-th row listed here.
            plan.jobRows[*row.job].push_back(plan.rows.size());
            plan.rows.push_back(std::move(row));
        }
        if (plan.web) plan.web->endFolder(plan.jobs);
        if (mail)
            planFolderMail(plan, mail, mailFiles, platform::joinPath(outDir, mboxName), args.single);
    }
    return plan;
}

// With --single the folder's file exists even if one source added nothing to it. For these codes
// the row of that source does not name the shared file as its output.
bool wroteNothing(uint16_t code) {
    return code == ResultFileNotFound || code == ResultInvalidFormat || code == ResultCannotOpen;
}

// The rows that lie before the first row of a job that did not finish: the
// index of what the tree holds.  (A folder whose mbox is not complete has
// not finished either: the run makes jobsDone its first job.)
size_t finishedRows(const Plan &plan, size_t jobsDone) {
    // Rows are planned in ascending order of their jobs, so the first one at or past jobsDone
    // marks the cut. With 2 jobs done and rows of jobs 0, none, 1, 2, none, the result is 3: the
    // entry without a job between finished ones is kept, while the one after job 2 waits for
    // --resume.
    for (size_t i = 0; i < plan.rows.size(); ++i)
        if (plan.rows[i].job && *plan.rows[i].job >= jobsDone) return i;
    return plan.rows.size();
}

// Room for the index, taken before the first file is converted and given
// back just before the index is written: an export that fills the disk can
// still write the index of what it rescued.
class IndexReserve {
public:
    // Shared with removeLeftTemporaries, which deletes a reserve left by a run that was killed.
    static constexpr std::string_view kName = ".kavrin-index-reserve";

    IndexReserve(const std::string &outDir, const Plan &plan, bool mail) : path_(platform::joinPath(outDir, kName)) {
        // The rows as planned, and room for what the run adds to each in both
        // files (result, status, reason, size and checksum), and for the few
        // long reasons of files whose output failed and the INCOMPLETE note.
        constexpr uint64_t kPerRowAdded = 512;
        constexpr uint64_t kSlack = 64 * 1024;
        // With mail, each row may name a mail file or, for a thread, many.
        constexpr uint64_t kPerMailRow = 512;
        // Each row is rendered in both index formats to measure it. For 1000 rows the additions
        // alone come to 512,000 bytes, or 1,024,000 with mail, on top of the lines themselves and
        // the 65,536 bytes of slack.
        uint64_t bytes = kSlack + csvHeaderLine().size();
        for (const IndexRow &row : plan.rows)
            bytes += csvLine(row).size() + jsonLine(row).size() + kPerRowAdded + (mail ? kPerMailRow : 0);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Without the file the export goes on, only with no room set aside.
        if (fd < 0) return;
        // posix_fallocate takes real disk blocks, where merely setting the length could leave a
        // sparse file that reserves nothing. It returns its error instead of setting errno. If the
        // room cannot be had, the file is cut to nothing, so that it does not hold space the
        // conversions need.
        if (::posix_fallocate(fd, 0, static_cast<off_t>(bytes)) != 0 && ::ftruncate(fd, 0) == 0) short_ = true;
        ::close(fd);
    }
    ~IndexReserve() { release(); }
    // Whether the room could not be had: a full disk may then leave no index.
    bool tooLittleRoom() const { return short_; }
    // A copy would hold the same path and delete the reserve when it is destroyed.
    IndexReserve(const IndexReserve &) = delete;
    IndexReserve &operator=(const IndexReserve &) = delete;
    // Clearing the path makes a second call do nothing. runExport calls this just before writing
    // the index, and the destructor calls it again at the end or when an exception leaves the
    // function.
    void release() {
        if (!path_.empty()) ::unlink(path_.c_str());
        path_.clear();
    }

private:
    std::string path_;
    bool short_ = false;
};

// Removes what a run killed outright may have left: temporary files of the
// outputs it was writing, and the room it kept for the index.
void removeLeftTemporaries(const Plan &plan, const std::string &outDir) {
    // Meant for --resume, with the directory locked, as it would also delete the temporary files
    // of an export still at work. Only the planned directories and OUT_DIR itself are searched,
    // without descending further.
    std::vector<std::string> dirs = plan.directories;
    dirs.push_back(outDir);
    for (const std::string &dir : dirs)
        for (const FolderEntry &e : scanFolder(dir).entries)
            if (platform::wildcardMatch(".*.kavrin-??????", e.name) || e.name == IndexReserve::kName)
                ::unlink(platform::joinPath(dir, e.name).c_str());
}

// ---- The run --------------------------------------------------------------------

struct Target {
    std::string outDir;
    // Null in a dry run. Otherwise the lock lasts as long as the Target, which runExport keeps to
    // its end.
    std::unique_ptr<DirectoryLock> lock;
    IndexLines kept;  // rows of an interrupted run, when resuming
};

// Makes OUT_DIR ready and locks it: new or empty for an export, holding an
// interrupted export for --resume (whose options then replace args').
Target prepareTarget(ExportArgs &args, const std::string &outDir) {
    Target target{outDir, nullptr, {}};
    std::error_code ec;
    const bool exists = fs::exists(outDir, ec);
    if (exists && !fs::is_directory(outDir, ec)) throw CannotStart{pathText(outDir) + " is not a directory"};
    const std::string incomplete = platform::joinPath(outDir, kIncomplete);
    if (args.resume) {
        if (!exists || !fs::exists(incomplete, ec))
            throw CannotStart{pathText(outDir) + " holds no interrupted export (no " + std::string(kIncomplete) +
                              " file); nothing was written"};
        // Taken before INCOMPLETE and the index are read, so that no other export changes them in
        // the meantime. A dry run writes nothing and goes without.
        if (!args.dryRun) target.lock = std::make_unique<DirectoryLock>(outDir);
        std::ifstream in(incomplete, std::ios::binary);
        std::string line;
        std::optional<Json> options;
        // With the exceptions of parse switched off, broken text gives a discarded value, which
        // the check below refuses together with a missing line. If there are several options
        // lines, the last one counts.
        while (std::getline(in, line))
            if (line.rfind(kOptionsLabel, 0) == 0) options = Json::parse(line.substr(kOptionsLabel.size()), nullptr, false);
        if (!options || options->is_discarded() || !options->is_object())
            throw CannotStart{incomplete + " does not hold the options of the interrupted export; nothing was written"};
        try {
            restoreOptions(args, *options);
        } catch (const Json::exception &) {
            throw CannotStart{incomplete + " does not hold the options of the interrupted export; nothing was written"};
        }
        // An interrupted export that left no readable index has no rows to keep, so its jobs all
        // run again from the first.
        target.kept = readExportIndex(outDir).value_or(IndexLines{});
        return target;
    }
    // A dry run does not create the directory; it only checks that an existing one is empty.
    if (args.dryRun) {
        if (exists && !isEmptyDirectory(outDir))
            throw CannotStart{pathText(outDir) + " is not empty; export into a new or empty directory"};
        return target;
    }
    if (!exists) {
        fs::create_directories(outDir, ec);
        if (ec) throw CannotStart{"cannot create the directory " + pathText(outDir) + ": " + ec.message()};
    }
    // The lock opens the directory, so it can only be taken once the directory exists.
    target.lock = std::make_unique<DirectoryLock>(outDir);
    // Checked under the lock: an export that ran meanwhile has filled it.
    if (!isEmptyDirectory(outDir)) {
        throw CannotStart{pathText(outDir) + " is not empty; export into a new or empty directory" +
                          (fs::exists(incomplete, ec) ? " (it holds an interrupted export: --resume finishes it)"
                                                      : std::string())};
    }
    return target;
}

// Checks the cabinet and the target, plans every job, then converts and writes the index and any
// web pages. INCOMPLETE is written before the first output and removed as the last step, only if
// the index and the pages succeeded, so an export that ends anywhere in between can be resumed.
// When a run stops early, the tree is cut back to whole jobs so that it agrees with the rows in
// the index.
int runExport(ExportArgs args) {
    Console console(args.quiet);
    const std::string cabinetDir = cabinetDirectory(args.cabinet);
    const std::string outDir = platform::absoluteDirectory(args.outDir);
    const FolderList list = Library::folders(cabinetDir);
    const bool listed = list.code == KAVRIN_QUERY_OK;
    auto refuseList = [&] {
        throw CannotStart{folderListFailure(list.code, cabinetDir) + " (--scan exports the folder directories found there)"};
    };
    // Before OUT_DIR is touched.  An interrupted export brings its own --scan.
    if (!listed && !args.scan && !args.resume) refuseList();
    // Scanned even when --scan was not given, because a resumed export learns its options only in
    // prepareTarget, after the check of the output directory below has already needed these paths.
    const std::vector<Folder> scanned = listed ? std::vector<Folder>{} : scanForFolders(cabinetDir);
    // The folders are listed one by one as well, since the baskets lie beside the cabinet
    // directory and not below it.
    std::vector<std::string> cabinetDirs{cabinetDir};
    for (const Folder &f : list.folders) cabinetDirs.push_back(f.path);
    for (const Folder &f : scanned) cabinetDirs.push_back(f.path);
    if (const auto reason = checkOutsideCabinet(outDir, cabinetDirs))
        throw CannotStart{*reason + "; an export never writes inside the cabinet"};

    // The attachments directory is checked before OUT_DIR is touched; an
    // interrupted export names its own.
    std::shared_ptr<const MailRun> mail;
    if (!args.resume && args.mail.wanted()) mail = mailRun(args.mail, args.controls);
    Target target = prepareTarget(args, outDir);
    // prepareTarget has just put the stored mail options into args, so only now do they say what
    // the interrupted export wanted.
    if (args.resume && args.mail.wanted()) mail = mailRun(args.mail, args.controls);
    const bool withMail = mail != nullptr;
    std::vector<Folder> folders = list.folders;
    if (!listed) {
        // Asked again for --resume, which passed the first test without its options being known.
        if (!args.scan) refuseList();
        folders = scanned;
        console.message(folderListFailure(list.code, cabinetDir) + "; exporting the " + std::to_string(folders.size()) +
                        " folder and basket directories found by their names instead");
    }

    Plan plan = planExport(args, mail, folders, cabinetDir, outDir, console);
    if (const auto reason = checkOutputs(plan.jobs, outputsThatMayExist(plan.jobs)))
        throw CannotStart{*reason + "; nothing was written"};

    // What an interrupted run finished: its index lines must be this plan's
    // first rows, or the cabinet has changed since.
    size_t keptRows = target.kept.json.size();
    // The first job still to run, counted in the whole plan. With one row per job, except for a
    // row 2 that has no job, 5 kept rows cover jobs 0 to 3: the first row of job 4 is row 5, so
    // firstJob becomes 4.
    size_t firstJob = 0;
    if (keptRows > 0) {
        bool matches = keptRows <= plan.rows.size();
        for (size_t i = 0; matches && i < keptRows; ++i) {
            const Json line = Json::parse(target.kept.json[i], nullptr, false);
            // Every kept line must name the same source as the planned row at its position. A line
            // that does not parse counts as a mismatch, so the run is refused rather than
            // continued on rows that do not fit.
            matches = line.is_object() && line.value("source", "") == escapedPath(plan.rows[i].source);
        }
        if (!matches)
            throw CannotStart{"the cabinet has changed since the export into " + pathText(outDir) +
                              " was interrupted; export it again into a new directory"};
        while (firstJob < plan.jobs.size() && plan.jobRows[firstJob].front() < keptRows) ++firstJob;
        // A joined file (a folder's mbox) is written whole: its jobs are begun again.
        if (firstJob < plan.jobs.size() && firstOfJoined(plan.jobs, firstJob) < firstJob) {
            // The kept lines are cut to match, or the repeated files would appear twice in the
            // index. If a folder's mbox is made by jobs 10 to 14 and the run stopped before job
            // 12, it goes back to job 10 and drops the lines from that job's first row on.
            firstJob = firstOfJoined(plan.jobs, firstJob);
            keptRows = plan.jobRows[firstJob].front();
            target.kept.csv.resize(keptRows);
            target.kept.json.resize(keptRows);
        }
    }

    if (args.dryRun) {
        for (const std::string &dir : plan.directories) Console::plan("would create the directory " + pathText(dir));
        // Only what is left to do is described; without --resume firstJob is 0 and this is the
        // whole plan.
        const std::vector<Job> rest(plan.jobs.begin() + static_cast<std::ptrdiff_t>(firstJob), plan.jobs.end());
        describeJobs(rest, console);
        if (plan.web) plan.web->describe();
        Console::plan("would write " + pathText(platform::joinPath(outDir, kCsvIndex)) + " and " +
                      std::string(kJsonIndex) + " with " + std::to_string(plan.rows.size()) + " rows");
        return plan.unreadable ? kExitSomeFailed : kExitOk;
    }

    const std::string incomplete = platform::joinPath(outDir, kIncomplete);
    const std::string resume = resumeCommand(cabinetDir, outDir);
    const std::string optionsLine = std::string(kOptionsLabel) + storedOptions(args).dump() + "\n";
    // Every version of the note carries the options line, so --resume works from whichever was
    // written last. The options are taken after prepareTarget, so a resumed export stores the
    // restored ones again.
    auto writeIncomplete = [&](const std::string &line) {
        return writeWholeFile(incomplete, "kavrin: " + line + "\n" + optionsLine);
    };
    if (auto failed = writeIncomplete("this export has not finished; " + resume + " finishes it"))
        throw CannotStart{failed->text + "; nothing was written"};
    std::error_code ec;
    for (const std::string &dir : plan.directories)
        if (!ec) fs::create_directories(dir, ec);
    if (ec) throw CannotStart{"cannot create the directories below " + pathText(outDir) + ": " + ec.message()};
    // Has to run before the reserve is created, as it would delete that file too.
    if (args.resume) removeLeftTemporaries(plan, outDir);
    IndexReserve reserve(outDir, plan, withMail);
    if (reserve.tooLittleRoom())
        console.message(pathText(outDir) + " has little room left: if the disk fills up, the index may not be written");

    catchInterrupts();
    // From here on runJobs numbers the jobs from 0, so the hooks add firstJob to find their place
    // in the plan: with firstJob 4, its job 2 is job 6 there.
    const std::vector<Job> jobs(plan.jobs.begin() + static_cast<std::ptrdiff_t>(firstJob), plan.jobs.end());
    const Options options = runOptions(args.controls, false);
    // Counts the reports of the current job and is set back to 0 in onDone. This depends on the
    // reports of one job being delivered before those of the next.
    size_t reportInJob = 0;
    int repeatingError = 0;
    // The first job a full disk (or the like) failed: the run is redone from
    // there by --resume.
    std::optional<size_t> firstWriteFailure;
    RunHooks hooks;
    hooks.beforeJob = [&](size_t job) {
        // Sizes and checksums are taken job by job as the run reaches them, so a resumed export
        // does not read again the files whose rows it kept.
        for (size_t row : plan.jobRows[firstJob + job]) addFixity(plan.rows[row]);
    };
    hooks.onReport = [&](size_t job, const Report &r) {
        const FileOutcome outcome = outcomeOf(r);
        const std::vector<size_t> &rows = plan.jobRows[firstJob + job];
        // A report beyond the planned rows changes no row, but its message is still printed below.
        if (reportInJob < rows.size()) {
            IndexRow &row = plan.rows[rows[reportInJob]];
            row.result = r.code;
            row.resultText = std::string(wkavrin::resultText(r.code));
            row.status = outcome.status;
            row.reason = outcome.reason;
        }
        ++reportInJob;
        if (outcome.status != FileStatus::Converted && outcome.message) console.fileError(r.path, *outcome.message);
    };
    // A failure that would hit every further file is told once and marks where the run must be
    // redone. The lowest job wins: if job 7 fails on a full disk and a joined file begun at job 5
    // fails after it, the redo starts at 5. Failures that concern one file only are told but not
    // redone.
    auto tellFailure = [&](const std::string &text, int error, size_t redoFrom) {
        if (error == 0 || error != repeatingError) console.message(text);
        if (repeatsForEveryFile(error)) {
            repeatingError = error;
            if (!firstWriteFailure || redoFrom < *firstWriteFailure) firstWriteFailure = redoFrom;
        }
    };
    hooks.onDone = [&](size_t job, const JobResult &result) {
        reportInJob = 0;
        const size_t planJob = firstJob + job;
        const auto failure = callFailure(plan.jobs[planJob], result);
        if (failure) tellFailure(*failure, result.failure ? result.failure->error : 0, planJob);
        const std::vector<size_t> &rows = plan.jobRows[planJob];
        for (size_t i : rows) {
            IndexRow &row = plan.rows[i];
            // The further files are named as the job wrote them.
            row.html.clear();
            // The plan had already put in the page names. Clearing them leaves only files the job
            // reports as placed, so a row cannot name a page that was not written.
            row.mail.clear();
            if (failure) {
                row.result.reset();
                row.resultText = *failure;
                row.status = FileStatus::Failed;
                row.reason = *failure;
            } else if (result.written && row.result && !(args.single && wroteNothing(*row.result))) {
                // The output is named only if the file was written and a report came in for this
                // row.
                row.output = plan.relativeOutputs[planJob];
            }
        }
        for (const FurtherFile &file : result.files) {
            // Noted before the range test below, so that a file belonging to no single row is
            // still deleted if this job has to be undone.
            plan.placed[planJob].push_back(file.path);
            if (file.source >= rows.size()) continue;
            IndexRow &row = plan.rows[rows[file.source]];
            const std::string name = relativeTo(outDir, file.path);
            // source is a position within the job's rows, not in the plan. For mail, a name equal
            // to the last one is not repeated, so several entries in one mbox name it once.
            if (file.column == FileColumn::Html) row.html = name;
            else if (row.mail.empty() || row.mail.back() != name) row.mail.push_back(name);
        }
        if (const auto &lost = result.joinFailure) {
            // The joined file is not written: its files so far lose their mail.
            if (lost->here) tellFailure(lost->failure.text, lost->failure.error, firstJob + lost->from);
            // from counts within this run, so firstJob is added: with firstJob 10 and from 3, a
            // failure at plan job 15 marks the rows of jobs 13 to 15. Their texts may have
            // converted well, but the rows count as failed because the mail is lost.
            for (size_t j = firstJob + lost->from; j <= planJob; ++j)
                for (size_t i : plan.jobRows[j]) {
                    IndexRow &row = plan.rows[i];
                    row.mail.clear();
                    row.status = FileStatus::Failed;
                    row.reason = lost->failure.text;
                }
        }
    };
    const RunEnd end = runJobs(jobs, options, args.jobs, console, hooks);

    // Also a number in the whole plan: 4 jobs kept from before and 6 run now make 10.
    size_t jobsDone = firstJob + end.jobsRun;
    std::optional<size_t> redoFrom = firstWriteFailure;
    // An mbox begun but not finished moves the restart back to its first job if that lies before
    // the first write failure.
    if (end.unfinishedJoin && (!redoFrom || firstJob + *end.unfinishedJoin < *redoFrom))
        redoFrom = firstJob + *end.unfinishedJoin;
    // A joined file is in the tree whole or not at all: its jobs go again together.
    if (redoFrom && *redoFrom < plan.jobs.size()) redoFrom = firstOfJoined(plan.jobs, *redoFrom);
    if (redoFrom && *redoFrom < jobsDone) {
        // Files that went on beside the failed one are left for --resume
        // too, so that the tree holds exactly what the index names.
        for (size_t j = *redoFrom; j < jobsDone; ++j) {
            ::unlink(plan.jobs[j].output.c_str());
            // The job's mail files and web pages go together with its text, or the tree would hold
            // files that no index row names.
            for (const std::string &path : plan.placed[j]) ::unlink(path.c_str());
        }
        jobsDone = *redoFrom;
    }
    // A run that got to the end takes all rows, including those without a job after the last
    // output. A run that stopped takes only the rows before its first unfinished job.
    const size_t rowsDone = end.stoppedEarly() ? finishedRows(plan, jobsDone) : plan.rows.size();
    const std::vector<IndexRow> newRows(plan.rows.begin() + static_cast<std::ptrdiff_t>(keptRows),
                                        plan.rows.begin() + static_cast<std::ptrdiff_t>(rowsDone));
    // The space has to be given back now: the destructor would do so only after the index is
    // written, too late on a full disk.
    reserve.release();
    const auto indexFailure = writeExportIndex(outDir, target.kept, newRows);

    Tally tally;
    // The rows kept from the interrupted run are counted too, so the summary and the exit status
    // cover the whole export and not just this part of it.
    for (const std::string &line : target.kept.json) {
        const Json row = Json::parse(line, nullptr, false);
        tally.add(statusFromName(row.is_object() ? row.value("status", "") : ""));
    }
    for (const IndexRow &row : newRows) tally.add(row.status);

    // The run does not end here. INCOMPLETE stays in place below because of this failure, and the
    // exit status becomes 1.
    if (indexFailure) {
        console.message(indexFailure->text + "; the index of this export could not be written, so " + pathText(outDir) +
                        " has no complete index");
    }
    if (end.stoppedEarly()) {
        const std::string how = end.interrupted ? "the export was interrupted" : "the export stopped at a write failure";
        const std::string line = how + " after " + std::to_string(jobsDone) + " of " +
                                 std::to_string(plan.jobs.size()) + " output files; " + resume + " goes on from there";
        // Replaces the opening note with how far the export came. jobsDone was lowered above if
        // jobs were undone, so the number fits the files still in the tree.
        if (auto failed = writeIncomplete(line)) console.message(failed->text);
        console.message(line);
        endByInterrupt();
        console.summary(tally.summary());
        return kExitSomeFailed;
    }
    // The folder pages and the top page of the web archive, from the outcome
    // of every file; --resume writes them when they could not be written.
    const std::optional<OutputFailure> pagesFailure =
        plan.web ? plan.web->writePages(pathText(cabinetDir), target.kept, newRows) : std::nullopt;
    // The index is already complete at this point if it could be written. A resumed run then finds
    // every row kept and no job left to run, and goes straight on to writing the pages again.
    if (pagesFailure) {
        const std::string line = pagesFailure->text + "; the web archive's folder pages are not all written; " + resume +
                                 " writes them";
        if (auto failed = writeIncomplete(line)) console.message(failed->text);
        console.message(line);
    }
    // Removing the note is what declares the export finished, so it comes after everything that
    // could still fail.
    if (!indexFailure && !pagesFailure && ::unlink(incomplete.c_str()) != 0)
        console.message("cannot remove " + pathText(incomplete) + ": " + systemReason(errno));
    console.summary(tally.summary());
    if (indexFailure || pagesFailure) return kExitSomeFailed;
    // The conditional binds more loosely than ||, so a failed file, a partial one or an unreadable
    // folder or entry is each enough for status 1.
    return tally.failed + tally.partial > 0 || plan.unreadable ? kExitSomeFailed : kExitOk;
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
    // The returned option is kept so that the callback can see whether the flag was given on the
    // command line; the same goes for html and scan.
    auto *single = cmd->add_flag("--single", args->single, "One output file per folder instead of one per message");
    args->extOption = cmd->add_option("--ext", args->ext, "Extension of the output files (default: txt, csv for --format database)")
                          ->type_name("EXT");
    auto *html = cmd->add_flag("--html", args->html,
                               "Also write a web archive that any browser opens from disk: OUT_DIR/index.html lists "
                               "the folders, each folder's index.html its messages, and every message and thread "
                               "has a page of its own beside its text");
    auto *scan = cmd->add_flag("--scan", args->scan,
                               "When CABINET.DAT is missing or damaged, export every *.FLD directory of CABINET_DIR "
                               "and the baskets beside it, named by their directory names");
    cmd->add_flag("--resume", args->resume,
                  "Finish an export into OUT_DIR that was interrupted, with its options, from where it stopped");
    addRunControls(*cmd, args->jobs, args->quiet, args->dryRun);
    addOutputOptions(*cmd, args->controls, false);
    addMailOptions(*cmd, args->mail,
                   "Also write every message as mail, for a mail client: mbox (one mbox file per folder, "
                   "OUT_DIR/NAME.mbox) or eml (one .eml file per message in the folder's directory)");
    cmd->footer(
        "Every folder of the cabinet and both baskets become a directory under OUT_DIR, named after the "
        "folder, with one converted file per message (or, with --single, one file per folder).  OUT_DIR "
        "also receives index.csv and index.jsonl: one line for every entry of every folder with its folder, "
        "source and output file, web page, type, date (and the date as stored), sender, recipient, subject, "
        "forum, section, conversion result, status (converted, partial, failed, skipped) and reason, its path "
        "in the cabinet, size and SHA-256.  "
        "A damaged file is recorded in the index and the rescue goes on.  Nothing is written inside the "
        "cabinet, and OUT_DIR must be new or empty, so two exports of one cabinet give the same tree.  An "
        "export that is interrupted (Ctrl-C) or stopped by a full disk leaves the file INCOMPLETE and the "
        "index of what it wrote; --resume finishes it.  With --html the tree is also a web archive: open "
        "OUT_DIR/index.html in any browser.  With --mail the index's column mail names the mail files of "
        "each entry.\n\n"
        "Examples:\n"
        "  kavrin export ~/cim/CABINET rescued --charset utf8 --html --jobs 8\n"
        "  kavrin export ~/cim/CABINET rescued --mail mbox --attachments ~/cim/FILES");
    cmd->callback([args, cmd, single, scan, html, &action] {
        if (args->resume) {
            bool others = single->count() > 0 || scan->count() > 0 || html->count() > 0 || args->extOption->count() > 0;
            // Output and mail options are found by the names of their groups, which have to stay
            // equal to the ones under which they were added. Jobs, quiet and the dry run are not
            // in these groups and may be given with --resume.
            for (const CLI::Option *o : cmd->get_options())
                if ((o->get_group() == "Output options" || o->get_group() == "Mail options") && o->count() > 0)
                    others = true;
            if (others) throw CLI::ValidationError("--resume", "takes the options of the interrupted export; give none");
        }
        checkOutputOptions(args->controls);
        // An empty ext makes planExport choose the default for the format. On --resume the stored
        // extension replaces it later.
        if (args->extOption->count() == 0) args->ext.clear();
        // Texts and mail files lie in the same folder directory, so one extension for both would
        // mix the two and let their names collide. The comparison ignores case, so EML is refused
        // as well.
        if (args->mail.form == "eml" && platform::equalsFolded(args->ext, "eml"))
            throw CLI::ValidationError("--ext", "eml is the extension of the mail files of --mail eml");
        // The work starts only after parsing has succeeded, and on a copy, because prepareTarget
        // may rewrite the options of a resumed export.
        action = [args] { return runExport(*args); };
    });
}

}  // namespace kavrin::cli
