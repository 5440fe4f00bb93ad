/*
 * Serves file bytes from one buffered window and keeps count of declared bytes the file lacks.
 * Seeks only move the logical position; a read copies from the window where it covers that
 * position, and otherwise refills it or, for large remainders, reads straight into the caller's
 * memory. The record cursor builds on these reads: a short one is noted with the file object, the
 * position goes back to its start, and later reads through that cursor fail.
 */
#include "file_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "records.h"

namespace kavrin {

InputFile::~InputFile() {
    close();
    delete[] buffer_;
}

bool InputFile::open(const std::string &path, size_t firstFill) {
    close();
    do {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) return false;
    readError_ = false;
    cut_ = false;
    cutRecord_ = false;
    textCut_ = false;
    missing_ = 0;
    accountedEnd_ = 0;
    size_ = -1;
    // At least 1, since a pread of 0 bytes returns 0 and would look like the end of the file.
    firstFill_ = std::clamp<size_t>(firstFill, 1, kBufferSize);
    position_ = 0;
    bufferStart_ = 0;
    bufferFill_ = 0;
    return true;
}

void InputFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Reads at the file offset `offset` directly (no buffer); returns bytes read.
static size_t readAt(int fd, uint64_t offset, unsigned char *dest, size_t size, bool &error) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(fd, dest + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            error = true;
            break;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

bool InputFile::fill() {
    bufferStart_ = position_;
    // One call: a file comes up short only at its end, which the next fill
    // finds.  Reading on to the end here cost every small file a second call.
    const size_t want = position_ == 0 ? firstFill_ : kBufferSize;
    // The buffer takes what the fills ask for: a probe or a header read
    // never needs the whole of it.
    if (bufferCapacity_ < want) {
        delete[] buffer_;
        buffer_ = nullptr;
        bufferFill_ = 0;
        buffer_ = new unsigned char[want];
        bufferCapacity_ = want;
    }
    ssize_t got;
    do {
        got = ::pread(fd_, buffer_, want, static_cast<off_t>(position_));
    } while (got < 0 && errno == EINTR);
    if (got < 0) readError_ = true;
    // A fill that got nothing leaves size_ alone: after a seek past the end, position_ is not
    // where the file ends.
    bufferFill_ = got > 0 ? static_cast<size_t>(got) : 0;
    // A short fill that got something ends at the end of the file.
    if (got > 0 && bufferFill_ < want) size_ = static_cast<int64_t>(position_ + bufferFill_);
    return bufferFill_ > 0;
}

size_t InputFile::readFromFile(void *dest, size_t size) {
    if (fd_ < 0 || size == 0) return 0;
    auto *out = static_cast<unsigned char *>(dest);
    size_t done = 0;
    while (done < size) {
        if (position_ >= bufferStart_ && position_ < bufferStart_ + bufferFill_) {
            size_t offset = static_cast<size_t>(position_ - bufferStart_);
            size_t take = std::min(size - done, bufferFill_ - offset);
            std::memcpy(out + done, buffer_ + offset, take);
            done += take;
            position_ += take;
            continue;
        }
        // With 1000 bytes buffered, a request for 100000 copies those and reads the other 99000
        // here. readAt has already looped to the end or an error, so the loop stops.
        if (size - done >= kBufferSize) {  // large bodies go straight to the caller
            size_t got = readAt(fd_, position_, out + done, size - done, readError_);
            done += got;
            position_ += got;
            break;
        }
        if (!fill()) break;
    }
    return done;
}

bool InputFile::seekRelative(int64_t delta) {
    if (fd_ < 0) return false;
    if (delta < 0 && static_cast<uint64_t>(-delta) > position_) return false;
    position_ = static_cast<uint64_t>(static_cast<int64_t>(position_) + delta);
    return true;
}

bool InputFile::seekTo(uint64_t offset) {
    if (fd_ < 0) return false;
    position_ = offset;
    return true;
}

// The first answer is kept until the next open; atLeast stands in when fstat fails.
uint64_t InputFile::endOfFile(uint64_t atLeast) {
    if (size_ < 0) {
        struct stat st {};
        size_ = fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : static_cast<int64_t>(atLeast);
    }
    return static_cast<uint64_t>(size_);
}

void InputFile::countMissing(uint64_t end, uint64_t upTo) {
    // Starting at accountedEnd_ keeps overlaps from counting twice: with the end at 100, a extent
    // up to 130 adds 30, and a later one up to 150 adds only 20.
    const uint64_t from = std::max(end, accountedEnd_);
    if (upTo > from) missing_ += upTo - from;
    accountedEnd_ = std::max(accountedEnd_, upTo);
}

void InputFile::noteShort(uint64_t start, uint64_t declared, uint64_t got) {
    if (got >= declared) return;
    cut_ = true;
    // Counts from the file's end, not from start: in a 100-byte file, 10 bytes declared at 120 add
    // 30, the 20 passed over included.
    countMissing(endOfFile(start + got), start + declared);
}

void InputFile::noteEnd(uint64_t start) {
    const uint64_t end = endOfFile(start);
    // A start exactly at the end lacks nothing, so the file still counts as complete.
    if (start > end) countMissing(end, start);
}

// ---- Reader --------------------------------------------------------------------

bool Reader::shortRead(uint64_t start, size_t size, size_t got) {
    // After a read error the shortage says nothing about the file's length, so nothing is noted.
    if (!file_.readError()) {
        if (mayEnd_ && got == 0) {
            file_.noteEnd(start);
        } else {
            file_.noteShort(start, size, got);
            file_.noteCutRecord();
        }
    }
    mayEnd_ = false;
    // A partial read has moved the position on; this puts it back where the failed field begins.
    file_.seekTo(start);
    return fail();
}

bool Reader::readPString(PString &value, bool convert) {
    uint8_t length = 0;
    if (!readByte(length)) return false;
    // The length byte has cleared mayEnd_, so a missing text counts as a cut record. A length of
    // 255 needs 256 bytes in text, for the terminator.
    if (length > 0 && !readBytes(value.text, length)) return false;
    value.stored = length;
    value.text[length] = '\0';
    if (convert) convertToOem(value.text, length);
    return true;
}

bool Reader::readCimDate(CimDate &value) {
    unsigned char b[kCimDateSize];
    // Read whole first, so a short read leaves value untouched; the fields are not range-checked.
    if (!readBytes(b, sizeof b)) return false;
    value.second = b[0];
    value.minute = b[1];
    value.hour = b[2];
    value.day = b[3];
    value.month = b[4];
    value.year = b[5];
    return true;
}

bool Reader::skip(uint64_t delta) {
    if (!ok_) return false;
    if (!file_.seekRelative(static_cast<int64_t>(delta))) return fail();
    return true;
}

}  // namespace kavrin
