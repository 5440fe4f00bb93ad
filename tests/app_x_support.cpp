/*
 * Runs a GUI program on a private X display, reads back what it shows and acts on it from outside.
 * ProgramOnX rebuilds its map of windows from the program's printed probe lines whenever a wait
 * checks it, so no window state is kept between calls. Clicks take a snapshot returned by an
 * earlier wait and turn its rectangles into xdotool commands. Window properties arrive as xprop
 * text for the small parsers here, while the close request goes directly through xcb. The XServer
 * must outlive a ProgramOnX built on it, which keeps only a reference.
 */
#include "app_x_support.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <thread>

namespace kavrin::testing {

namespace {

using namespace std::chrono_literals;

bool onPath(const std::string &tool) {
    const char *path = std::getenv("PATH");
    // getenv gives null when PATH is unset, and a stream cannot be built from a null pointer.
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Starts Xvfb on the first free display: its process, and the display's
// number (-1 when it did not start).
pid_t startXvfb(int &display) {
    display = -1;
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // pipe() sets no close-on-exec flag, so the write end stays open in Xvfb under this same
        // number.
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    // The parent's write end is closed by now, so a child that dies ends the read at once. The 20
    // seconds apply to each byte, not to the whole number.
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&wait, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display = std::stoi(number);
    // The pid is returned even when no display number came, so that the caller can still end and
    // reap the process.
    return pid;
}

// The 0 (only_if_exists) makes the server create an unknown atom, so XCB_ATOM_NONE here means that
// the request failed.
xcb_atom_t atom(xcb_connection_t *connection, const char *name) {
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t found = reply->atom;
    std::free(reply);
    return found;
}

Rect parseRect(const std::string &text) {
    Rect r;
    std::sscanf(text.c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height);
    return r;
}

// Empty fields in the middle are kept but a trailing one is dropped: "WINDOW|7|0,0,9,9|" gives
// three fields, not four. Callers therefore check the size before they read the last field.
std::vector<std::string> fields(const std::string &line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '|');) out.push_back(field);
    return out;
}

}  // namespace

void Child::stop() {
    // A failed fork leaves -1 here, and kill(-1) would signal every process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Gives the process about 5 seconds (50 times 100 ms) to end. A waitpid that reaps it ends the
    // loop, and the next one then returns -1 rather than 0, so SIGKILL is skipped.
    for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // Makes a second call do nothing, such as the destructor's after an explicit stop().
    pid_ = -1;
}

std::string missingXTool() {
    for (const char *tool : {"Xvfb", "xprop", "xdotool"}) {
        if (!onPath(tool)) return tool;
    }
    return {};
}

// number_ must stay declared before process_: its -1 initializer would otherwise run after
// startXvfb and overwrite the display number.
XServer::XServer() : process_(startXvfb(number_)) {
    if (number_ >= 0) display_ = ":" + std::to_string(number_);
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

// xprop's error text is merged into the result, so a failed call yields text in which the parsers
// below find no key.
std::string windowProperties(const XServer &server, unsigned long window, const std::string &names) {
    return commandOutput("xprop -display " + server.display() + " -id " + std::to_string(window) + " " + names +
                         " 2>&1");
}

std::vector<unsigned long> motifHints(const std::string &xprop) {
    static const std::string kKey = "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = ";
    std::vector<unsigned long> values;
    const std::string::size_type at = xprop.find(kKey);
    if (at == std::string::npos) return values;
    // Takes the rest of the key's line. "0x3, 0x3e" becomes 3 and 62, as stoul skips the leading
    // blank and accepts the 0x prefix.
    std::istringstream in(xprop.substr(at + kKey.size(), xprop.find('\n', at) - at - kKey.size()));
    for (std::string field; std::getline(in, field, ',');) values.push_back(std::stoul(field, nullptr, 16));
    return values;
}

SizeHints sizeHints(const std::string &xprop) {
    SizeHints hints;
    std::smatch m;
    if (std::regex_search(xprop, m, std::regex("program specified minimum size: (\\d+) by (\\d+)")))
        hints.minimum = std::make_pair(std::stoi(m.str(1)), std::stoi(m.str(2)));
    if (std::regex_search(xprop, m, std::regex("program specified maximum size: (\\d+) by (\\d+)")))
        hints.maximum = std::make_pair(std::stoi(m.str(1)), std::stoi(m.str(2)));
    return hints;
}

std::vector<std::string> netWmState(const std::string &xprop) {
    static const std::string kKey = "_NET_WM_STATE(ATOM) = ";
    std::vector<std::string> atoms;
    const std::string::size_type at = xprop.find(kKey);
    if (at == std::string::npos) return atoms;
    std::istringstream in(xprop.substr(at + kKey.size(), xprop.find('\n', at) - at - kKey.size()));
    for (std::string name; std::getline(in, name, ',');) {
        // After the comma each name starts with a blank, which would defeat an exact comparison.
        name.erase(0, name.find_first_not_of(' '));
        if (!name.empty()) atoms.push_back(name);
    }
    return atoms;
}

bool sendCloseRequest(const XServer &server, unsigned long window) {
    xcb_connection_t *connection = xcb_connect(server.display().c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even on failure, and it still has to be released.
        xcb_disconnect(connection);
        return false;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t sent = xcb_send_event_checked(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                                                          reinterpret_cast<const char *>(&event));
    // Waits for the server's answer, so the event has been handled before the connection closes.
    // Success means that the server accepted it, not that the window closed; waitUntilGone tells
    // that.
    xcb_generic_error_t *error = xcb_request_check(connection, sent);
    const bool ok = error == nullptr && event.type != XCB_ATOM_NONE && event.data.data32[0] != XCB_ATOM_NONE;
    std::free(error);
    xcb_disconnect(connection);
    return ok;
}

bool placeWindow(const XServer &server, unsigned long window, const Rect &where) {
    const std::string id = std::to_string(window);
    const std::string command = "DISPLAY=" + server.display() + " xdotool windowmove --sync " + id + " " +
                                std::to_string(where.x) + " " + std::to_string(where.y) + " windowsize --sync " +
                                id + " " + std::to_string(where.width) + " " + std::to_string(where.height) + " 2>&1";
    return std::system(command.c_str()) == 0;
}

// x and y count from the window's top left corner. Repeated clicks come 80 ms apart, close enough
// to make a double click.
bool clickAt(const XServer &server, unsigned long window, int x, int y, int clicks) {
    // The test extension's events reach the server in order, the move before
    // the click.  (Waiting for the move, --sync, waits for ever where the
    // pointer already is.)
    const std::string command = "DISPLAY=" + server.display() + " xdotool mousemove --window " +
                                std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y) +
                                " click --repeat " + std::to_string(clicks) + " --delay 80 1 2>&1";
    return std::system(command.c_str()) == 0;
}

ProgramOnX::ProgramOnX(const XServer &server, const std::string &programPath, const std::string &probePath,
                       const std::string &dir)
    : server_(server),
      program_(programPath, probePath, dir, {{{"DISPLAY", server.display()}, {"QT_QPA_PLATFORM", "xcb"}}, false}) {}

// Replays the output from its start, later lines overriding earlier ones for the same window id.
std::map<unsigned long, ProbedWindow> ProgramOnX::windows() const {
    std::map<unsigned long, ProbedWindow> found;
    // Whole lines only: the last one may still be on its way.
    const std::string &output = program_.output();
    // Without any newline rfind gives npos, and npos + 1 is 0, so nothing is parsed.
    std::istringstream in(output.substr(0, output.rfind('\n') + 1));
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = fields(line);
        // Skips the program's other output before stoul, which would throw on text that is not a
        // number.
        if (f.size() < 3 || (f[0] != "WINDOW" && f[0] != "CONTROL" && f[0] != "ROW" && f[0] != "GONE")) continue;
        const unsigned long id = std::stoul(f[1]);
        ProbedWindow &w = found[id];
        w.id = id;
        if (f[0] == "WINDOW") {
            w.geometry = parseRect(f[2]);
            w.title = f.size() > 3 ? f[3] : "";
            // A WINDOW line starts a complete new report; without clearing, controls since hidden
            // would remain and rows would pile up.
            w.controls.clear();
            w.rows.clear();
            w.shown = true;
        } else if (f[0] == "CONTROL" && f.size() == 4) {
            w.controls[std::stoi(f[2])] = parseRect(f[3]);
        } else if (f[0] == "ROW" && f.size() >= 5) {
            // A row with empty text has only five fields. The row number in f[3] is not kept; rows
            // stay in printed order.
            w.rows[std::stoi(f[2])].push_back({parseRect(f[4]), f.size() > 5 ? f[5] : ""});
        } else if (f[0] == "GONE") {
            w.shown = false;
        }
    }
    return found;
}

// The WINDOW line precedes its CONTROL lines, so a match on the title alone may come before the
// controls are known; pass ready to wait for those needed. Among several matches the lowest id
// wins, and a timeout gives an empty result.
std::optional<ProbedWindow> ProgramOnX::waitForWindow(const std::string &title,
                                                      const std::function<bool(const ProbedWindow &)> &ready,
                                                      std::chrono::milliseconds timeout) {
    std::optional<ProbedWindow> result;
    program_.waitFor(
        [&](const std::string &) {
            for (const auto &[id, w] : windows()) {
                if (w.shown && w.title == title && (!ready || ready(w))) {
                    result = w;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return result;
}

bool ProgramOnX::waitUntilGone(unsigned long window, std::chrono::milliseconds timeout) {
    return program_.waitFor(
        [&](const std::string &) {
            const auto all = windows();
            const auto at = all.find(window);
            // A window never reported does not count as gone, so waiting for an unknown id runs
            // into the timeout.
            return at != all.end() && !at->second.shown;
        },
        timeout);
}

// Uses the snapshot's rectangle, so take a new snapshot after the window's layout changes. A
// control at x 10 with width 80 is clicked at x 50.
bool ProgramOnX::clickControl(const ProbedWindow &window, int control) {
    const auto at = window.controls.find(control);
    if (at == window.controls.end()) return false;
    const Rect &r = at->second;
    return clickAt(server_, window.id, r.x + r.width / 2, r.y + r.height / 2);
}

// Takes the first row whose text matches exactly. Rows scrolled out of view are not in the
// snapshot and give false without a click.
bool ProgramOnX::doubleClickRow(const ProbedWindow &window, int control, const std::string &text) {
    const auto rows = window.rows.find(control);
    if (rows == window.rows.end()) return false;
    for (const ProbedWindow::Row &row : rows->second) {
        if (row.text != text) continue;
        const Rect &r = row.rect;
        return clickAt(server_, window.id, r.x + r.width / 2, r.y + r.height / 2, 2);
    }
    return false;
}

}  // namespace kavrin::testing
