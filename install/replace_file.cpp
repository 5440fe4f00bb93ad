/*
 * Bytes go into a temporary file with a unique name, and a rename then puts it in the target's
 * place in one step. The constructor creates the file, write() may be called repeatedly, and
 * commit() ends the work. They share error_, and any value but 0 stops the rename.
 */
#include "install/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/path.h"

namespace kvinstall {

ReplacementFile::ReplacementFile(std::string target) : target_(std::move(target)) {
    temporary_ = std::string(kavrin::platform::directoryPart(target_)) + "." +
                 std::string(kavrin::platform::namePart(target_)) + ".XXXXXX";
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        // No file was created, so the destructor must find no name to unlink.
        temporary_.clear();
    }
}

ReplacementFile::~ReplacementFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool ReplacementFile::write(std::string_view bytes) {
    while (!bytes.empty() && fd_ >= 0) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : ENOSPC;
            return false;
        }
        // The system may take only part: if it takes 4 of 10 bytes, the last 6 go round again.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return fd_ >= 0;
}

bool ReplacementFile::commit(mode_t mode) {
    if (fd_ < 0) return false;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    const bool flushed = ::fchmod(fd_, mode) == 0 && ::fsync(fd_) == 0;
    if (!flushed) error_ = errno;
    const int closed = ::close(fd_);
    // Reset even when close fails, so that the destructor does not close the same number again.
    fd_ = -1;
    if (flushed && closed != 0) error_ = errno;
    // This also catches an error left by an earlier write(), so a file cut short is not renamed.
    if (error_) return false;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    temporary_.clear();
    return true;
}

int replaceFileContents(const std::string &target, std::string_view bytes, mode_t mode) {
    ReplacementFile file(target);
    if (file.error() == 0 && file.write(bytes)) file.commit(mode);
    return file.error();
}

}  // namespace kvinstall
