// Test checks that must run in a process of their own: as another user than
// the root the tests run as (permissions only hold for others), or with a
// limit the test process itself must not get.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace kavrin::testing {

// The user and group "nobody", who owns nothing the tests make.
constexpr uid_t kNobodyUid = 65534;
constexpr gid_t kNobodyGid = 65534;

// Drops the process to nobody; false when that is not possible.
inline bool becomeNobody() {
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobodyGid) == 0 && ::setuid(kNobodyUid) == 0;
}

// Runs check in a forked child and returns what it returns (0..255), or -1
// when the child did not exit by itself.
inline int inChild(const std::function<int()> &check) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(check());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// check in a child that runs as nobody; 255 when the drop fails.
inline int asNobody(const std::function<int()> &check) {
    return inChild([&check] { return becomeNobody() ? check() : 255; });
}

}  // namespace kavrin::testing
