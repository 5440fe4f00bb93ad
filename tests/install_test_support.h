// Helpers of the installer's tests.
#pragma once

#include <sys/types.h>

#include <string>

namespace kavrin::testing {

// A process that keeps a file mapped into its memory, as a running program
// keeps a library, until it is destroyed (then killed).
class MappedFileProcess {
public:
    explicit MappedFileProcess(const std::string &path);
    ~MappedFileProcess();
    MappedFileProcess(const MappedFileProcess &) = delete;
    MappedFileProcess &operator=(const MappedFileProcess &) = delete;
    pid_t pid() const { return pid_; }
    // The file is mapped (the process has said so).
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace kavrin::testing
