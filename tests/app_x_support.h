// The desktop application under a real X server: Xvfb on a display it picks
// itself, the real program on it with the window probe preloaded (it reports
// each window's X id, rectangle and the rectangles of its controls), and the
// X clients that read and act as a window manager and a user would: xprop
// for the properties a window manager reads, xdotool for the pointer, and a
// close request (WM_DELETE_WINDOW) sent the way a window manager sends it.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_program_support.h"

namespace kavrin::testing {

// A child process, ended (SIGTERM, then SIGKILL) and reaped when it goes.
class Child {
public:
    explicit Child(pid_t pid = -1) : pid_(pid) {}
    ~Child() { stop(); }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    pid_t pid() const { return pid_; }
    void stop();

private:
    pid_t pid_;
};

// The first of the X tools these tests need that is not installed (Xvfb,
// xprop, xdotool), or empty.
std::string missingXTool();

// Xvfb on the first free display, 1024 by 768.
class XServer {
public:
    XServer();
    bool running() const { return number_ >= 0; }
    const std::string &display() const { return display_; }  // ":N"

private:
    int number_ = -1;
    std::string display_;
    Child process_;
};

std::string commandOutput(const std::string &command);

// xprop's lines for the named properties of a window.
std::string windowProperties(const XServer &server, unsigned long window, const std::string &names);
// The flags, functions and decorations of _MOTIF_WM_HINTS as xprop shows
// them (empty when the window has none).
std::vector<unsigned long> motifHints(const std::string &xprop);
// Whether functions or decorations of those hints offer bit: with their
// first bit (all) set, the other bits name what is taken away.
inline bool motifOffers(unsigned long field, unsigned long bit) {
    return (field & 0x1) ? (field & bit) == 0 : (field & bit) != 0;
}
// The program's minimum and maximum size of WM_NORMAL_HINTS, if given.
struct SizeHints {
    std::optional<std::pair<int, int>> minimum, maximum;
};
SizeHints sizeHints(const std::string &xprop);
// The atoms of _NET_WM_STATE (empty when there are none).
std::vector<std::string> netWmState(const std::string &xprop);

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect &) const = default;
};

// Moves and sizes a window as a window manager does when the user drags it.
bool placeWindow(const XServer &server, unsigned long window, const Rect &where);

// What a window manager sends when the user closes a window: a
// WM_PROTOCOLS client message with WM_DELETE_WINDOW.
bool sendCloseRequest(const XServer &server, unsigned long window);
// A left click (clicks of them) at x, y of the window, through the X
// server's test extension, as a user's pointer makes it.
bool clickAt(const XServer &server, unsigned long window, int x, int y, int clicks = 1);


// A window as the window probe last reported it.
struct ProbedWindow {
    unsigned long id = 0;
    std::string title;
    Rect geometry;
    std::map<int, Rect> controls;
    // Rows of list controls in view: their rectangles and texts.
    struct Row {
        Rect rect;
        std::string text;
    };
    std::map<int, std::vector<Row>> rows;
    bool shown = false;
};

// The real program on an X server, with the window probe preloaded.
class ProgramOnX {
public:
    ProgramOnX(const XServer &server, const std::string &programPath, const std::string &probePath,
               const std::string &dir);

    // The window of this title once it is shown (and, when given, until
    // ready holds for it), as last reported.
    std::optional<ProbedWindow> waitForWindow(const std::string &title,
                                              const std::function<bool(const ProbedWindow &)> &ready = nullptr,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // True once the window has gone (hidden or destroyed).
    bool waitUntilGone(unsigned long window, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Clicks the middle of a control of a shown window.
    bool clickControl(const ProbedWindow &window, int control);
    // Double-clicks the row of a list control that shows text.
    bool doubleClickRow(const ProbedWindow &window, int control, const std::string &text);

    ProgramRun finish(std::chrono::milliseconds timeout = std::chrono::seconds(30)) { return program_.finish(timeout); }
    const std::string &output() const { return program_.output(); }

private:
    std::map<unsigned long, ProbedWindow> windows() const;
    const XServer &server_;
    RunningProgram program_;
};

// Skips the test, saying why, when the X tools are missing (a server that
// does not start where they are is a failure of the test).
#define KAVRIN_SKIP_WITHOUT_X_TOOLS()                                                                    \
    if (const std::string missing = ::kavrin::testing::missingXTool(); !missing.empty()) {              \
        GTEST_SKIP() << missing << " is not installed: this check needs a real X server (scripts/setup " \
                                   "installs xvfb, x11-utils and xdotool)";                               \
    }                                                                                                     \
    static_assert(true)

}  // namespace kavrin::testing
