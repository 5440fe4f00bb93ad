// The main window as a window manager sees it, under a real X server: Xvfb on
// a display it picks itself, the real program on it, and xprop reading the
// hints a window manager draws the frame by.  The frame has no sizing border
// and no maximize box, so the hints must offer neither.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_test_support.h"

namespace {

using namespace std::chrono_literals;

// A child process, ended (SIGTERM, then SIGKILL) and reaped when it goes.
class Child {
public:
    explicit Child(pid_t pid = -1) : pid_(pid) {}
    ~Child() { stop(); }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    pid_t pid() const { return pid_; }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
        if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_;
};

// Starts Xvfb on the first free display: its process, and the display's
// number (-1 when it did not start).
pid_t startXvfb(int &display) {
    display = -1;
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&wait, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display = std::stoi(number);
    return pid;
}

std::string commandOutput(const std::string &command) {
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string output;
    char buffer[1024];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

std::vector<unsigned long> motifHints(const std::string &xprop) {
    std::vector<unsigned long> fields;
    const std::string::size_type at = xprop.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = ");
    if (at == std::string::npos) return fields;
    std::istringstream in(xprop.substr(at + 35, xprop.find('\n', at) - at - 35));
    for (std::string field; std::getline(in, field, ',');) fields.push_back(std::stoul(field, nullptr, 16));
    return fields;
}

TEST(MainWindowHints, OfferNeitherResizingNorASizingBorderNorMaximizing) {
    int display = -1;
    Child server(startXvfb(display));
    ASSERT_GE(display, 0) << "Xvfb (package xvfb) did not start";
    const std::string displayName = ":" + std::to_string(display);

    kavrin::testing::ScratchDirectory dir;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
        ::setenv("DISPLAY", displayName.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::execl(KAVRIN_WKAVRIN, KAVRIN_WKAVRIN, static_cast<char *>(nullptr));
        ::_exit(127);
    }
    Child program(pid);

    const std::string xprop = "xprop -display " + displayName +
                              " -name 'Kavrin for Windows 1.20' WM_NORMAL_HINTS _MOTIF_WM_HINTS 2>&1";
    std::string hints;
    for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(200ms)) {
        hints = commandOutput(xprop);
        if (hints.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = ") != std::string::npos) break;
    }
    program.stop();
    server.stop();

    // A fixed size: the same minimum and maximum.
    std::smatch minimum, maximum;
    ASSERT_TRUE(std::regex_search(hints, minimum, std::regex("minimum size: (\\d+) by (\\d+)"))) << hints;
    ASSERT_TRUE(std::regex_search(hints, maximum, std::regex("maximum size: (\\d+) by (\\d+)"))) << hints;
    EXPECT_EQ(minimum.str(1) + "x" + minimum.str(2), maximum.str(1) + "x" + maximum.str(2));

    // flags, functions, decorations, as a Motif window manager reads them.
    const std::vector<unsigned long> motif = motifHints(hints);
    ASSERT_GE(motif.size(), 3u) << hints;
    EXPECT_EQ(motif[0] & 0x3, 0x3u) << "functions and decorations are given";
    EXPECT_EQ(motif[1], 0x04u | 0x08u | 0x20u) << "move, minimize and close; no resize, no maximize";
    EXPECT_EQ(motif[2], 0x02u | 0x08u | 0x10u | 0x20u) << "border, title, menu, minimize; no resize handle, no maximize";
}

}  // namespace
