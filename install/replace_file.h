// A file that replaces another only once it is complete: written beside the
// target under a temporary name, then renamed over it.  Until commit() the
// target stays as it was, and a replacement that is dropped leaves nothing.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace kvinstall {

class ReplacementFile {
public:
    // Creates the temporary file; check error() before writing.
    explicit ReplacementFile(std::string target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    int fd() const { return fd_; }
    // errno of the step that failed (creating, writing, committing), or 0.
    int error() const { return error_; }
    const std::string &target() const { return target_; }

    // Writes all of bytes; false with error() set when it cannot.
    bool write(std::string_view bytes);
    // Gives the file exactly mode, flushes it to the disk and renames it over
    // the target.  False with error() set when one of them fails; then the
    // temporary file is gone and the target untouched.
    bool commit(mode_t mode);

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int error_ = 0;
};

// A whole file written through a ReplacementFile; 0 or the errno.
int replaceFileContents(const std::string &target, std::string_view bytes, mode_t mode);

}  // namespace kvinstall
