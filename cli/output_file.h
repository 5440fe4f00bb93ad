// How a run's output reaches its path without destroying what was there.
//
// A file that replaces one is written to a temporary file beside it and
// renamed into place once complete: a failed or interrupted run leaves the
// old file as it was.  A new file is created in its place (only where no
// entry of that name is there, links included) and removed again when its
// run fails, is interrupted before it is complete, or is dropped: so no
// partial new file stays either, at one change of its directory instead of
// three (creation, rename, and the look-ups between).  A symbolic link is followed
// (its target is replaced), a replaced file keeps its mode and owner, and a
// run that wrote nothing removes the old file, as the library removes empty
// outputs.  "-" is standard output.  Outputs that are not regular files
// (/dev/null, a FIFO) are written directly, and appending appends in place, as
// the library does.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace kavrin::cli {

struct OutputFailure {
    std::string text;  // "cannot write /x/out.txt: No space left on device"
    int error = 0;     // errno, 0 when there is none
};

class OutputFile {
public:
    static constexpr std::string_view kStandardOutput = "-";

    OutputFile(std::string path, bool append);
    ~OutputFile();  // abandons what was not committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Makes the output ready: creates the temporary file, or the pipe to
    // standard output.  Then libraryPath() is what the library must write.
    std::optional<OutputFailure> open();
    const std::string &libraryPath() const { return libraryPath_; }
    // Writes bytes made by the tool itself (not by the library) to libraryPath().
    std::optional<OutputFailure> write(std::string_view bytes);

    // After the library's run: puts the result in place.
    std::optional<OutputFailure> commit();
    // Drops the result: the temporary file is removed, the old file stays.
    void abandon();
    // Before commit(): the run wrote nothing after all, so commit() removes
    // the old file, as after a library run that writes nothing.
    void discard();

    // The name shown for the output: the path as given, or "standard output".
    std::string shownName() const;
    // Whether a file of that name was there before the run.
    bool replacesAFile() const { return existing_; }
    // After commit(): whether the output holds what the run wrote (false when
    // the run wrote nothing and no file was left).
    bool holdsResult() const { return kept_; }
    // After commit(): whether the run put the result at its path (a new file
    // made there, or a temporary file renamed), so that removing it takes the
    // run's work back (never true for standard output, a device or a FIFO,
    // which are written in place).
    bool placedByRun() const { return kept_ && (way_ == Way::New || way_ == Way::Temporary); }
    // Before commit(): closes the new file this run made, which stays known
    // by its identity, so that a job making many files holds none of them
    // open while it makes the next.
    void release();

private:
    enum class Way { New, Temporary, Direct, StandardOutput };
    std::optional<OutputFailure> openNew();
    std::optional<OutputFailure> openTemporary();
    std::optional<OutputFailure> openStandardOutput();
    std::optional<OutputFailure> finishStandardOutput();
    void removeMade();
    OutputFailure failure(const std::string &what, int error) const;

    std::string path_;
    Way way_ = Way::New;
    std::string target_;  // the file replaced: path_ with its links followed
    std::string libraryPath_;
    std::string temporary_;
    bool existing_ = false;
    int created_ = -1;  // the file this run made at path_ (Way::New), open until commit() or abandon()
    // That file once released: its device and inode.
    std::optional<std::pair<dev_t, ino_t>> made_;
    bool done_ = false;
    bool kept_ = false;
    int pipeWrite_ = -1;
    std::thread copier_;
    int copyError_ = 0;
};

// An output written piece by piece through an OutputFile: complete or not
// at all.  With dropWhenEmpty, a stream that was written nothing leaves no
// file (and removes an old one), as a run that writes nothing does.
class OutputStream {
public:
    explicit OutputStream(std::string path, bool dropWhenEmpty = false)
        : file_(std::move(path), false), dropWhenEmpty_(dropWhenEmpty) {}
    ~OutputStream();  // abandons what was not committed
    OutputStream(const OutputStream &) = delete;
    OutputStream &operator=(const OutputStream &) = delete;

    std::optional<OutputFailure> open();
    std::optional<OutputFailure> write(std::string_view bytes);
    // Closes the file until the next write (a new one is released too), so
    // that a job writing many files holds one of them open at a time.
    std::optional<OutputFailure> pause();
    // Closes the stream and puts it in place.
    std::optional<OutputFailure> commit();
    void abandon();
    std::string shownName() const { return file_.shownName(); }
    // After commit(): whether a file holds what was written.
    bool holdsResult() const { return file_.holdsResult(); }
    bool placedByRun() const { return file_.placedByRun(); }

private:
    std::optional<OutputFailure> writeFailure(int error) const;

    OutputFile file_;
    int fd_ = -1;
    bool dropWhenEmpty_ = false;
    bool written_ = false;
};

// Writes a whole file through an OutputFile (complete or not at all).
std::optional<OutputFailure> writeWholeFile(const std::string &path, std::string_view bytes);

// The path a link chain ends at (the path itself when it is no link),
// whether or not that file exists; nothing for a loop.
std::optional<std::string> followLinks(const std::string &path);

}  // namespace kavrin::cli
