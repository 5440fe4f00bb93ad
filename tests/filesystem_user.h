// Tests run as root, whom no permission stops.  FilesystemUser makes the
// calling thread meet the file system as another user for as long as it
// lives (setfsuid/setfsgid: the thread's file access only, the process keeps
// its identity), so that a directory of mode 0700 is unreadable as it is for
// anyone but its owner.
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

namespace kavrin::testing {

class FilesystemUser {
public:
    static constexpr uid_t kNobody = 65534;

    explicit FilesystemUser(uid_t uid = kNobody) : previousGid_(::setfsgid(uid)), previousUid_(::setfsuid(uid)) {
        active_ = ::setfsuid(uid) == static_cast<int>(uid);
    }
    ~FilesystemUser() {
        ::setfsuid(static_cast<uid_t>(previousUid_));
        ::setfsgid(static_cast<gid_t>(previousGid_));
    }
    FilesystemUser(const FilesystemUser &) = delete;
    FilesystemUser &operator=(const FilesystemUser &) = delete;

    // False where the change is not allowed: the test cannot show its case.
    bool active() const { return active_ && ::geteuid() == 0; }

private:
    int previousGid_;
    int previousUid_;
    bool active_ = false;
};

}  // namespace kavrin::testing
