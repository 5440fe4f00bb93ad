/*
 * Remembers the first SIGINT or SIGTERM in one process-wide variable, which the run polls and
 * endByInterrupt raises again.
 */
#include "cli/interrupt.h"

#include <csignal>

namespace kavrin::cli {

namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void noteSignal(int signal) {
    // A later signal changes nothing: after SIGINT then SIGTERM the process still ends by SIGINT.
    if (g_signal == 0) g_signal = signal;
}

}  // namespace

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = noteSignal;
    action.sa_flags = SA_RESTART;  // reads and writes in progress go on
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int interruptSignal() { return g_signal; }

void endByInterrupt() {
    const int signal = g_signal;
    if (signal == 0) return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace kavrin::cli
