// The files an e-mail sent, found again in a directory the user names: the
// item's DOS path is reduced to its last component and looked up in that
// directory alone, without regard to case.  Nothing is read through "..",
// from a subdirectory, or through a symbolic link that leads out of it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::rescue {

// The largest file attached: an e-mail of the 1990s carried far less, and
// every job holds its message in memory.
inline constexpr uint64_t kLargestAttachment = uint64_t{64} << 20;

struct AttachmentLookup {
    enum class Status {
        Found,
        NoName,        // the item names no file (an empty path, ".", "..")
        NotFound,      // no entry of that name, in any case
        NotAFile,      // a directory, a device, a FIFO ...
        LeadsOutside,  // a symbolic link to somewhere outside the directory
        TooLarge,      // above kLargestAttachment
        Unreadable     // it cannot be opened or read (error says why)
    };
    Status status = Status::NotFound;
    int error = 0;         // errno for Unreadable
    std::string wanted;    // the last component of the item's path
    std::string diskName;  // the entry's name on disk, once one matched
    std::string bytes;     // with Found
};

// A directory listed once; lookups may run on several threads at once.
class AttachmentDirectory {
public:
    // Opens and lists dir.  error() is the errno when that failed; every
    // lookup then finds nothing.
    explicit AttachmentDirectory(std::string dir);
    ~AttachmentDirectory();
    AttachmentDirectory(const AttachmentDirectory &) = delete;
    AttachmentDirectory &operator=(const AttachmentDirectory &) = delete;

    int error() const { return error_; }
    const std::string &path() const { return dir_; }

    // The file for a path as an e-mail stores it ("C:\PIC\A.GIF"; '/' and
    // ':' also end a component).  An entry of exactly that name wins over
    // one that differs in case; among those, the first in directory order.
    AttachmentLookup find(std::string_view storedPath) const;

    // The last component of a stored path, without blanks around it.
    static std::string lastComponent(std::string_view storedPath);

private:
    std::string dir_;
    std::string real_;  // dir_ with its links resolved
    int fd_ = -1;
    int error_ = 0;
    std::map<std::string, std::vector<std::string>> byFoldedName_;
};

}  // namespace kavrin::rescue
