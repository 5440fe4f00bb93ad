// What a job writes beside its text output: the pages of the web archive,
// the mail of its messages.  One way for all of them, so that each keeps the
// text output's guarantees:
//
// - A further file is made as the text output is (a new file in its place,
//   one that replaces a file through a temporary file beside it) and is kept
//   only together with the job's text output: a job leaves all of its files
//   or none, whether it ends by a failure, a full disk or a signal.  How many
//   files a job writes may be known only once its sources are read (a .eml
//   file per message of a thread); one of them is open at a time.
// - A piece handed back goes into a file the run joins from many jobs, in
//   job order (the mbox of a folder whose files are converted a job each):
//   the run puts it in place once the last of those jobs is done, and leaves
//   none of it when it stops before.
// - Every further file is recorded with the source it was made from and the
//   index column that names it.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/outcome.h"
#include "cli/output_file.h"
#include "kavrin/library.h"

namespace kavrin::cli {

// The index column that names a further file.
enum class FileColumn { Html, Mail };

// A further file a job put in place, or the joined file its pieces went
// into, for the job's source-th file (its place in the job's specifications).
struct FurtherFile {
    size_t source = 0;
    FileColumn column = FileColumn::Html;
    std::string path;
};

// What a part of a job wants the user to hear about one of its files.
struct FileNote {
    std::string path;
    std::string text;
};

// The further files of one job while it runs, on its worker thread.
class JobOutputs {
public:
    explicit JobOutputs(std::function<void(Report)> onReport = {}) : onReport_(std::move(onReport)) {}
    ~JobOutputs();  // abandons what was not committed
    JobOutputs(const JobOutputs &) = delete;
    JobOutputs &operator=(const JobOutputs &) = delete;

    // Makes a further file ready before anything is written to it: one that
    // must exist even if nothing is written (standard output), or, with
    // dropWhenEmpty, one that a job writing nothing to removes, as the library
    // removes an output it writes nothing to.
    std::optional<OutputFailure> open(const std::string &path, bool dropWhenEmpty);
    // Bytes of a further file of the job's source-th file.  The first write
    // to a path creates it, later ones append.
    std::optional<OutputFailure> write(size_t source, FileColumn column, const std::string &path, std::string_view bytes);
    // Bytes for the file the run joins from the pieces of its jobs.
    void handBack(size_t source, std::string bytes);
    void note(std::string path, std::string text) { notes_.push_back(FileNote{std::move(path), std::move(text)}); }
    // The result of a file, for a job without text output whose parts read
    // its files themselves.
    void report(Report report) {
        if (onReport_) onReport_(std::move(report));
    }
    // A part interrupted before its last file: nothing of the job is kept.
    void cut() { cut_ = true; }
    bool isCut() const { return cut_; }

    // Puts every file in place, in the order they were made; when one
    // cannot be, those put in place before it are removed again.
    std::optional<OutputFailure> commit();
    // Removes what commit() put in place (the job failed after all).
    void unplace();
    void abandon();

    const std::vector<FurtherFile> &files() const { return files_; }
    std::vector<FurtherFile> takeFiles() { return std::move(files_); }
    struct Piece {
        size_t source;
        std::string bytes;
    };
    std::vector<Piece> takePieces() { return std::move(pieces_); }
    std::vector<FileNote> takeNotes() { return std::move(notes_); }

private:
    struct Pending {
        std::string path;
        std::unique_ptr<OutputStream> stream;
        bool placed = false;
    };
    Pending *find(const std::string &path);

    std::function<void(Report)> onReport_;
    std::deque<Pending> pending_;                        // in the order they were made
    std::unordered_map<std::string, Pending *> byPath_;
    Pending *writing_ = nullptr;  // the one stream whose file stays open
    std::vector<FurtherFile> files_;
    std::vector<Piece> pieces_;
    std::vector<FileNote> notes_;
    bool cut_ = false;
};

// A part of a job: made once the job's sources are converted, with the
// library instance that read them in full (so a text too large for the
// usual work buffer is read whole here too).  Answers the failure of a
// write; nothing of the job is kept then.
struct JobPart {
    std::function<std::optional<OutputFailure>(Library &library, JobOutputs &out)> make;
    std::vector<std::string> plan;  // what a dry run says of it: "would write ..."
};

// A file the run joins from the pieces its jobs hand back.  The jobs that
// share one are consecutive.
struct JoinedFile {
    std::string path;
    FileColumn column = FileColumn::Mail;
    std::string kind;  // what a dry run calls it ("the mbox")
};

}  // namespace kavrin::cli
