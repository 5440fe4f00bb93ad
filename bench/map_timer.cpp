// map_timer [--size] -- PROGRAM ARGS...
// Starts the program on the X display of $DISPLAY and waits, as a client of
// that server, until the program maps its first top-level window (a child of
// the root window: there is no window manager on the benchmark's server).
// Prints "<seconds from exec to map>" and, with --size, the window's
// "<width>x<height>" after it; then kills the program.  Exit status 0 when a
// window was mapped within 30 seconds, 1 otherwise.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    bool size = false;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--size") == 0) {
            size = true;
        } else {
            std::fprintf(stderr, "usage: %s [--size] -- PROGRAM ARGS...\n", argv[0]);
            return 2;
        }
    }
    if (i + 1 >= argc) {
        std::fprintf(stderr, "map_timer: no program\n");
        return 2;
    }
    char **program = argv + i + 1;

    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        const char *name = std::getenv("DISPLAY");
        std::fprintf(stderr, "map_timer: cannot open the display '%s'\n", name ? name : "");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("map_timer: fork");
        return 1;
    }
    if (pid == 0) {
        execvp(program[0], program);
        std::fprintf(stderr, "map_timer: cannot run %s: %s\n", program[0], std::strerror(errno));
        _exit(127);
    }

    const int fd = ConnectionNumber(display);
    bool mapped = false;
    Window window = 0;
    double seconds = 0;
    while (!mapped) {
        while (XPending(display) && !mapped) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                window = event.xmap.window;
                mapped = true;
            }
        }
        if (mapped) break;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "map_timer: %s ended before it mapped a window\n", program[0]);
            XCloseDisplay(display);
            return 1;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) break;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval wait{0, 20000};  // also looks at the child every 20 ms
        select(fd + 1, &readable, nullptr, nullptr, &wait);
    }
    int width = 0, height = 0;
    if (mapped && size) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes)) {
            width = attributes.width;
            height = attributes.height;
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    if (!mapped) {
        std::fprintf(stderr, "map_timer: %s mapped no window within 30 s\n", program[0]);
        return 1;
    }
    if (size)
        std::printf("%.6f %dx%d\n", seconds, width, height);
    else
        std::printf("%.6f\n", seconds);
    return 0;
}
