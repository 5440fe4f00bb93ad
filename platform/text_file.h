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
struct TextLines {
    std::vector<std::string> lines;
    bool lastLineComplete = true;
};
std::optional<TextLines> readTextFile(const std::string &path);

// Writes a whole text file (LF as CR LF) through a temporary file beside it,
// synced and renamed over it when complete, so a crash cannot leave a
// half-written file.  A replaced file keeps its permissions.  On failure the
// old file stays as it was, no temporary is left, and the result is false.
bool writeTextFileAtomically(const std::string &path, std::string_view text);

}  // namespace kavrin::platform
