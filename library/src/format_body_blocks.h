// The blocks the passes of formatBody work on, and what they share: finding
// bytes, moving runs of bytes, tab stops.
//
// Included by each back end's file (format_body.h) after it has defined its
// 16-byte chunks: the type Chunk, loadChunk(p), storeChunk(p, chunk) and
// chunkMask<Cs...>(chunk), bit b set when byte b is one of Cs.  Everything
// here is local to that file, so each back end has its own copy built with
// its own instructions.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "kavrinw.h"
#include "run_context.h"

namespace kavrin {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kReturn = '\r';
constexpr char kEndOfFile = 0x1A;
constexpr char kAt = '@';
constexpr char kTab = '\t';
constexpr char kQuote = '"';

constexpr size_t kChunk = 16;
constexpr size_t kBlock = 64;
constexpr uint64_t kAll = ~uint64_t{0};

template <char... Cs>
inline bool isAny(char c) {
    return ((c == Cs) || ...);
}

// Bits [from, 64) set (from < 64).
inline uint64_t bitsFrom(size_t from) { return kAll << from; }
// Bits [0, to) set (to <= 64).
inline uint64_t bitsBelow(size_t to) { return to >= 64 ? kAll : (uint64_t{1} << to) - 1; }

// ---- Chunks of 16 bytes ----------------------------------------------------------------

// Bit b set when byte b of the 16 at p is one of Cs.
template <char... Cs>
inline unsigned matchMask(const char *p) {
    return chunkMask<Cs...>(loadChunk(p));
}

// ---- Blocks of 64 bytes ------------------------------------------------------------------
//
// A block type holds 64 bytes; bytesIn<Cs...>(block) gives bit b set when
// byte b is one of Cs.  Each scanning back end ("Isa") has its block type,
// loads and stores it, gives the prefix parity of a mask, and writes a
// block's kept bytes compacted (commitBlock).  Baseline builds its blocks
// from the chunks of the file that includes this header.

struct Baseline {
    struct Block {
        Chunk c[4];
    };
    static Block load(const char *p) {
        return {{loadChunk(p), loadChunk(p + 16), loadChunk(p + 32), loadChunk(p + 48)}};
    }
    static void store(char *p, const Block &b) {
        for (size_t i = 0; i < 4; ++i) storeChunk(p + kChunk * i, b.c[i]);
    }
    // Bit b set when an odd number of bits at or below b are set.
    static uint64_t prefixParity(uint64_t x) {
        x ^= x << 1;
        x ^= x << 2;
        x ^= x << 4;
        x ^= x << 8;
        x ^= x << 16;
        x ^= x << 32;
        return x;
    }
};

template <char... Cs>
inline uint64_t bytesIn(const Baseline::Block &b) {
    return uint64_t{chunkMask<Cs...>(b.c[0])} | uint64_t{chunkMask<Cs...>(b.c[1])} << 16 |
           uint64_t{chunkMask<Cs...>(b.c[2])} << 32 | uint64_t{chunkMask<Cs...>(b.c[3])} << 48;
}

// Bit b set when byte b is a space, a tab or a LF.
template <class Block>
inline uint64_t blanks(const Block &b) {
    return bytesIn<' ', kTab, kLineFeed>(b);
}

// Whether a byte of the block is C.
template <char C, class Block>
inline bool anyIn(const Block &b) {
    return bytesIn<C>(b) != 0;
}

// The block at p, of which only the first size bytes are text (size <= 64);
// the rest reads as bytes of no set.
template <class Isa>
inline typename Isa::Block loadBlock(const char *p, size_t size) {
    if (size >= kBlock) return Isa::load(p);
    char last[kBlock] = {};
    std::memcpy(last, p, size);
    return Isa::load(last);
}

// Last byte in [begin, end) that is one of Cs, or nullptr.
template <char... Cs>
const char *findLast(const char *begin, const char *end) {
    for (; static_cast<size_t>(end - begin) >= kChunk; end -= kChunk)
        if (const unsigned m = matchMask<Cs...>(end - kChunk)) return end - kChunk + (31 - std::countl_zero(m));
    while (end > begin)
        if (isAny<Cs...>(*--end)) return end;
    return nullptr;
}

// The bytes of the set Cs in a text: next(pos) is the position of the first
// one at or after pos, or n.  The mask of the block last scanned is kept, so
// bytes close together cost no new load; and the stretch found free of the
// set is remembered, so a pass whose positions may go back a little scans a
// long run once however often it asks.  The text at and after every position
// asked about must be as it was when scanned.  The blocks are the back end's
// (Isa).
template <class Isa, char... Cs>
class Scanner {
public:
    Scanner(const char *text, size_t n) : text_(text), n_(n) {}
    // The text moved in memory; positions and contents stay the same.
    void rebase(const char *text) { text_ = text; }

    size_t next(size_t pos) {
        if (pos >= from_ && pos <= hit_) return hit_;
        from_ = pos;
        if (pos >= blockStart_ && pos < blockStart_ + kBlock) {
            if (const uint64_t m = mask_ & bitsFrom(pos - blockStart_))
                return hit_ = blockStart_ + static_cast<size_t>(std::countr_zero(m));
            pos = blockStart_ + kBlock;
        }
        for (; pos < n_; pos += kBlock) {
            const uint64_t m = bytesIn<Cs...>(loadBlock<Isa>(text_ + pos, n_ - pos));
            if (m) {
                blockStart_ = pos;
                mask_ = m;
                return hit_ = pos + static_cast<size_t>(std::countr_zero(m));
            }
        }
        return hit_ = n_;
    }

private:
    const char *text_;
    size_t n_;
    size_t from_ = 1, hit_ = 0;            // no byte of the set in [from_, hit_)
    size_t blockStart_ = size_t{1} << 63;  // mask_ covers [blockStart_, blockStart_ + 64)
    uint64_t mask_ = 0;
};

// ---- Moving bytes ----------------------------------------------------------------------

// A run of sizeof(Word) to 2 * sizeof(Word) bytes as two overlapping words,
// both loaded before either is stored.
template <class Word>
inline void moveHeadAndTail(char *dst, const char *src, size_t len) {
    Word head, tail;
    std::memcpy(&head, src, sizeof head);
    std::memcpy(&tail, src + len - sizeof tail, sizeof tail);
    std::memcpy(dst, &head, sizeof head);
    std::memcpy(dst + len - sizeof tail, &tail, sizeof tail);
}

// Moves exactly len bytes to dst at or before src (or to another buffer);
// runs up to 256 bytes are copied inline.
inline void moveBytes(char *dst, const char *src, size_t len) {
    if (len > 256) {
        std::memmove(dst, src, len);
    } else if (len > 16) {
        // The tail is loaded first since the forward copy may overwrite it.
        const Chunk tail = loadChunk(src + len - 16);
        for (size_t i = 0; i + 16 < len; i += 16) storeChunk(dst + i, loadChunk(src + i));
        storeChunk(dst + len - 16, tail);
    } else if (len >= 8) {
        moveHeadAndTail<uint64_t>(dst, src, len);
    } else if (len >= 4) {
        moveHeadAndTail<uint32_t>(dst, src, len);
    } else if (len > 0) {
        const char a = src[0], b = src[len / 2], c = src[len - 1];
        dst[0] = a;
        dst[len / 2] = b;
        dst[len - 1] = c;
    }
}

// A chunk's worth of the byte C, and that chunk loaded.
template <char C>
inline constexpr char kRun[kChunk] = {C, C, C, C, C, C, C, C, C, C, C, C, C, C, C, C};
template <char C>
inline Chunk runChunk() {
    return loadChunk(kRun<C>);
}

// memset for the widths of tabs (up to 32), inline.
template <char C>
inline void fillBytes(char *dst, size_t len) {
    if (len > 32) {
        std::memset(dst, C, len);
    } else if (len >= 16) {
        std::memcpy(dst, kRun<C>, 16);
        std::memcpy(dst + len - 16, kRun<C>, 16);
    } else if (len >= 8) {
        std::memcpy(dst, kRun<C>, 8);
        std::memcpy(dst + len - 8, kRun<C>, 8);
    } else if (len >= 4) {
        std::memcpy(dst, kRun<C>, 4);
        std::memcpy(dst + len - 4, kRun<C>, 4);
    } else if (len > 0) {
        dst[0] = dst[len / 2] = dst[len - 1] = C;
    }
}

// Writes the kept bytes (bits of keep) of the block src, also loaded as b, to
// dst at or before src, with the bytes of toSpace and toLineFeed (kept ones)
// replaced; returns how many it wrote.  Nothing at or after src + 64 is
// written.  With LineFeeds false, toLineFeed is 0.
template <bool LineFeeds>
inline size_t commitBlock(char *dst, const char *src, const Baseline::Block &, uint64_t keep, uint64_t toSpace,
                          uint64_t toLineFeed) {
    size_t w = 0;
    for (uint64_t k = keep; k;) {
        const auto s = static_cast<size_t>(std::countr_zero(k));
        const auto e = s + static_cast<size_t>(std::countr_one(k >> s));
        moveBytes(dst + w, src + s, e - s);
        for (uint64_t rep = (toSpace | toLineFeed) & bitsBelow(e) & bitsFrom(s); rep; rep &= rep - 1) {
            const auto x = static_cast<size_t>(std::countr_zero(rep));
            dst[w + x - s] = (toSpace >> x & 1) ? ' ' : kLineFeed;
        }
        w += e - s;
        k &= e < 64 ? bitsFrom(e) : 0;
    }
    return w;
}

// Tab widths: stops every size columns (a size of 0 counts as 1; a power of
// two needs no division).
class TabStops {
public:
    explicit TabStops(uint16_t size) : size_(size == 0 ? 1u : size), powerOfTwo_((size_ & (size_ - 1)) == 0) {}
    uint32_t width(uint32_t col) const { return size_ - (powerOfTwo_ ? col & (size_ - 1) : col % size_); }

private:
    uint32_t size_;
    bool powerOfTwo_;
};

}  // namespace
}  // namespace kavrin
