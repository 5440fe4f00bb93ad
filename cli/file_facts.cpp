/*
 * Asks the system about files and folders, and puts what stands in the way of reading one into
 * words. scanFolder walks a directory, has classify judge each name relative to the open
 * directory, and sorts the outcome; classify leaves the wording of a failed stat to statFailure.
 * whyNotReadable gives the same kind of answer for a single path and tries a real open, through
 * openError, as its last test. fixityOf stands apart and takes size and hash from one descriptor.
 */
#include "cli/file_facts.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/path.h"

namespace kavrin::cli {

namespace {

constexpr size_t kReadChunk = 256 * 1024;

struct DirCloser {
    void operator()(DIR *d) const { ::closedir(d); }
};

bool isHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

// The reason for a name whose target stat() refused with error.
std::string statFailure(int dirFd, const char *name, int error) {
    // Looks at the link itself, not its target: a link that is there while stat() says ENOENT has
    // lost its target. A name removed since readdir() fails here too and gets the system's text
    // instead.
    struct stat link {};
    const bool isLink = ::fstatat(dirFd, name, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode);
    if (isLink && error == ENOENT) return "dangling symbolic link";
    if (error == ELOOP) return "symbolic link loop";
    return "unreadable: " + systemReason(error);
}

FolderEntry classify(int dirFd, const char *name) {
    FolderEntry entry{name, FolderEntry::Kind::MessageFile, {}};
    // Tested before any stat, so a hidden dangling link counts as Skipped, not as Unreadable.
    if (isHiddenName(entry.name)) {
        entry.kind = FolderEntry::Kind::Skipped;
        entry.reason = "hidden file";
        return entry;
    }
    struct stat st {};
    if (::fstatat(dirFd, name, &st, 0) != 0) {
        entry.kind = FolderEntry::Kind::Unreadable;
        entry.reason = statFailure(dirFd, name, errno);
        return entry;
    }
    if (!S_ISREG(st.st_mode)) {
        entry.kind = FolderEntry::Kind::Skipped;
        entry.reason = "not a regular file";
        return entry;
    }
    // AT_EACCESS asks for the effective user, as open() does; without it the real user's rights
    // would be tested.
    if (::faccessat(dirFd, name, R_OK, AT_EACCESS) != 0) {
        entry.kind = FolderEntry::Kind::Unreadable;
        entry.reason = "unreadable: " + systemReason(errno);
    }
    return entry;
}

}  // namespace

std::string systemReason(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text (in buffer or a static string).
    return ::strerror_r(error, buffer, sizeof buffer);
}

FolderScan scanFolder(const std::string &dir) {
    FolderScan scan;
    std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
    if (!d) {
        scan.error = errno;
        return scan;
    }
    for (;;) {
        // readdir() returns null both at the end and on a failure, and only errno tells them
        // apart. It is cleared on every round because classify may have left a value in it.
        errno = 0;
        const dirent *e = ::readdir(d.get());
        if (e == nullptr) {
            // A failure midway keeps the entries read so far, so error can be set while entries is
            // not empty.
            if (errno != 0) scan.error = errno;
            break;
        }
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        scan.entries.push_back(classify(::dirfd(d.get()), e->d_name));
    }
    std::sort(scan.entries.begin(), scan.entries.end(), [](const FolderEntry &a, const FolderEntry &b) {
        return platform::compareDirectoryOrder(a.name, b.name) < 0;
    });
    return scan;
}

bool isRegularFile(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> whyNotReadable(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Saved at once, since the lstat() below may overwrite errno.
        const int error = errno;
        if (error == ENOENT) {
            struct stat link {};
            if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return "dangling symbolic link";
            return "no such file";
        }
        if (error == ELOOP) return "symbolic link loop";
        return "unreadable: " + systemReason(error);
    }
    if (S_ISDIR(st.st_mode)) return "a directory, not a regular file";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    // Comes last, so that a directory or a FIFO found by stat() is answered above without being
    // opened.
    if (const int error = openError(path); error != 0) return "unreadable: " + systemReason(error);
    return std::nullopt;
}

int openError(const std::string &path) {
    // O_NONBLOCK: a file that was regular a moment ago may have been swapped
    // for a FIFO since; the open must still not wait.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

std::optional<Fixity> fixityOf(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Checks the open descriptor, not the path, so the type tested belongs to the very file whose
    // bytes are hashed.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        ::close(fd);
        return std::nullopt;
    }
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kReadChunk]);
    Fixity fixity;
    bool ok = true;
    // Only EINTR is retried. A read error ends the loop, a digest error lets it run on, and either
    // one clears ok, so no partial hash is returned.
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), kReadChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        fixity.size += static_cast<uint64_t>(n);
        if (EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<size_t>(n)) != 1) ok = false;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 becomes "a7", and the 32 bytes of a SHA-256 become 64
        // characters.
        fixity.sha256.push_back(kHex[digest[i] >> 4]);
        fixity.sha256.push_back(kHex[digest[i] & 0x0F]);
    }
    return fixity;
}

}  // namespace kavrin::cli
