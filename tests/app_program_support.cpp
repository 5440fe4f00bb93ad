/*
 * Runs a program as a child process in a given directory with a probe library preloaded, and
 * collects its output through a pipe. The constructor forks and prepares the child, waitFor()
 * appends to output_ as text arrives, and finish() reads to the end and reaps the child. pid_ and
 * out_ are -1 when there is no child to reap or no pipe to close, which is what the destructor
 * goes by.
 */
#include "app_program_support.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "child_process.h"

namespace kavrin::testing {

// With value "a", separator ":" and old value "b" the result is "a:b"; an unset or empty variable
// gives just "a", with no separator left dangling.
std::string joinedEnv(const char *name, const std::string &value, const char *separator) {
    const char *old = std::getenv(name);
    return old && *old ? value + separator + old : value;
}

RunningProgram::RunningProgram(const std::string &programPath, const std::string &probePath, const std::string &dir,
                               const ProgramOptions &options) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        // The user changes before the directory does, so dir must be open to nobody as well. Exit
        // codes 125, 126 and 127 tell a failed user change, chdir and exec apart.
        if (options.asNobody && !becomeNobody()) ::_exit(125);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("LD_PRELOAD", probePath.c_str(), 1);
        // The probe comes first in the preload list; Qt (and the D-Bus library
        // the X11 platform loads) keep memory until exit.  Ours come last, so
        // that they win over the test's own.
        const char *asan = std::getenv("ASAN_OPTIONS");
        const std::string ours = "verify_asan_link_order=0:detect_leaks=0";
        ::setenv("ASAN_OPTIONS", (asan && *asan ? std::string(asan) + ":" + ours : ours).c_str(), 1);
        // Set last and with overwriting, so a test can replace the values above, such as the
        // offscreen platform.
        for (const auto &[name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
        ::execl(programPath.c_str(), programPath.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid_ < 0) {
        ::close(out[0]);
        return;
    }
    out_ = out[0];
}

RunningProgram::~RunningProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

bool RunningProgram::waitFor(const std::function<bool(const std::string &)> &done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (!done(output_)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (out_ < 0 || left.count() <= 0) return false;
        pollfd fd{out_, POLLIN, 0};
        // A timeout or an interrupted call goes back to the deadline check. A closed pipe also
        // wakes poll(), and read() then returns 0.
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(out_);
            // Must change before done is asked again, because finish() waits for exactly this.
            out_ = -1;
            return done(output_);
        }
        output_.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

ProgramRun RunningProgram::finish(std::chrono::milliseconds timeout) {
    ProgramRun run;
    if (pid_ <= 0) return run;
    // Read to the end of the output: the program has closed it when it ends.
    if (!waitFor([this](const std::string &) { return out_ < 0; }, timeout)) ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The system may reuse a reaped pid, so the destructor must not signal it.
    pid_ = -1;
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    run.output = output_;
    return run;
}

ProgramRun runProgram(const std::string &programPath, const std::string &probePath, const std::string &dir,
                      const ProgramOptions &options) {
    RunningProgram program(programPath, probePath, dir, options);
    return program.finish(std::chrono::seconds(60));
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
