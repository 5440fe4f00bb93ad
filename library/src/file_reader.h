// Binary input: a buffered file and a bounds-checked cursor over it.  No
// converter touches raw file bytes; every record is read field by field
// through Reader, whose failure flag is sticky: after the first short read
// every later read fails too and the position stays where the failure was, so
// a record is read whole and checked once at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kavrin {

struct PString;
struct CimDate;

// A file opened for binary reading through one buffer.  Seeking forward is
// relative as stdio does it: a seek past the end of the file succeeds, and it
// is the next read that comes up short.
class InputFile {
public:
    static constexpr size_t kBufferSize = 64 * 1024;
    // The first read of a header-only reader: the headers of nearly every file
    // (a long list of recipients takes a second read), and no more, since
    // every byte read is copied.
    static constexpr size_t kHeaderFillSize = 1024;

    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // firstFill: how much the first read takes; callers that read only the
    // headers (the message list) ask for kHeaderFillSize.
    bool open(const std::string &path, size_t firstFill = kBufferSize);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Reads up to size bytes; fewer only at the end of the file or on a read
    // error (then readError() tells).  Inline where the buffer holds them
    // all: a header is read a field of a few bytes at a time.
    size_t read(void *dest, size_t size) {
        const uint64_t offset = position_ - bufferStart_;
        const bool buffered = position_ >= bufferStart_ && offset <= bufferFill_ && size <= bufferFill_ - offset;
        if (fd_ >= 0 && size > 0 && buffered) {
            std::memcpy(dest, buffer_ + offset, size);
            position_ += size;
            return size;
        }
        return readFromFile(dest, size);
    }
    bool readError() const { return readError_; }

    uint64_t position() const { return position_; }
    // Relative seek; fails only when the target would lie before the start.
    bool seekRelative(int64_t delta);
    bool seekTo(uint64_t offset);

    // What the file lacked of what it declares.  The record layer tells of a
    // declared extent that came up short (start, its declared length, the
    // bytes that were there) and of a record that was looked for where the
    // file may end and found nothing.  Bytes beyond the end that an earlier
    // seek passed over count too; each missing byte counts once, however
    // often it is read.  Reading itself never depends on this.
    void noteShort(uint64_t start, uint64_t declared, uint64_t got);
    void noteEnd(uint64_t start);
    // A record's field came up short: the file ends inside a record, and
    // what would have followed it is not counted.
    void noteCutRecord() { cutRecord_ = true; }
    // A text that takes the rest of the file filled the body buffer with
    // the file going on: the buffer cut it.
    void noteTextCut() { textCut_ = true; }
    bool complete() const { return !cut_ && missing_ == 0; }
    uint64_t missingBytes() const { return missing_; }
    bool endsInsideRecord() const { return cutRecord_; }
    bool textCut() const { return textCut_; }
    // Whether the file holds bytes beyond the position (its size is looked
    // up once, unless a read has already met its end).
    bool moreFollows() { return endOfFile(position_) > position_; }

private:
    size_t readFromFile(void *dest, size_t size);
    bool fill();
    uint64_t endOfFile(uint64_t atLeast);
    void countMissing(uint64_t end, uint64_t upTo);
    bool cut_ = false;
    bool cutRecord_ = false;
    bool textCut_ = false;
    uint64_t missing_ = 0;
    uint64_t accountedEnd_ = 0;  // missing bytes below this offset are counted
    int64_t size_ = -1;          // the file's size, once a short read needed it
    int fd_ = -1;
    bool readError_ = false;
    uint64_t position_ = 0;     // logical position of the next byte read
    uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
    size_t bufferFill_ = 0;     // valid bytes in buffer_
    size_t firstFill_ = kBufferSize;
    unsigned char *buffer_ = nullptr;
    size_t bufferCapacity_ = 0;
};

// Field-by-field cursor with a sticky failure flag.
class Reader {
public:
    explicit Reader(InputFile &file) : file_(file) {}

    bool ok() const { return ok_; }
    uint64_t position() const { return file_.position(); }

    // Inline, as the reads of a record's fields are many and small.
    bool readBytes(void *dest, size_t size) {
        if (!ok_) return false;
        const uint64_t start = file_.position();
        const size_t got = file_.read(dest, size);
        if (got != size) return shortRead(start, size, got);
        mayEnd_ = false;
        return true;
    }
    bool readByte(uint8_t &value) { return readBytes(&value, 1); }
    bool readWord(uint16_t &value) {
        unsigned char b[2];
        if (!readBytes(b, sizeof b)) return false;
        value = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool readDword(uint32_t &value) {
        unsigned char b[4];
        if (!readBytes(b, sizeof b)) return false;
        value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
        return true;
    }
    // Length byte, then that many bytes; the text is terminated and, when
    // convert is set, turned into code page 437.
    bool readPString(PString &value, bool convert);
    bool readCimDate(CimDate &value);
    // The next read looks for a record that need not be there: finding no
    // byte at all is the end of the records, not a cut record.
    void mayEnd() { mayEnd_ = true; }
    // Moves forward by delta bytes (see InputFile::seekRelative).
    bool skip(uint64_t delta);

    InputFile &file() { return file_; }

private:
    bool fail() { ok_ = false; return false; }
    // A read that came up short: noted with the file, and the failure set.
    [[gnu::cold, gnu::noinline]] bool shortRead(uint64_t start, size_t size, size_t got);
    InputFile &file_;
    bool ok_ = true;
    bool mayEnd_ = false;
};

}  // namespace kavrin
