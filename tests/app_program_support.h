// The real wkavrin program in a test: started in a directory of the test's
// choosing, offscreen, with the message probe preloaded (it prints every
// message box as "MESSAGE|caption|icon|text" and answers it), and ended by
// itself or killed after a minute.
#pragma once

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

// Runs the program at programPath with the probe at probePath preloaded.
ProgramRun runProgram(const std::string &programPath, const std::string &probePath, const std::string &dir,
                      const ProgramOptions &options);

// A variable's value with the old value, if any, after a separator.
std::string joinedEnv(const char *name, const std::string &value, const char *separator);

std::vector<std::string> linesStartingWith(const std::string &output, const std::string &prefix);

}  // namespace kavrin::testing
