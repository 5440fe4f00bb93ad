/*
 * Writes the tool's messages and progress to standard error, and dry-run plans to standard output.
 * The progress line is redrawn in place and ends without a newline, so a message has to erase it
 * first; shown_ remembers whether one is on the screen. Whether progress and the closing summary
 * appear is settled once, at construction.
 */
#include "cli/console.h"

#include <unistd.h>

#include <cstdio>

#include "cli/text.h"
#include "platform/path.h"

namespace kavrin::cli {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kShowAfter = std::chrono::milliseconds(700);   // short runs stay quiet
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

}  // namespace

std::string absolutePath(std::string_view path) {
    if (path.empty()) return platform::absoluteDirectory(path);
    const std::string_view dir = platform::directoryPart(path);
    const std::string_view name = platform::namePart(path);
    // A path that ends in a slash has no name part, so all of it is taken as a directory.
    if (name.empty()) return platform::absoluteDirectory(path);
    return platform::joinPath(platform::absoluteDirectory(dir.empty() ? "." : dir), name);
}

Console::Console(bool quiet)
    : enabled_(!quiet && isatty(STDERR_FILENO) == 1), start_(Clock::now()), lastDraw_(start_) {}

void Console::clearLine() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    shown_ = false;
}

void Console::fileError(std::string_view path, std::string_view text) {
    message(pathText(absolutePath(path)) + ": " + std::string(text));
}

void Console::message(std::string_view text) {
    clearLine();
    std::string line = "kavrin: " + terminalSafe(text) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void Console::progress(size_t done, size_t total) {
    if (!enabled_) return;
    const auto now = Clock::now();
    // The redraw limit holds only while a line is showing: once a message has erased it, the next
    // call draws again at once.
    if (now - start_ < kShowAfter || (shown_ && now - lastDraw_ < kRedrawEvery)) return;
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    std::fprintf(stderr, "\r\033[Kkavrin: %zu of %zu files, %.0f files/s", done, total, rate);
    std::fflush(stderr);
    shown_ = true;
}

void Console::summary(std::string_view text) {
    if (enabled_) message(text);
}

void Console::plan(std::string_view text) {
    const std::string line = terminalSafe(text) + "\n";
    std::fputs(line.c_str(), stdout);
}

void Console::finish() {
    clearLine();
    std::fflush(stderr);
}

}  // namespace kavrin::cli
