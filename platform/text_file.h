// DOS text files: every LF written reaches the file as CR LF; reading drops a
// CR before LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::platform {

// Buffered text-mode output.  Not copyable; closes on destruction.
class TextFileWriter {
public:
    enum class Mode { Truncate, Append };  // both create a missing file

    TextFileWriter();
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter &) = delete;
    TextFileWriter &operator=(const TextFileWriter &) = delete;

    bool open(const std::string &path, Mode mode);
    bool isOpen() const;
    // Size of the file when it was opened (0 for Truncate).
    uint64_t initialSize() const;

    // When set, every byte is written as the UTF-8 form of its Windows-1252
    // character (before the LF translation, which only concerns 0x0A).
    void setUtf8FromCp1252(bool on);

    void write(const char *data, size_t size);
    void write(std::string_view text) { write(text.data(), text.size()); }
    void put(char c);
    void printf(const char *format, ...) __attribute__((format(printf, 2, 3)));

    // Flushes and returns the size of the whole file now.
    uint64_t flushAndSize();
    // Flushes and closes; false when a write failed at any point since open()
    // (also a write while no file was open).
    bool close();
    // The system's error number of the first failure since open() (of
    // open() itself when it failed); 0 when nothing failed.
    int error() const { return error_; }

private:
    void fail(int error);
    void appendRaw(const char *data, size_t size);
    void flushBuffer();
    int fd_ = -1;
    bool utf8_ = false;
    bool failed_ = false;
    int error_ = 0;
    uint64_t initialSize_ = 0;
    std::vector<char> buffer_;
    size_t used_ = 0;
};

// Reads a text file as lines: a CR directly before LF is dropped, the LF ends
// the line.  lastLineComplete tells whether the file ended with a line end.
// When the file cannot be opened or read, error (if given) gets the errno.
struct TextLines {
    std::vector<std::string> lines;
    bool lastLineComplete = true;
};
std::optional<TextLines> readTextFile(const std::string &path, int *error = nullptr);

// Writes a whole text file (LF as CR LF) where path points: a symbolic link is
// followed, so its target is written and the link stays.  An existing file
// must open for writing, as a file written in place would, and keeps its
// mode.  The text goes to a temporary file beside the target, synced and
// renamed over it when complete, so a crash or a full disk cannot leave a
// half-written file; when no temporary file can be made there (a directory
// the user may not write in, holding a file the user may write), the file is
// written in place.  Returns 0, or the errno of what failed: then no
// temporary file is left and the old file is as it was, except after a write
// in place that failed midway.
int replaceTextFile(const std::string &path, std::string_view text);

}  // namespace kavrin::platform
