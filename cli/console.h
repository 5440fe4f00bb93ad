// Standard error: one-line messages about files, and the progress line of a
// long run (only on a terminal, and never with --quiet).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace kavrin::cli {

class Console {
public:
    explicit Console(bool quiet);

    // "kavrin: <path>: <text>", the path absolute and shown safely.
    void fileError(std::string_view path, std::string_view text);
    // "kavrin: <message>".
    void message(std::string_view text);

    // The progress line: files done of total and the rate.  Drawn once the
    // work has taken a while, redrawn a few times a second.
    void progress(size_t done, size_t total);
    // Whether progress() draws anything (a terminal, and no --quiet): a run
    // need not count its work for a line nobody sees.
    bool showsProgress() const { return enabled_; }
    // Removes the progress line.
    void finish();
    // The closing line of a run ("34 files: 33 converted, ..."), only on a
    // terminal, as the progress line.
    void summary(std::string_view text);
    // One line on standard output: what a dry run would write.
    static void plan(std::string_view text);

private:
    void clearLine();

    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

// The absolute form of a file path (its directory made absolute).
std::string absolutePath(std::string_view path);

}  // namespace kavrin::cli
