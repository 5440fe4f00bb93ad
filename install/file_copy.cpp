/*
 * Finds a source file and copies it, expanding it when it starts with the SZDD signature.
 * copyExpanded opens both ends, wraps their descriptors in Stream objects and passes them to
 * expandSzdd or copyPlain, which share the same read and write callbacks. A failed system call
 * leaves its errno in the stream concerned, while bad data is reported as a DataProblem. The
 * target is committed only after the copy has passed every check.
 */
#include "install/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mspack.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "install/replace_file.h"
#include "platform/path.h"

namespace kvinstall {

namespace {

namespace fs = kavrin::platform;

// The first bytes of an SZDD file.
constexpr char kSzddMagic[] = {'S', 'Z', 'D', 'D', '\x88', '\xF0', '\x27', '\x33'};

// libmspack reaches files only through an mspack_system; ours hands it the
// two descriptors we opened, passed as the "file names", and keeps the errno
// of the call that failed.  The expander writes a few bytes at a time, so
// output is gathered into large writes.
struct Stream {
    // Borrows the descriptor; closing it is left to the owner in copyExpanded.
    explicit Stream(int descriptor) : fd(descriptor) {}
    mspack_file *asFile() { return reinterpret_cast<mspack_file *>(this); }
    static Stream *of(mspack_file *file) { return reinterpret_cast<Stream *>(file); }
    bool flush();
    int fd;
    int error = 0;
    uint64_t written = 0;  // bytes that have reached the file
    std::string pending;
};

constexpr size_t kWriteSize = 256 * 1024;

// Writes all pending bytes, continuing after partial writes. On failure it sets error and returns
// false.
bool Stream::flush() {
    const char *at = pending.data();
    size_t left = pending.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that accepts nothing without an errno is treated as a full disk; otherwise
            // the loop would never end.
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        at += n;
        left -= static_cast<size_t>(n);
        written += static_cast<uint64_t>(n);
    }
    pending.clear();
    return true;
}

// The name is really a Stream pointer passed by expandSzdd, so nothing is opened and the mode does
// not matter.
mspack_file *streamOpen(mspack_system *, const char *name, int) {
    return reinterpret_cast<Stream *>(const_cast<char *>(name))->asFile();
}

// The library closes its files when done, but the descriptors must stay open for copyExpanded.
void streamClose(mspack_file *) {}

// Returns 0 at the end of the file and -1 on an error, with interrupted reads repeated.
int streamRead(mspack_file *file, void *buffer, int bytes) {
    Stream *s = Stream::of(file);
    for (;;) {
        const ssize_t n = ::read(s->fd, buffer, static_cast<size_t>(bytes));
        if (n >= 0) return static_cast<int>(n);
        if (errno != EINTR) {
            s->error = errno;
            return -1;
        }
    }
}

// Reports the bytes as written although they may still be pending. A write error can therefore
// surface in a later call, and the caller must flush at the end.
int streamWrite(mspack_file *file, void *buffer, int bytes) {
    Stream *s = Stream::of(file);
    s->pending.append(static_cast<const char *>(buffer), static_cast<size_t>(bytes));
    if (s->pending.size() >= kWriteSize && !s->flush()) return -1;
    return bytes;
}

int streamSeek(mspack_file *file, off_t offset, int mode) {
    const int whence = mode == MSPACK_SYS_SEEK_START ? SEEK_SET : mode == MSPACK_SYS_SEEK_CUR ? SEEK_CUR : SEEK_END;
    Stream *s = Stream::of(file);
    if (::lseek(s->fd, offset, whence) >= 0) return 0;
    s->error = errno;
    return -1;
}

off_t streamTell(mspack_file *file) { return ::lseek(Stream::of(file)->fd, 0, SEEK_CUR); }

// Library messages are dropped; failures are read from return codes and last_error().
void streamMessage(mspack_file *, const char *, ...) {}

void *streamAlloc(mspack_system *, size_t bytes) { return std::malloc(bytes); }

void streamFree(void *p) { std::free(p); }

// The library passes the source first, memmove takes the destination first.
void streamCopy(void *src, void *dest, size_t bytes) { std::memmove(dest, src, bytes); }

// The entries must keep the order of the fields in mspack_system, with the closing null pointer.
mspack_system gStreamSystem = {streamOpen, streamClose,  streamRead,  streamWrite, streamSeek, streamTell,
                               streamMessage, streamAlloc, streamFree, streamCopy, nullptr};

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Returns false only for a read error. A short file is no error: with 5 bytes for a buffer of 8,
// it returns true with got at 5.
bool readExactly(int fd, char *buffer, size_t size, size_t &got) {
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return true;
}

void expandSzdd(Stream &in, Stream &out, CopyResult &result) {
    using Decompressor = std::unique_ptr<msszdd_decompressor, void (*)(msszdd_decompressor *)>;
    Decompressor szdd(mspack_create_szdd_decompressor(&gStreamSystem), mspack_destroy_szdd_decompressor);
    if (!szdd) {
        result.error = ENOMEM;
        return;
    }
    msszddd_header *header = szdd->open(szdd.get(), reinterpret_cast<const char *>(&in));
    if (!header) {
        result.error = in.error;
        // No system call failed, so the library's own error tells a file that ends too early from
        // one with a bad header.
        if (!result.error) {
            result.problem = szdd->last_error(szdd.get()) == MSPACK_ERR_READ ? DataProblem::CutShort : DataProblem::Damaged;
        }
        return;
    }
    // Taken now, because close() frees the header.
    const off_t expected = header->length;
    int code = szdd->extract(szdd.get(), header, reinterpret_cast<const char *>(&out));
    szdd->close(szdd.get(), header);
    // Output below the write size is still pending: a file of 100 KiB reaches the disk only here.
    // An earlier error code is kept.
    if (!out.flush() && code == MSPACK_ERR_OK) code = MSPACK_ERR_WRITE;
    // Success from the library is not enough. If the header promises 1000 bytes and 900 were
    // written, the result becomes CutShort below.
    if (code == MSPACK_ERR_OK && static_cast<off_t>(out.written) == expected) return;
    if (in.error || out.error) {
        result.error = out.error ? out.error : in.error;
    } else if (code == MSPACK_ERR_OK || code == MSPACK_ERR_READ) {
        result.problem = DataProblem::CutShort;
    } else {
        result.problem = DataProblem::Damaged;
    }
}

void copyPlain(Stream &in, Stream &out, CopyResult &result) {
    char buffer[64 * 1024];
    for (;;) {
        const int n = streamRead(in.asFile(), buffer, sizeof buffer);
        if (n < 0) {
            result.error = in.error;
            return;
        }
        if (n == 0) return;
        // Flushed after every block, since 64 KiB is below the write size and would otherwise stay
        // pending.
        if (streamWrite(out.asFile(), buffer, n) < 0 || !out.flush()) {
            result.error = out.error;
            return;
        }
    }
}

}  // namespace

std::optional<std::string> findSource(std::string_view name, const std::string &programDirectory) {
    for (const std::string &dir : {std::string("."), programDirectory}) {
        // An empty program directory is skipped.
        if (dir.empty()) continue;
        const std::optional<std::string> found = fs::findEntryFolded(dir, name);
        if (!found) continue;
        const std::string path = dir == "." ? *found : fs::joinPath(dir, *found);
        struct stat st {};
        // A directory of the same name does not count, and the search goes on to the next place.
        if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return path;
    }
    return std::nullopt;
}

CopyResult copyExpanded(const std::string &source, const std::string &target, mode_t mode) {
    CopyResult result;
    Fd in;
    in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in.fd >= 0 && ::fstat(in.fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(in.fd);
        // Keeps the destructor from closing the descriptor a second time.
        in.fd = -1;
        errno = EISDIR;
    }
    if (in.fd < 0) {
        result = {CopyStep::OpenSource, source, errno};
        return result;
    }

    // An existing target must be a file we may write, as when it is opened
    // for writing in place.
    if (::stat(target.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || ::access(target.c_str(), W_OK) != 0)) {
        // When the target is no directory, access() was the last call, so errno is still its
        // reason.
        result = {CopyStep::CreateTarget, target, S_ISDIR(st.st_mode) ? EISDIR : errno};
        return result;
    }
    ReplacementFile out(target);
    if (out.error()) {
        result = {CopyStep::CreateTarget, target, out.error()};
        return result;
    }

    Stream inStream{in.fd};
    Stream outStream{out.fd()};
    char head[sizeof kSzddMagic];
    size_t got = 0;
    // The signature bytes are read again by the copy, so the offset must go back to 0; a source
    // that cannot seek fails here.
    if (!readExactly(in.fd, head, sizeof head, got) || ::lseek(in.fd, 0, SEEK_SET) < 0) {
        result.error = errno;
        // Marks the failure as one of the source, so that the path chosen below names it.
        inStream.error = errno;
    } else if (got == sizeof head && std::memcmp(head, kSzddMagic, sizeof head) == 0) {
        expandSzdd(inStream, outStream, result);
    } else {
        copyPlain(inStream, outStream, result);
    }
    result.bytesWritten = outStream.written;
    // An empty source is a failure too: copyPlain ends without an error but with 0 bytes written.
    if (!result.error && result.problem == DataProblem::None && outStream.written == 0) {
        result.problem = DataProblem::Empty;
    }
    if (result.error || result.problem != DataProblem::None) {
        result.step = CopyStep::Copy;
        const bool readFailed = inStream.error != 0 && result.error == inStream.error;
        result.path = readFailed ? source : target;
        return result;
    }
    // Reached only with a complete copy; every failure has returned before it.
    if (!out.commit(mode)) result = {CopyStep::Copy, target, out.error()};
    return result;
}

}  // namespace kvinstall
