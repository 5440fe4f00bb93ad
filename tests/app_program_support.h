// The real wkavrin program in a test: started in a directory of the test's
// choosing, offscreen unless the test says otherwise, with a probe preloaded
// (the message probe prints every message box as "MESSAGE|caption|icon|text"
// and answers it; the window probe reports windows and controls), and ended
// by itself or killed after a minute.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kavrin::testing {

struct ProgramRun {
    bool exited = false;
    int status = -1;
    std::string output;
};

struct ProgramOptions {
    std::vector<std::pair<std::string, std::string>> env;  // set on top of the test's own
    bool asNobody = false;  // run as the user nobody (HOME and XDG_RUNTIME_DIR must suit them)
};

// The program while it runs, its standard output read as it comes.
class RunningProgram {
public:
    // Starts the program at programPath in dir with the probe at probePath
    // preloaded.
    RunningProgram(const std::string &programPath, const std::string &probePath, const std::string &dir,
                   const ProgramOptions &options);
    // A program still running is killed.
    ~RunningProgram();
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;

    // Reads what the program prints until done(output so far) holds, the
    // program closes its output, or timeout passes; done's last answer.
    bool waitFor(const std::function<bool(const std::string &)> &done, std::chrono::milliseconds timeout);
    const std::string &output() const { return output_; }
    // Waits for the end, killing the program when timeout passes first.
    ProgramRun finish(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

// Runs the program at programPath with the probe at probePath preloaded, to
// its end.
ProgramRun runProgram(const std::string &programPath, const std::string &probePath, const std::string &dir,
                      const ProgramOptions &options);

// A variable's value with the old value, if any, after a separator.
std::string joinedEnv(const char *name, const std::string &value, const char *separator);

std::vector<std::string> linesStartingWith(const std::string &output, const std::string &prefix);

}  // namespace kavrin::testing
