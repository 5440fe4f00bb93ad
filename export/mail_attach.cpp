/*
 * Lists a directory once and then finds files in it by stored DOS path. The constructor keeps the
 * directory open and indexes its entries by folded name; find reduces a path to its last
 * component, picks an entry, checks what it is and opens it relative to that descriptor, and
 * readOpened reads it whole. Failures come back as a status, not as exceptions of their own. find
 * changes no member, which is what lets several threads share one object.
 */
#include "export/mail_attach.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/cp1252.h"
#include "platform/path.h"

namespace kavrin::rescue {

namespace {

constexpr std::string_view kComponentEnds = "\\/:";

// The index and the lookup must both fold names with this function, or entries would be missed.
std::string folded(std::string_view name) {
    std::string out(name);
    for (char &c : out) c = platform::foldAscii(c);
    return out;
}

bool hasHighBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The real path of path; empty when it cannot be resolved.
std::string realPath(const std::string &path) {
    // With a null buffer realpath allocates the result, which free must release. On failure find
    // reads errno afterwards, so nothing that may change it belongs on that path.
    char *real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string out(real);
    std::free(real);
    return out;
}

// Reads a whole regular file from fd (which it closes).
AttachmentLookup readOpened(int fd, AttachmentLookup found) {
    // Type and size are taken from the open descriptor, because the entry may have been replaced
    // since find looked at it by name.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        found.status = AttachmentLookup::Status::Unreadable;
        // Saved before close, which may change errno.
        found.error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        found.status = AttachmentLookup::Status::NotAFile;
    } else if (static_cast<uint64_t>(st.st_size) > kLargestAttachment) {
        found.status = AttachmentLookup::Status::TooLarge;
    } else {
        // The buffer is fixed at the size just checked, so a file that grows meanwhile is read
        // only up to that size and the limit still holds.
        found.bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < found.bytes.size()) {
            const ssize_t n = ::read(fd, found.bytes.data() + done, found.bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                found.status = AttachmentLookup::Status::Unreadable;
                found.error = errno;
                // Partial content is dropped: only Found comes with bytes.
                found.bytes.clear();
                ::close(fd);
                return found;
            }
            if (n == 0) break;  // it shrank meanwhile: what is there
            done += static_cast<size_t>(n);
        }
        found.bytes.resize(done);
        found.status = AttachmentLookup::Status::Found;
    }
    ::close(fd);
    return found;
}

}  // namespace

AttachmentDirectory::AttachmentDirectory(std::string dir) : dir_(std::move(dir)) {
    fd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    real_ = realPath(dir_);
    // fdopendir takes over its descriptor and closedir closes it, so the listing works on a
    // duplicate and fd_ stays open for openat.
    const int listFd = ::dup(fd_);
    DIR *d = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (d == nullptr) {
        // fd_ may be open while error_ is set, which is why find tests both.
        error_ = errno;
        if (listFd >= 0) ::close(listFd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(d);
    // Sorting before indexing puts each list of byFoldedName_ in directory order, so its front is
    // the entry find should prefer.
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return platform::compareDirectoryOrder(a, b) < 0; });
    for (const std::string &name : names) {
        // The key may be folded or converted, but the value is the name's bytes as on disk, which
        // the system calls need.
        byFoldedName_[folded(name)].push_back(name);
        // A name copied from a DOS disk may be Windows-1252 bytes; the item's
        // path is UTF-8.
        if (hasHighBytes(name)) byFoldedName_[folded(platform::cp1252ToUtf8(name))].push_back(name);
    }
}

AttachmentDirectory::~AttachmentDirectory() {
    if (fd_ >= 0) ::close(fd_);
}

std::string AttachmentDirectory::lastComponent(std::string_view storedPath) {
    // A path that ends in a separator, such as "C:\PIC\", gives an empty name, which find reports
    // as NoName.
    const size_t end = storedPath.find_last_of(kComponentEnds);
    std::string_view name = end == std::string_view::npos ? storedPath : storedPath.substr(end + 1);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return std::string(name);
}

AttachmentLookup AttachmentDirectory::find(std::string_view storedPath) const {
    AttachmentLookup found;
    found.wanted = lastComponent(storedPath);
    // A NUL inside the name would cut it short at c_str() and name another file.
    if (found.wanted.empty() || found.wanted == "." || found.wanted == ".." ||
        found.wanted.find('\0') != std::string::npos) {
        found.status = AttachmentLookup::Status::NoName;
        return found;
    }
    if (fd_ < 0 || error_ != 0) return found;
    const auto entries = byFoldedName_.find(folded(found.wanted));
    if (entries == byFoldedName_.end()) return found;
    const std::vector<std::string> &names = entries->second;
    const auto exact = std::find(names.begin(), names.end(), found.wanted);
    // A key exists only once a name was pushed under it, so front() is valid.
    found.diskName = exact != names.end() ? *exact : names.front();

    struct stat st {};
    // The entry itself is examined, not what it points to, so that a link is seen as one.
    if (::fstatat(fd_, found.diskName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        found.status = AttachmentLookup::Status::Unreadable;
        found.error = errno;
        return found;
    }
    if (S_ISLNK(st.st_mode)) {
        // A link may lead to another file of the directory, never beyond it.
        const std::string target = realPath(platform::joinPath(dir_, found.diskName));
        if (target.empty()) {
            found.status = AttachmentLookup::Status::Unreadable;
            found.error = errno;
            return found;
        }
        // The target must lie directly in the directory: for real_ "/a/b", "/a/b/x.gif" passes and
        // "/a/b/c/x.gif" does not. The comparison needs directoryPart to keep the closing slash.
        // If real_ could not be resolved, no link is accepted.
        if (real_.empty() || platform::directoryPart(target) != real_ + (real_ == "/" ? "" : "/")) {
            found.status = AttachmentLookup::Status::LeadsOutside;
            return found;
        }
        // The resolved file is opened by its last name under fd_. O_NOFOLLOW refuses it with ELOOP
        // if it has become a link since, and O_NONBLOCK keeps a FIFO without a writer from
        // blocking the open.
        const int fd = ::openat(fd_, std::string(platform::namePart(target)).c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            found.status = errno == ELOOP ? AttachmentLookup::Status::LeadsOutside : AttachmentLookup::Status::Unreadable;
            found.error = errno;
            return found;
        }
        return readOpened(fd, std::move(found));
    }
    if (!S_ISREG(st.st_mode)) {
        found.status = AttachmentLookup::Status::NotAFile;
        return found;
    }
    // The same flags cover an entry swapped for a link or a FIFO after the check above.
    const int fd = ::openat(fd_, found.diskName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        found.status = AttachmentLookup::Status::Unreadable;
        found.error = errno;
        return found;
    }
    return readOpened(fd, std::move(found));
}

}  // namespace kavrin::rescue
