// The text of the passes that may grow it: wrap, tabs and quotes.  Included
// by the back ends after format_body_blocks.h.
#pragma once

#include "format_body_blocks.h"

namespace kavrin {
namespace {

// The current text is out[0, written) followed by in[read, n).  Until the
// first insertion in and out are the same buffer and written == read, so kept text is not
// moved at all.  At the first insertion the output moves to the scratch
// buffer; without one, the unread rest moves to the end of the buffer and the
// output is written from the front, which the size checks keep behind the
// read position.  Runs are copied a chunk at a time where the chunk that
// spills over past the run stays clear of the unread input and of the buffer
// ends, a block of the back end at a time where there is room for one.
template <class Isa = Baseline>
class GrowingText {
public:
    explicit GrowingText(BodyBuffer &body)
        : body_(body), in_(body.data), out_(body.data), n_(body.length), inLimit_(body.capacity) {}

    // The input; it moves when it grows without a scratch buffer.
    const char *in() const { return in_; }
    size_t inputSize() const { return n_; }
    size_t size() const { return written_ + (n_ - read_); }
    size_t capacity() const { return body_.capacity; }
    // Input positions below it lie in the input's buffer.
    size_t inputLimit() const { return inLimit_; }

    // Keeps the input up to (not including) position end.
    void keep(size_t end) {
        const size_t len = end - read_;
        if (gap_ != 0) {
            char *dst = out_ + written_;
            const char *src = in_ + read_;
            if (gap_ >= kBlock && end + kBlock <= inLimit_ && written_ + len + kBlock <= body_.capacity) {
                for (size_t i = 0; i < len; i += kBlock) Isa::store(dst + i, Isa::load(src + i));
            } else if (gap_ >= kChunk && end + kChunk <= inLimit_ && written_ + len + kChunk <= body_.capacity) {
                for (size_t i = 0; i < len; i += kChunk) storeChunk(dst + i, loadChunk(src + i));
            } else {
                moveBytes(dst, src, len);
            }
        }
        written_ += len;
        read_ = end;
    }
    // Replaces the next input byte by c.
    void replace(char c) {
        out_[written_++] = c;
        ++read_;
    }
    // Sets the input byte at pos, not read yet, to c.
    void setUnread(size_t pos, char c) { in_[pos] = c; }
    // Inserts c before the next input byte.
    void insert(char c) {
        startGrowing();
        out_[written_++] = c;
        --gap_;
    }
    // Replaces the next input byte by count copies of C.
    template <char C>
    void expand(size_t count) {
        if (count > 1) startGrowing();
        char *dst = out_ + written_;
        if (count <= 2 * kChunk && gap_ >= 2 * kChunk && written_ + 2 * kChunk <= body_.capacity) {
            storeChunk(dst, runChunk<C>());
            storeChunk(dst + kChunk, runChunk<C>());
        } else {
            fillBytes<C>(dst, count);
        }
        written_ += count;
        ++read_;
        gap_ -= count - 1;
    }
    // Ends the pass with the rest of the input unchanged.
    bool finish(bool complete) {
        keep(n_);
        out_[written_] = '\0';
        if (out_ == body_.scratch) std::swap(body_.data, body_.scratch);
        body_.length = static_cast<uint32_t>(written_);
        return complete;
    }

private:
    void startGrowing() {
        if (growing_) return;
        growing_ = true;
        if (body_.scratch) {
            std::memcpy(body_.scratch, body_.data, written_);
            out_ = body_.scratch;
            gap_ = kSeparate;
        } else {
            const size_t offset = body_.capacity - 1 - n_;
            std::memmove(body_.data + offset + read_, body_.data + read_, n_ - read_);
            in_ = body_.data + offset;
            inLimit_ = body_.capacity - offset;
            gap_ += offset;
        }
    }

    // The gap of an output in another buffer: no insertions close it.
    static constexpr size_t kSeparate = size_t{1} << 62;

    BodyBuffer &body_;
    char *in_;
    char *out_;
    size_t n_;
    size_t read_ = 0, written_ = 0;
    size_t gap_ = 0;  // bytes between out + w and in + r in one buffer
    size_t inLimit_;  // input positions below it lie in the input's buffer
    bool growing_ = false;
};

}  // namespace
}  // namespace kavrin
