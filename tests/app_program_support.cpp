#include "app_program_support.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "child_process.h"

namespace kavrin::testing {

std::string joinedEnv(const char *name, const std::string &value, const char *separator) {
    const char *old = std::getenv(name);
    return old && *old ? value + separator + old : value;
}

ProgramRun runProgram(const std::string &programPath, const std::string &probePath, const std::string &dir,
                      const ProgramOptions &options) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        if (options.asNobody && !becomeNobody()) ::_exit(125);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("LD_PRELOAD", probePath.c_str(), 1);
        // The probe comes first in the preload list; Qt keeps memory until exit.
        ::setenv("ASAN_OPTIONS", joinedEnv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", ":").c_str(), 1);
        for (const auto &[name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
        ::execl(programPath.c_str(), programPath.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    for (;;) {
        pollfd fd{out[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        run.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> linesStartingWith(const std::string &output, const std::string &prefix) {
    std::vector<std::string> found;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

}  // namespace kavrin::testing
