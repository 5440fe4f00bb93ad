// The library version check in the real program, bound at load time: wkavrin
// runs with a second libkavrinw.so.1 that reports version 1.3 first on
// LD_LIBRARY_PATH, and with a preloaded probe that reports (and answers) its
// message boxes on standard output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app_test_support.h"

namespace {

using kavrin::testing::readFileBytes;
using kavrin::testing::writeFileBytes;

struct ProgramRun {
    bool exited = false;
    int status = -1;
    std::string output;
};

std::string joinedEnv(const char *name, const std::string &value, const char *separator) {
    const char *old = std::getenv(name);
    return old && *old ? value + separator + old : value;
}

// Runs the program in dir with the probe preloaded and extra variables set;
// kills it after a minute.
ProgramRun runProgram(const std::string &dir, const std::vector<std::pair<std::string, std::string>> &env) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("LD_PRELOAD", KAVRIN_MESSAGE_PROBE, 1);
        // The probe comes first in the preload list; Qt keeps memory until exit.
        ::setenv("ASAN_OPTIONS", joinedEnv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", ":").c_str(), 1);
        for (const auto &[name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        ::execl(KAVRIN_WKAVRIN, KAVRIN_WKAVRIN, static_cast<char *>(nullptr));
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

// A settings file from the last good run, in the form the program writes.
const std::string kLastGoodRun =
    "[Version]=1,20\r\n"
    "[Destination Path]=/data/out,all.txt,txt,1,1,0\r\n"
    "[Parameters]=0,80,1,1,0,0,0,1,1,0,0,0,1,0,1,8\r\n"
    "[Viewer Parameters]=80,1,1,0,0,1,0,1,0,1,8\r\n"
    "[CompuServe File Cabinet]=1,/cim\r\n"
    "[Windows Positions]=40,30,0,0,-32768,0,0,0,-32768,0,0,0,-32768,0,0,0\r\n"
    "[Sort]=0,0,0\r\n"
    "[Viewer Font]=System,-13,100,400,0\r\n"
    "[Source Files]=\r\n"
    "/cim/mail/*.plx\r\n";

class VersionCheck : public ::testing::Test {
protected:
    VersionCheck() {
        writeFileBytes(settingsPath, kLastGoodRun);
        ::stat(settingsPath.c_str(), &before);
    }

    struct stat settingsStat() const {
        struct stat now {};
        ::stat(settingsPath.c_str(), &now);
        return now;
    }

    kavrin::testing::ScratchDirectory dir;
    const std::string settingsPath = dir.file("wkavrin.ini");
    struct stat before {};
};

TEST_F(VersionCheck, LibraryReportingVersion13GetsMessage1020AndTheSettingsFileStaysUntouched) {
    const ProgramRun run = runProgram(dir.path(), {{"LD_LIBRARY_PATH", joinedEnv("LD_LIBRARY_PATH", KAVRIN_LIBRARY_1_3_DIR, ":")}});
    ASSERT_TRUE(run.exited) << "the program must end by itself\n" << run.output;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(linesStartingWith(run.output, "MESSAGE|"),
              std::vector<std::string>{"MESSAGE|WinKavrin 1.20 - Attention !|error|Incorrect KAVRINW.DLL.\\nVersion 1.2 "
                                       "expected\\nVersion 1.3 found!\\n\\nPlease re-install..."})
        << run.output;

    EXPECT_EQ(readFileBytes(settingsPath), kLastGoodRun);
    const struct stat after = settingsStat();
    EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(kavrin::testing::directoryNames(dir.path()), std::vector<std::string>{"wkavrin.ini"})
        << "nothing else written";
}

// The same run with the library the program was built with: it starts, and
// its close writes the settings (a new file with the same bytes), so the
// check above would notice a file that was written.
TEST_F(VersionCheck, LibraryOfTheBuildStartsTheProgramWhichRewritesTheSettings) {
    const ProgramRun run = runProgram(dir.path(), {{"KAVRIN_PROBE_CLOSE_AFTER_MS", "300"}});
    ASSERT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(linesStartingWith(run.output, "MESSAGE|").empty()) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "CLOSE|"), std::vector<std::string>{"CLOSE|Kavrin for Windows 1.20"});
    EXPECT_EQ(readFileBytes(settingsPath), kLastGoodRun);
    EXPECT_NE(settingsStat().st_ino, before.st_ino) << "replaced through a temporary file";
}

}  // namespace
