/*
 * Finds out, after a run has failed, why its output could not be written, and picks the text to
 * show. outputFailureText() asks in turn whether the output is one of the sources, whether it
 * bears the message file mark, and what the system answers when the path is opened for writing.
 * For the last, one writeError() opens or briefly creates the file, and the other explains a
 * failure that came after a successful open.
 */
#include "app/core/output_check.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "app/core/string_table.h"
#include "platform/dir_search.h"
#include "platform/path.h"

namespace wkavrin {

namespace {

// The head of a CIM message file: "VIS" at 0, "000" at 3, the kind at 9.
constexpr size_t kProbeSize = 10;
constexpr std::string_view kMark = "VIS000";
// Links followed before a chain counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;

int openForCheck(const std::string &path, int flags) {
    int fd;
    do {
        // O_NONBLOCK keeps a FIFO without a peer from blocking the open, and O_NOCTTY keeps a
        // terminal from becoming the controlling one. The mode matters only with O_CREAT.
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The file is open for writing, so what failed was a write.
int writeError(int fd) {
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) == 0 && fs.f_bavail == 0) return ENOSPC;
    struct rlimit limit {};
    struct stat st {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && ::fstat(fd, &st) == 0 &&
        static_cast<rlim_t>(st.st_size) >= limit.rlim_cur) {
        return EFBIG;
    }
    return EIO;
}

int writeError(const std::string &path, int links) {
    int fd = openForCheck(path, O_WRONLY | O_APPEND);
    if (fd >= 0) {
        const int error = writeError(fd);
        ::close(fd);
        return error;
    }
    // ENOENT means that nothing is there or that a link leads nowhere; any other error is already
    // the answer.
    if (errno != ENOENT) return errno;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (links >= kMaxLinks) return ELOOP;
        // Some file systems report a link's size as 0, hence the fallback to PATH_MAX.
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return errno;
        target.resize(static_cast<size_t>(n));
        // A relative target counts from the directory of the link, not from the working directory.
        if (target.empty() || target.front() != '/') target = std::string(kavrin::platform::directoryPart(path)) + target;
        return writeError(target, links + 1);
    }
    // O_EXCL does not follow a link, which is why links are resolved above. It also means that the
    // file removed below was created here.
    fd = openForCheck(path, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) return errno;
    const int error = writeError(fd);
    ::close(fd);
    ::unlink(path.c_str());
    return error;
}

}  // namespace

bool isCimMessageFile(const std::string &path) {
    const int fd = openForCheck(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat st {};
    char head[kProbeSize];
    size_t got = 0;
    // The type is tested before any read, so a FIFO or device loses no data to this check.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        while (got < kProbeSize) {
            const ssize_t n = ::read(fd, head + got, kProbeSize - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    // All ten bytes must be present although six are compared: a file holding just "VIS000" does
    // not count.
    return got == kProbeSize && std::string_view(head, kMark.size()) == kMark;
}

int outputWriteError(const std::string &path) { return writeError(path, 0); }

std::string outputFailureText(const std::string &output, const std::vector<std::string> &specs) {
    // Files are matched by id, not by the spelling of their paths. Without an id for the output,
    // the sources are not searched.
    if (const std::optional<kavrin::platform::FileId> id = kavrin::platform::fileId(output)) {
        for (const std::string &spec : specs) {
            if (kavrin::platform::findFileById(spec, *id)) {
                return std::string(loadString(str::OutputIsSourceSkipped).value_or(""));
            }
        }
    }
    if (isCimMessageFile(output)) return std::string(loadString(str::OutputIsCimFile).value_or(""));
    const std::string reason = std::strerror(outputWriteError(output));
    return formatText(loadString(str::OutputNotCreated).value_or(""), {std::string_view(reason)});
}

}  // namespace wkavrin
