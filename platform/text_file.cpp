#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/cp1252.h"
#include "platform/path.h"

namespace kavrin::platform {

namespace {

constexpr size_t kBufferSize = 64 * 1024;
// Most formatted lines fit here; longer ones go through the heap.
constexpr size_t kPrintfStackSize = 2048;

bool writeAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Hands the file form of text to emit(ptr, size) in runs: each LF as CR LF
// and, with utf8, each high byte as the UTF-8 form of its Windows-1252
// character.  Plain text needs one memchr per line.
template <class Emit>
void toFileForm(const char *data, size_t size, bool utf8, Emit &&emit) {
    const char *p = data;
    const char *const end = data + size;
    if (!utf8) {
        while (p < end) {
            const auto *lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (lf == nullptr) {
                emit(p, static_cast<size_t>(end - p));
                return;
            }
            emit(p, static_cast<size_t>(lf - p));
            emit("\r\n", 2);
            p = lf + 1;
        }
        return;
    }
    while (p < end) {
        const char *q = p;
        while (q < end && static_cast<unsigned char>(*q) < 0x80 && *q != '\n') ++q;
        emit(p, static_cast<size_t>(q - p));
        if (q == end) return;
        if (*q == '\n') {
            emit("\r\n", 2);
        } else {
            char utf8Bytes[3];
            emit(utf8Bytes, cp1252ToUtf8(static_cast<uint8_t>(*q), utf8Bytes));
        }
        p = q + 1;
    }
}

uint64_t fileSize(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

TextFileWriter::TextFileWriter() = default;

TextFileWriter::~TextFileWriter() { close(); }

bool TextFileWriter::open(const std::string &path, Mode mode) {
    if (fd_ >= 0) close();
    failed_ = false;
    error_ = 0;
    used_ = 0;
    initialSize_ = 0;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::Append ? O_APPEND : O_TRUNC);
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    if (buffer_.size() != kBufferSize) buffer_.resize(kBufferSize);
    if (mode == Mode::Append) initialSize_ = fileSize(fd_);
    return true;
}

bool TextFileWriter::isOpen() const { return fd_ >= 0; }

uint64_t TextFileWriter::initialSize() const { return initialSize_; }

void TextFileWriter::setUtf8FromCp1252(bool on) { utf8_ = on; }

void TextFileWriter::appendRaw(const char *data, size_t size) {
    if (size <= buffer_.size() - used_) {
        std::memcpy(buffer_.data() + used_, data, size);
        used_ += size;
        return;
    }
    flushBuffer();
    if (size >= buffer_.size()) {
        if (!writeAll(fd_, data, size)) fail(errno);
        return;
    }
    std::memcpy(buffer_.data(), data, size);
    used_ = size;
}

void TextFileWriter::write(const char *data, size_t size) {
    if (fd_ < 0) {
        fail(EBADF);
        return;
    }
    toFileForm(data, size, utf8_, [this](const char *p, size_t n) { appendRaw(p, n); });
}

void TextFileWriter::put(char c) {
    if (fd_ >= 0 && c != '\n' && !(utf8_ && static_cast<unsigned char>(c) >= 0x80) && used_ < buffer_.size()) {
        buffer_[used_++] = c;
        return;
    }
    write(&c, 1);
}

void TextFileWriter::printf(const char *format, ...) {
    char local[kPrintfStackSize];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    if (n < 0) {
        fail(errno);
    } else if (static_cast<size_t>(n) < sizeof local) {
        write(local, static_cast<size_t>(n));
    } else {
        std::string heap(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(heap.data(), heap.size(), format, again);
        write(heap.data(), static_cast<size_t>(n));
    }
    va_end(again);
}

void TextFileWriter::fail(int error) {
    if (!failed_) error_ = error;
    failed_ = true;
}

void TextFileWriter::flushBuffer() {
    if (used_ > 0 && fd_ >= 0 && !writeAll(fd_, buffer_.data(), used_)) fail(errno);
    used_ = 0;
}

uint64_t TextFileWriter::flushAndSize() {
    if (fd_ < 0) return 0;
    flushBuffer();
    return fileSize(fd_);
}

bool TextFileWriter::close() {
    if (fd_ < 0) return !failed_;
    flushBuffer();
    if (::close(fd_) != 0) fail(errno);
    fd_ = -1;
    return !failed_;
}

std::optional<TextLines> readTextFile(const std::string &path, int *error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    // One spare byte, so that a file read whole is seen to end by a read of 0.
    std::string data(static_cast<size_t>(fileSize(fd)) + 1, '\0');
    size_t used = 0;
    for (;;) {
        if (used == data.size()) data.resize(data.size() * 2);
        const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = errno;
            ::close(fd);
            return std::nullopt;
        }
        used += static_cast<size_t>(n);
    }
    data.resize(used);
    ::close(fd);

    TextLines result;
    size_t pos = 0;
    while (pos < data.size()) {
        const size_t lf = data.find('\n', pos);
        if (lf == std::string::npos) {
            result.lines.emplace_back(data, pos);
            result.lastLineComplete = false;
            break;
        }
        const size_t end = (lf > pos && data[lf - 1] == '\r') ? lf - 1 : lf;
        result.lines.emplace_back(data, pos, end - pos);
        pos = lf + 1;
    }
    return result;
}

namespace {

// A new file beside the target, created exclusively so that nothing already
// there is ever written through.
int createTemporary(const std::string &dir, std::string &tmpPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmpPath = joinPath(dir, ".kavrin-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp");
        const int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

namespace {

// Links followed before a chain counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;

// Where path finally points: every symbolic link on the last component
// followed (a relative one from its own directory); the target need not exist.
int followLinks(const std::string &path, std::string &target) {
    target = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        if (links == kMaxLinks) return ELOOP;
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        link.resize(static_cast<size_t>(n));
        target = !link.empty() && link.front() == '/' ? link : std::string(directoryPart(target)) + link;
    }
}

bool syncAndClose(int fd) {
    // A device that cannot be synced (EINVAL) has nothing to sync.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    return (::close(fd) == 0) && synced;
}

// Over a regular file's old bytes, then cut to the new length: blocks already
// held are reused, so only growth needs room.  Anything else (a device such
// as /dev/null) is just written to.
int writeInPlace(int fd, const std::string &body) {
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool ok = (!regular || ::lseek(fd, 0, SEEK_SET) == 0) && writeAll(fd, body.data(), body.size()) &&
                    (!regular || ::ftruncate(fd, static_cast<off_t>(body.size())) == 0);
    const int error = ok ? 0 : errno;
    if (!syncAndClose(fd) && ok) return errno;
    return error;
}

}  // namespace

int replaceTextFile(const std::string &path, std::string_view text) {
    std::string target;
    if (const int error = followLinks(path, target)) return error;
    if (namePart(target).empty()) return EISDIR;
    std::string body;
    body.reserve(text.size() + text.size() / 16 + 2);
    toFileForm(text.data(), text.size(), false, [&body](const char *p, size_t n) { body.append(p, n); });

    // An existing file is only replaced if it could be written as it stands.
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    int existing = -1;
    if (exists) {
        existing = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (existing < 0) return errno;
    }

    const std::string dir(directoryPart(target));
    std::string tmpPath;
    const int fd = exists && !S_ISREG(old.st_mode) ? -1 : createTemporary(dir, tmpPath);
    if (fd < 0) {
        if (existing >= 0) return writeInPlace(existing, body);
        const int created = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        return created < 0 ? errno : writeInPlace(created, body);
    }
    if (existing >= 0) ::close(existing);
    // A replaced file keeps its mode.
    if (exists) ::fchmod(fd, old.st_mode & 07777);

    int error = writeAll(fd, body.data(), body.size()) ? 0 : errno;
    if (!syncAndClose(fd) && error == 0) error = errno;
    if (error == 0 && ::rename(tmpPath.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(tmpPath.c_str());
        return error;
    }
    // Make the rename itself durable.
    const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return 0;
}

}  // namespace kavrin::platform
