#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "cli/console.h"
#include "cli/file_facts.h"
#include "cli/text.h"
#include "platform/path.h"

namespace kavrin::cli {

namespace {

constexpr int kMaxLinks = 40;             // as the kernel follows them
constexpr size_t kLongName = 200;         // leaves room for the temporary suffix in NAME_MAX
constexpr mode_t kNewFileMode = 0666;     // before the umask, as open() creates
constexpr size_t kCopyChunk = 64 * 1024;

// The umask, read once before any thread starts (reading it means setting it).
const mode_t g_umask = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

bool writeAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> followLinks(const std::string &path) {
    std::string at = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), link, sizeof link - 1);
        if (n < 0) return at;
        const std::string to(link, static_cast<size_t>(n));
        at = to.front() == '/' ? to : std::string(platform::directoryPart(at)) + to;
    }
    return std::nullopt;
}

OutputFile::OutputFile(std::string path, bool append) : path_(std::move(path)) {
    if (path_ == kStandardOutput) way_ = Way::StandardOutput;
    else if (append) way_ = Way::Direct;
    // Otherwise open() tries a new file first, and finds out what is there
    // only when the name is taken.
}

OutputFile::~OutputFile() {
    if (way_ == Way::StandardOutput && copier_.joinable()) finishStandardOutput();
    abandon();
}

std::string OutputFile::shownName() const {
    return way_ == Way::StandardOutput ? "standard output" : pathText(absolutePath(path_));
}

OutputFailure OutputFile::failure(const std::string &what, int error) const {
    return OutputFailure{what + " " + shownName() + ": " + systemReason(error), error};
}

std::optional<OutputFailure> OutputFile::open() {
    switch (way_) {
    case Way::New: return openNew();
    case Way::Direct:
        libraryPath_ = path_;
        existing_ = ::access(path_.c_str(), F_OK) == 0;
        return std::nullopt;
    case Way::StandardOutput: return openStandardOutput();
    case Way::Temporary: return openTemporary();
    }
    return std::nullopt;
}

std::optional<OutputFailure> OutputFile::openNew() {
    // O_EXCL: never an existing file, nor a link of that name (even one to
    // nothing), which the ways below handle.
    // The file stays open until the run is done: it tells then, without a
    // look-up, whether the library removed it and which file it is.
    created_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (created_ >= 0) {
        libraryPath_ = path_;
        return std::nullopt;
    }
    if (errno != EEXIST) return failure("cannot create", errno);
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        way_ = Way::Direct;
        return open();
    }
    way_ = Way::Temporary;
    return openTemporary();
}

std::optional<OutputFailure> OutputFile::openTemporary() {
    const std::optional<std::string> target = followLinks(path_);
    if (!target) return failure("cannot create", ELOOP);
    target_ = *target;
    struct stat st {};
    existing_ = ::stat(target_.c_str(), &st) == 0;
    const std::string dir(platform::directoryPart(target_));
    const std::string_view name = platform::namePart(target_);
    // Hidden, so that no run takes it for one of its sources.
    temporary_ = dir + "." + std::string(name.size() > kLongName ? name.substr(0, kLongName) : name) + ".kavrin-XXXXXX";
    const int fd = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        temporary_.clear();
        return failure("cannot create", error);
    }
    ::fchmod(fd, existing_ ? (st.st_mode & 07777) : (kNewFileMode & ~g_umask));
    if (existing_ && ::geteuid() == 0 && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // The copy stays the caller's own; its content is what matters.
    }
    ::close(fd);
    libraryPath_ = temporary_;
    return std::nullopt;
}

std::optional<OutputFailure> OutputFile::openStandardOutput() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return failure("cannot write", errno);
    pipeWrite_ = fds[1];
    const int readEnd = fds[0];
    // The library writes a path; the pipe's path hands its bytes to this
    // thread, which alone touches standard output, so a redirection to a file
    // is never truncated or removed by the library.
    copier_ = std::thread([this, readEnd] {
        char buffer[kCopyChunk];
        for (;;) {
            const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (copyError_ == 0 && !writeAll(STDOUT_FILENO, buffer, static_cast<size_t>(n))) copyError_ = errno;
        }
        ::close(readEnd);
    });
    libraryPath_ = "/proc/self/fd/" + std::to_string(pipeWrite_);
    return std::nullopt;
}

std::optional<OutputFailure> OutputFile::finishStandardOutput() {
    if (pipeWrite_ >= 0) ::close(pipeWrite_);
    pipeWrite_ = -1;
    if (copier_.joinable()) copier_.join();
    if (copyError_ == 0 && ::fsync(STDOUT_FILENO) != 0 && errno != EINVAL && errno != EROFS) copyError_ = errno;
    if (copyError_ != 0) return failure("cannot write", copyError_);
    return std::nullopt;
}

std::optional<OutputFailure> OutputFile::commit() {
    if (done_) return std::nullopt;
    done_ = true;
    if (way_ == Way::StandardOutput) {
        kept_ = true;
        return finishStandardOutput();
    }
    if (way_ == Way::Direct) {
        kept_ = ::access(path_.c_str(), F_OK) == 0;
        return std::nullopt;
    }
    if (way_ == Way::New) {
        // The library removes an output it wrote nothing to.
        struct stat st {};
        if (created_ < 0) {
            kept_ = made_ && ::lstat(path_.c_str(), &st) == 0 && std::pair{st.st_dev, st.st_ino} == *made_;
            made_.reset();
            return std::nullopt;
        }
        kept_ = ::fstat(created_, &st) == 0 && st.st_nlink > 0;
        ::close(created_);
        created_ = -1;
        return std::nullopt;
    }

    struct stat st {};
    if (::stat(temporary_.c_str(), &st) != 0) {
        // The library removes an output it wrote nothing to; so goes the old file.
        temporary_.clear();
        if (existing_ && ::unlink(target_.c_str()) != 0 && errno != ENOENT) return failure("cannot remove", errno);
        return std::nullopt;
    }
    if (existing_) {
        // What replaces a file reaches the disk before the old one goes.
        const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        const int error = errno;
        if (fd >= 0) ::close(fd);
        if (!synced) {
            ::unlink(temporary_.c_str());
            temporary_.clear();
            return failure("cannot write", error);
        }
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return failure(existing_ ? "cannot replace" : "cannot create", error);
    }
    temporary_.clear();
    kept_ = true;
    return std::nullopt;
}

std::optional<OutputFailure> OutputFile::write(std::string_view bytes) {
    const int fd = ::open(libraryPath_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    const bool ok = fd >= 0 && writeAll(fd, bytes.data(), bytes.size());
    const int error = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) return failure("cannot write", errno);
    if (!ok) return failure("cannot write", error);
    return std::nullopt;
}

OutputStream::~OutputStream() { abandon(); }

std::optional<OutputFailure> OutputStream::writeFailure(int error) const {
    return OutputFailure{"cannot write " + file_.shownName() + ": " + systemReason(error), error};
}

std::optional<OutputFailure> OutputStream::open() {
    if (auto failed = file_.open()) return failed;
    fd_ = ::open(file_.libraryPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        file_.abandon();
        return writeFailure(error);
    }
    return std::nullopt;
}

std::optional<OutputFailure> OutputStream::write(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    written_ = true;
    if (fd_ < 0) {
        fd_ = ::open(file_.libraryPath().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd_ < 0) {
            const int error = errno;
            abandon();
            return writeFailure(error);
        }
    }
    if (writeAll(fd_, bytes.data(), bytes.size())) return std::nullopt;
    const int error = errno;
    abandon();
    return writeFailure(error);
}

std::optional<OutputFailure> OutputStream::pause() {
    file_.release();
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) {
        const int error = errno;
        abandon();
        return writeFailure(error);
    }
    return std::nullopt;
}

std::optional<OutputFailure> OutputStream::commit() {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) {
        const int error = errno;
        file_.abandon();
        return writeFailure(error);
    }
    if (!written_ && dropWhenEmpty_) file_.discard();
    return file_.commit();
}

void OutputStream::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    file_.abandon();
}

std::optional<OutputFailure> writeWholeFile(const std::string &path, std::string_view bytes) {
    OutputFile out(path, false);
    if (auto failed = out.open()) return failed;
    if (auto failed = out.write(bytes)) return failed;
    return out.commit();
}

void OutputFile::discard() {
    // A new file goes at once; commit() then finds it gone.
    if (way_ == Way::New) removeMade();
    if (way_ != Way::Temporary || temporary_.empty()) return;
    ::unlink(temporary_.c_str());
}

void OutputFile::release() {
    struct stat st {};
    if (created_ < 0) return;
    if (::fstat(created_, &st) == 0) made_ = std::pair{st.st_dev, st.st_ino};
    ::close(created_);
    created_ = -1;
}

void OutputFile::removeMade() {
    // Only the file this run made: not one that took its name meanwhile.
    struct stat made {}, there {};
    std::optional<std::pair<dev_t, ino_t>> id = made_;
    if (created_ >= 0 && ::fstat(created_, &made) == 0) id = std::pair{made.st_dev, made.st_ino};
    if (id && ::lstat(path_.c_str(), &there) == 0 && std::pair{there.st_dev, there.st_ino} == *id)
        ::unlink(path_.c_str());
    made_.reset();
}

void OutputFile::abandon() {
    done_ = true;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    if (created_ >= 0 || made_) removeMade();
    if (created_ >= 0) ::close(created_);
    created_ = -1;
}

}  // namespace kavrin::cli
