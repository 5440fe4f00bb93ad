// Normalisation of a message text: six passes over the body buffer.
//
// The text is handled in blocks of 64 bytes, each turned into bit masks of
// the bytes the passes care about.  Line ends and markup (passes 1 and 2) are
// resolved together, a block at a time, with bit operations on those masks;
// a block where they could interact in a way the bit operations do not follow
// is done byte by byte instead, with the same state carried from block to
// block.  Wrap and tab expansion walk the masks from one tab or line end to
// the next.  Runs of kept text are copied a chunk at a time, or not at all
// while the text has not moved.  So the cost stays linear in the text and low
// per byte, whatever the line length or tab size.
//
// The blocks are scanned with SSE2, with AVX2 where the processor has it, or
// with plain 64-bit words elsewhere (or with KAVRIN_PORTABLE_SCAN).

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__) && !defined(KAVRIN_PORTABLE_SCAN)
#include <emmintrin.h>
#define KAVRIN_SCAN_SSE2 1
#else
#define KAVRIN_SCAN_SSE2 0
#endif
#if KAVRIN_SCAN_SSE2 && defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define KAVRIN_SCAN_AVX2 1
#else
#define KAVRIN_SCAN_AVX2 0
#endif

#include "kavrinw.h"
#include "text_engine.h"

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

#if KAVRIN_SCAN_SSE2

using Chunk = __m128i;

inline Chunk loadChunk(const char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void storeChunk(char *p, Chunk v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// Bit b set when byte b of the chunk is one of Cs.
template <char... Cs>
inline unsigned chunkMask(Chunk v) {
    __m128i m = _mm_setzero_si128();
    ((m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(Cs)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}

#else

using Word = uint64_t;
constexpr Word kOnes = 0x0101010101010101u;
constexpr Word kLow7 = 0x7F7F7F7F7F7F7F7Fu;

struct Chunk {
    Word lo, hi;
};

inline Chunk loadChunk(const char *p) {
    Chunk c;
    std::memcpy(&c.lo, p, sizeof c.lo);
    std::memcpy(&c.hi, p + sizeof c.lo, sizeof c.hi);
    return c;
}
inline void storeChunk(char *p, Chunk c) {
    std::memcpy(p, &c.lo, sizeof c.lo);
    std::memcpy(p + sizeof c.lo, &c.hi, sizeof c.hi);
}

// 0x80 in every byte of x that is zero and 0 elsewhere; exact for every byte
// (no borrow from one byte into the next).
inline Word zeroBytes(Word x) { return ~(((x & kLow7) + kLow7) | x | kLow7); }

template <char... Cs>
inline unsigned wordMask(Word w) {
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    const Word m = (zeroBytes(w ^ (kOnes * static_cast<unsigned char>(Cs))) | ...);
    // Gathers the eight 0x80 marks into eight bits, byte 0 lowest.
    return static_cast<unsigned>(((m >> 7) * 0x0102040810204080u) >> 56);
}

template <char... Cs>
inline unsigned chunkMask(Chunk c) {
    return wordMask<Cs...>(c.lo) | (wordMask<Cs...>(c.hi) << 8);
}

#endif

template <char... Cs>
inline unsigned matchMask(const char *p) {
    return chunkMask<Cs...>(loadChunk(p));
}

// ---- Blocks of 64 bytes ------------------------------------------------------------------
//
// A block type holds 64 bytes; bytesIn<Cs...>(block) gives bit b set when
// byte b is one of Cs.  Each scanning back end ("Isa") has its block type,
// loads it, and writes a block's kept bytes compacted (see commitBlock).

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

#if KAVRIN_SCAN_AVX2

#define KAVRIN_AVX2 gnu::target("avx2,popcnt,bmi,bmi2,lzcnt,pclmul")

struct Avx2 {
    struct Block {
        __m256i lo, hi;
    };
    [[KAVRIN_AVX2]] static Block load(const char *p) {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32))};
    }
    [[KAVRIN_AVX2]] static void store(char *p, const Block &b) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), b.lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + 32), b.hi);
    }
};

template <char... Cs>
[[KAVRIN_AVX2]] inline uint64_t bytesIn(const Avx2::Block &b) {
    __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
    ((lo = _mm256_or_si256(lo, _mm256_cmpeq_epi8(b.lo, _mm256_set1_epi8(Cs)))), ...);
    ((hi = _mm256_or_si256(hi, _mm256_cmpeq_epi8(b.hi, _mm256_set1_epi8(Cs)))), ...);
    return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(lo))} |
           uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hi))} << 32;
}

// A table lookup by the low four bits of each byte and one compare: the
// table holds the blank with those low bits, or 0x80 (no byte with its top
// bit clear equals it; a byte with it set looks up 0).
[[KAVRIN_AVX2]] inline uint64_t blanks(const Avx2::Block &b) {
    const __m256i table = _mm256_setr_epi8(' ', -128, -128, -128, -128, -128, -128, -128, -128, kTab, kLineFeed, -128,
                                           -128, -128, -128, -128, ' ', -128, -128, -128, -128, -128, -128, -128,
                                           -128, kTab, kLineFeed, -128, -128, -128, -128, -128);
    const __m256i lo = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, b.lo), b.lo);
    const __m256i hi = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, b.hi), b.hi);
    return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(lo))} |
           uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hi))} << 32;
}

template <char C>
[[KAVRIN_AVX2]] inline bool anyIn(const Avx2::Block &b) {
    const __m256i c = _mm256_set1_epi8(C);
    const __m256i both = _mm256_or_si256(_mm256_cmpeq_epi8(b.lo, c), _mm256_cmpeq_epi8(b.hi, c));
    return !_mm256_testz_si256(both, both);
}

#endif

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
// asked about must be as it was when scanned.
template <char... Cs>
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
            const uint64_t m = bytesIn<Cs...>(loadBlock<Baseline>(text_ + pos, n_ - pos));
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

// memset for the widths of tabs (up to 32), inline.
template <char C>
inline void fillBytes(char *dst, size_t len) {
    static constexpr char kRun[16] = {C, C, C, C, C, C, C, C, C, C, C, C, C, C, C, C};
    if (len > 32) {
        std::memset(dst, C, len);
    } else if (len >= 16) {
        std::memcpy(dst, kRun, 16);
        std::memcpy(dst + len - 16, kRun, 16);
    } else if (len >= 8) {
        std::memcpy(dst, kRun, 8);
        std::memcpy(dst + len - 8, kRun, 8);
    } else if (len >= 4) {
        std::memcpy(dst, kRun, 4);
        std::memcpy(dst + len - 4, kRun, 4);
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

#if KAVRIN_SCAN_AVX2

// Byte positions of the kept bytes of every 8-bit keep mask, for the byte
// shuffle, low half and high half of a chunk.
struct CompactTables {
    uint8_t low[256][8], high[256][8];
    constexpr CompactTables() : low{}, high{} {
        for (unsigned k = 0; k < 256; ++k) {
            unsigned j = 0;
            for (unsigned i = 0; i < 8; ++i) {
                if (k >> i & 1) {
                    low[k][j] = static_cast<uint8_t>(i);
                    high[k][j] = static_cast<uint8_t>(i + 8);
                    ++j;
                }
            }
            for (; j < 8; ++j) low[k][j] = high[k][j] = 0x80;
        }
    }
};
constexpr CompactTables kCompact;

// 32 bytes, each 0xFF where its bit of m is set.
[[KAVRIN_AVX2]] inline __m256i spreadBits(uint32_t m) {
    const __m256i pick = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3,
                                          3, 3, 3, 3, 3, 3);
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201u));
    const __m256i bytes = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(m)), pick);
    return _mm256_cmpeq_epi8(_mm256_and_si256(bytes, bit), bit);
}

// The bytes of toSpace replaced by spaces and those of toLineFeed by LFs,
// without a branch on where they are: a 32-byte half, and a block (with
// LineFeeds false, toLineFeed is 0).
[[KAVRIN_AVX2]] inline __m256i replaceBytes(__m256i v, uint32_t toSpace, uint32_t toLineFeed) {
    const __m256i with = _mm256_blendv_epi8(_mm256_set1_epi8(' '), _mm256_set1_epi8(kLineFeed), spreadBits(toLineFeed));
    return _mm256_blendv_epi8(v, with, spreadBits(toSpace | toLineFeed));
}
template <bool LineFeeds>
[[KAVRIN_AVX2]] inline void replaceBytes(Avx2::Block &b, uint64_t toSpace, uint64_t toLineFeed) {
    if constexpr (LineFeeds) {
        b.lo = replaceBytes(b.lo, static_cast<uint32_t>(toSpace), static_cast<uint32_t>(toLineFeed));
        b.hi = replaceBytes(b.hi, static_cast<uint32_t>(toSpace >> 32), static_cast<uint32_t>(toLineFeed >> 32));
    } else {
        const __m256i space = _mm256_set1_epi8(' ');
        b.lo = _mm256_blendv_epi8(b.lo, space, spreadBits(static_cast<uint32_t>(toSpace)));
        b.hi = _mm256_blendv_epi8(b.hi, space, spreadBits(static_cast<uint32_t>(toSpace >> 32)));
    }
}

// The byte order that packs the kept bytes of a 32-byte half to the front
// of each of its 8-byte groups.
[[KAVRIN_AVX2]] inline __m256i packOrder(uint32_t keep) {
    const auto group = [](const uint8_t(*table)[8], unsigned k) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(table[k]));
    };
    const __m128i low = _mm_unpacklo_epi64(group(kCompact.low, keep & 0xFF), group(kCompact.high, keep >> 8 & 0xFF));
    const __m128i high = _mm_unpacklo_epi64(group(kCompact.low, keep >> 16 & 0xFF), group(kCompact.high, keep >> 24));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// The kept bytes of a 32-byte half at dst; returns how many.  Every store is
// 8 bytes wide.
[[KAVRIN_AVX2]] inline size_t packHalf(char *dst, __m256i v, uint32_t keep) {
    const __m256i packed = _mm256_shuffle_epi8(v, packOrder(keep));
    const __m128i low = _mm256_castsi256_si128(packed), high = _mm256_extracti128_si256(packed, 1);
    size_t w = 0;
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), low);
    w += static_cast<size_t>(std::popcount(keep & 0xFF));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + w), _mm_unpackhi_epi64(low, low));
    w += static_cast<size_t>(std::popcount(keep >> 8 & 0xFF));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + w), high);
    w += static_cast<size_t>(std::popcount(keep >> 16 & 0xFF));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + w), _mm_unpackhi_epi64(high, high));
    return w + static_cast<size_t>(std::popcount(keep >> 24));
}

template <bool LineFeeds>
[[KAVRIN_AVX2]] inline size_t commitBlock(char *dst, const char *, Avx2::Block b, uint64_t keep, uint64_t toSpace,
                                          uint64_t toLineFeed) {
    if (toSpace | toLineFeed) replaceBytes<LineFeeds>(b, toSpace, toLineFeed);
    if (keep == kAll) {
        Avx2::store(dst, b);
        return kBlock;
    }
    const size_t w = packHalf(dst, b.lo, static_cast<uint32_t>(keep));
    return w + packHalf(dst + w, b.hi, static_cast<uint32_t>(keep >> 32));
}

#endif

// The block src (also loaded as v) without the few bytes of removed, copied
// to dst at least 64 bytes before it, with the bytes of toSpace and
// toLineFeed replaced; returns how many it wrote.  Each piece is copied as a
// whole block read again from src, the part past it overwritten by the next
// piece; up to 64 bytes past the block are read, and nothing is written at or
// after src + 64.
template <class Isa>
inline size_t copyAround(char *dst, const char *src, const typename Isa::Block &v, uint64_t removed, uint64_t toSpace,
                         uint64_t toLineFeed) {
    Isa::store(dst, v);
    size_t k = 0;
    for (uint64_t m = removed; m; m &= m - 1, ++k) {
        const auto x = static_cast<size_t>(std::countr_zero(m));
        Isa::store(dst + x - k, Isa::load(src + x + 1));
    }
    for (uint64_t rep = toSpace | toLineFeed; rep; rep &= rep - 1) {
        const auto x = static_cast<size_t>(std::countr_zero(rep));
        dst[x - static_cast<size_t>(std::popcount(removed & bitsBelow(x)))] = (toSpace >> x & 1) ? ' ' : kLineFeed;
    }
    return kBlock - k;
}

// Writes the kept bytes of the block t + base (loaded as v) at t + w, w <=
// base, the way that costs least; returns how many.  The text is n bytes;
// with LineFeeds false, toLineFeed is 0.
template <class Isa, bool LineFeeds>
inline size_t keepBytes(char *t, size_t w, size_t base, size_t n, const typename Isa::Block &v, uint64_t removed,
                        uint64_t toSpace, uint64_t toLineFeed) {
    // copyAround needs 64 bytes between the output and the block, and 64
    // bytes after the block to read.
    if (std::popcount(removed) <= 2 && base - w >= kBlock && n - base >= 2 * kBlock)
        return copyAround<Isa>(t + w, t + base, v, removed, toSpace, toLineFeed);
    return commitBlock<LineFeeds>(t + w, t + base, v, ~removed, toSpace, toLineFeed);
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

// ---- Passes 1 and 2: line ends and markup ----------------------------------------------------
//
// Pass 1 turns the text into P (CR of CR LF and end-of-file marks removed,
// the byte after a removed one not examined); pass 2 reads P.  Both are done
// in one stream over the text, in place.  Between blocks the state is: the
// text before start is done and the output is t[0, w); pass 1 examines the
// byte at start unless p1 is clear; skipping: the LFs of P from start on
// follow an "@b" and are kept unexamined; literal: the literal mode.

struct MarkupState {
    size_t w = 0;
    size_t start = 0;
    bool p1 = true;
    bool skipping = false;
    bool literal = false;
};

// Pass 1 and 2 byte by byte, for the text from state.start on: every token
// of P that begins before limit is done.
MarkupState markupBytes(char *t, size_t n, size_t limit, MarkupState state, bool reflow) {
    size_t w = state.w, x = state.start;
    bool examined = state.p1, skipping = state.skipping, literal = state.literal;
    const auto removable = [&](size_t i) {
        return t[i] == kEndOfFile || (t[i] == kReturn && i + 1 < n && t[i + 1] == kLineFeed);
    };
    // From a byte of P at i: the position of the next one, and whether pass 1
    // examines the byte there.
    const auto next = [&](size_t i, bool &exam) {
        ++i;
        exam = true;
        if (i < n && removable(i)) {
            ++i;
            exam = false;
        }
        return i;
    };
    while (x < limit) {
        if (examined && x < n && removable(x)) {
            ++x;
            examined = false;
            if (x >= limit) break;
        }
        if (x >= n) break;
        const char c = t[x];
        bool exam;
        if (skipping) {
            if (c == kLineFeed) {
                t[w++] = kLineFeed;
                ++x;
                examined = true;
                continue;
            }
            skipping = false;
        }
        if (c == kLineFeed) {
            const size_t y = next(x, exam);
            if (y < n && t[y] == kAt) {
                const size_t z = next(y, exam);
                if (z < n && t[z] == 'b') {  // the LF stays, the "@b" after it goes
                    t[w++] = kLineFeed;
                    x = z + 1;
                    examined = true;
                    continue;
                }
            }
            const char after = y < n ? t[y] : '\0';
            const bool join = reflow && !literal && w > 0 && t[w - 1] != kLineFeed && after != ' ' && after != kTab &&
                              after != kLineFeed;
            t[w++] = join ? ' ' : kLineFeed;
        } else if (c == kAt) {
            const size_t y = next(x, exam);
            const char after = y < n ? t[y] : '\0';
            if (after == kAt) {
                t[w++] = kAt;
                x = y + 1;
                examined = true;
                continue;
            }
            if (after == 'l') {
                literal = !literal;
                x = y + 1;  // the byte now at i is examined again
                examined = true;
                continue;
            }
            if (after == 'b') {
                const size_t z = next(y, exam);
                if (z < n && t[z] == kLineFeed) {
                    x = z;
                    examined = exam;
                    skipping = true;
                } else {
                    t[w++] = kLineFeed;
                    x = y + 1;
                    examined = true;
                }
                continue;
            }
            t[w++] = kAt;
        } else {
            t[w++] = c;
        }
        ++x;
        examined = true;
    }
    return {w, x, examined, skipping, literal};
}

// The three bytes at p, the first lowest, in the low bytes.
inline uint32_t bytesAfter(const char *p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t x;
        std::memcpy(&x, p, sizeof x);  // the fourth byte is there: the text ends in a 0
        return x & 0xFFFFFF;
    } else {
        return uint32_t{static_cast<uint8_t>(p[0])} | uint32_t{static_cast<uint8_t>(p[1])} << 8 |
               uint32_t{static_cast<uint8_t>(p[2])} << 16;
    }
}

// Whether one of the four bytes of x is C (which is not 0): a byte of 0
// matches nothing.
template <char C>
inline bool hasByte(uint32_t x) {
    const uint32_t y = x ^ (0x01010101u * static_cast<uint8_t>(C));
    return ((y - 0x01010101u) & ~y & 0x80808080u) != 0;
}

// Whether the bytes c0, c1 after a LF keep it from being joined: a space, a
// tab, a LF, or a CR LF.
inline bool keepsLineFeed(char c0, char c1) {
    return c0 == ' ' || c0 == kTab || c0 == kLineFeed || (c0 == kReturn && c1 == kLineFeed);
}

// Bit b set when b is the second byte of an examined at sign: the at signs of
// a run are examined one in two from its first.
inline uint64_t afterExaminedAt(uint64_t at) {
    constexpr uint64_t kEven = 0x5555555555555555u;
    const uint64_t follows = at << 1;
    const uint64_t oddStarts = at & ~kEven & ~follows;
    const uint64_t evenRuns = oddStarts + at;  // runs starting on odd bits carried away
    return (kEven ^ (evenRuns << 1)) & follows;
}

// Bit b set when an odd number of bits at or below b are set.
template <class Isa>
inline uint64_t prefixParity(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

#if KAVRIN_SCAN_AVX2
// The same as one carry-less multiplication by all ones.
template <>
[[KAVRIN_AVX2]] inline uint64_t prefixParity<Avx2>(uint64_t x) {
    const __m128i product =
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(x)), _mm_set1_epi64x(-1), 0);
    return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
}
#endif

inline uint64_t bit(bool b, unsigned at) { return uint64_t{b} << at; }

// What markup does in a block (see blockMarkup).
struct MarkupEdits {
    uint64_t removed = 0, toLineFeed = 0;
    uint64_t unjoinable = 0;  // LFs kept unexamined or followed by "@b", LFs in literal mode
    size_t consumedAhead = 0;
    bool skipping = false, literal = false, bytewise = false;
};

// Pass 2's markup in a block: at the examinable at signs, l and b the bytes
// "l" and "b", lf the LFs, r1 the CRs pass 1 removes, nextLf the bytes whose
// next byte of P is a LF; c0..c2 the bytes after the block.
template <class Isa>
inline MarkupEdits blockMarkup(uint64_t at, uint64_t l, uint64_t b, uint64_t lf, uint64_t r1, uint64_t nextLf,
                               uint64_t live, size_t k0, const MarkupState &state, char c0, char c1, char c2) {
    MarkupEdits e;
    const uint64_t second = afterExaminedAt(at);
    const uint64_t atAt = second & at, atL = second & l, atB = second & b;
    // "@b" after an examined LF is the LF's rule 1, unless the LF is one kept
    // unexamined (checked below).
    const uint64_t atBRule = atB & ((lf & live) << 2);
    const uint64_t atBOwn = atB & ~atBRule;
    const uint64_t atBLf = atBOwn & nextLf;  // "@b" then a LF
    // LFs kept unexamined: runs of P's LFs (with the CRs before them) after
    // an "@b" followed by a LF, or going on from the block before.
    const uint64_t run = lf | r1;
    const uint64_t seeds = ((atBLf << 1) | bit(state.skipping, static_cast<unsigned>(k0))) & run;
    const uint64_t sum = run + seeds;
    const uint64_t skipped = (sum ^ run) & run;
    e.skipping = (sum < run) | (atBLf >> 63);
    if (atBRule & ((skipped & lf) << 2)) {
        e.bytewise = true;
        return e;
    }
    uint64_t ruleOneLf = atBRule >> 2;
    uint64_t literalAt = state.literal ? kAll : 0;
    e.literal = state.literal;
    const uint64_t parity = prefixParity<Isa>(atL);
    literalAt ^= parity;
    e.literal ^= parity >> 63;
    e.removed = atAt | atL | atB | ((atL | atBRule | atBLf) >> 1);
    e.toLineFeed = (atBOwn & ~nextLf) >> 1;
    // A token that goes on into the next block.
    if ((at & ~second) >> 63) [[unlikely]] {  // an examined at sign ends the block
        if (c0 == kAt) {
            e.consumedAhead = 1;
        } else if (c0 == 'l') {
            e.removed |= bit(true, 63);
            e.consumedAhead = 1;
            e.literal = !e.literal;
        } else if (c0 == 'b') {
            e.consumedAhead = 1;
            if ((lf >> 62 & 1) && !(skipped >> 62 & 1)) {
                e.removed |= bit(true, 63);
                ruleOneLf |= bit(true, 62);
            } else if (c1 == kLineFeed || (c1 == kReturn && c2 == kLineFeed)) {
                e.removed |= bit(true, 63);
                e.skipping = true;
            } else {
                e.toLineFeed |= bit(true, 63);
            }
        }
    } else if ((lf >> 63) && !(skipped >> 63) && c0 == kAt && c1 == 'b') [[unlikely]] {
        ruleOneLf |= bit(true, 63);
        e.consumedAhead = 2;
    }
    e.unjoinable = skipped | ruleOneLf | literalAt;
    return e;
}

// Bit b set when the kept byte before b (the last bit of kept below b) is one
// of marks (marks within kept); for a b with no kept byte before it in the
// block, when first is set.  The mark is carried over the removed bytes
// after it by an addition: a carry runs through the removed bytes and stops
// on the next kept one.
inline uint64_t afterKept(uint64_t marks, uint64_t kept, bool first) {
    const uint64_t removed = ~kept;
    const uint64_t seeds = (marks << 1) | bit(first, 0);
    return ((seeds & kept) | (removed + (seeds & removed))) & kept;
}

// Rule 2's joins one LF after another (candidates in join), each by the byte
// of the output before it: the last kept byte before it in the block, a LF
// (of lfs) not joined, or the last byte written (t[w - 1]).
inline uint64_t joinOneByOne(const char *t, size_t w, uint64_t join, uint64_t kept, uint64_t lfs) {
    uint64_t toSpace = 0;
    for (; join; join &= join - 1) {
        const auto x = static_cast<size_t>(std::countr_zero(join));
        bool prevLf;
        if (const uint64_t before = kept & bitsBelow(x)) {
            const auto h = static_cast<size_t>(63 - std::countl_zero(before));
            prevLf = (lfs >> h & 1) && !(toSpace >> h & 1);
        } else {
            prevLf = t[w - 1] == kLineFeed;
        }
        if (!prevLf) toSpace |= uint64_t{1} << x;
    }
    return toSpace;
}

// Passes 1 and 2 over the text, a block of 64 bytes at a time with bit
// operations (bit b is byte base + b); a block whose edits interact in ways
// they do not follow is done byte by byte.  Returns the new length.
template <class Isa, bool reflow>
size_t resolveLineEndsAndMarkup(char *t, size_t n) {
    MarkupState state;
    size_t base = 0;
    // Full blocks with three bytes after them (the lookahead of every rule).
    while (n - base >= kBlock + 3) {
        // Blocks without markup or end-of-file marks, one after another: the
        // CRs of CR LF go, and soft line breaks are joined.
        if (state.start == base && !state.skipping && state.w != 0) {
            size_t w = state.w;
            bool p1 = state.p1;
            const bool joining = reflow && !state.literal;  // no "@l" here to change it
            for (; n - base >= kBlock + 3; base += kBlock) {
                const typename Isa::Block v = Isa::load(t + base);
                const uint64_t cr = bytesIn<kReturn>(v), lf = bytesIn<kLineFeed>(v);
                const uint64_t atOrEnd = bytesIn<kAt, kEndOfFile>(v);
                if (!(cr | lf | atOrEnd)) {  // nothing to do but keep it
                    if (w != base) Isa::store(t + w, v);
                    w += kBlock;
                    p1 = true;
                    continue;
                }
                const char c0 = t[base + kBlock], c1 = t[base + kBlock + 1];
                if (atOrEnd || c0 == kEndOfFile || ((lf >> 63) && c0 == kAt) || (!p1 && (cr & 1))) break;
                const uint64_t r1 = cr & ((lf >> 1) | bit(c0 == kLineFeed, 63));
                uint64_t toSpace = 0;
                if (joining) {
                    const uint64_t stl = blanks(v);
                    const bool stlNext = keepsLineFeed(c0, c1);
                    if (const uint64_t join = lf & ~((stl >> 1) | bit(stlNext, 63) | (r1 >> 1))) {
                        // Rule 2: the byte of the output before the LF, behind its CR if it had one.
                        uint64_t prevLf = ((lf << 1) & ~(r1 << 1)) | ((lf << 2) & (r1 << 1));
                        if (t[w - 1] == kLineFeed) prevLf |= 1 | (r1 & 1) << 1;
                        toSpace = join & ~prevLf;
                    }
                }
                if (w == base && r1 == 0) {
                    for (uint64_t rep = toSpace; rep; rep &= rep - 1) t[base + std::countr_zero(rep)] = ' ';
                    w += kBlock;
                } else {
                    w += keepBytes<Isa, false>(t, w, base, n, v, r1, toSpace, 0);
                }
                p1 = !(r1 >> 63);
            }
            state.w = w;
            state.p1 = p1;
            state.start = base;
        }
        // Blocks with markup, until one without comes with the state clean.
        for (; n - base >= kBlock + 3; base += kBlock) {
            if (state.start >= base + kBlock) continue;  // consumed by the block before
            const size_t k0 = state.start - base;        // bytes before it were consumed
            const typename Isa::Block v = Isa::load(t + base);
            // The three bytes after the block, first byte lowest.
            const uint32_t ahead = bytesAfter(t + base + kBlock);
            const auto c0 = static_cast<char>(ahead), c1 = static_cast<char>(ahead >> 8),
                       c2 = static_cast<char>(ahead >> 16);
            const uint64_t anyAt = bytesIn<kAt>(v);
            const bool anyEnd = anyIn<kEndOfFile>(v);
            const uint64_t cr = bytesIn<kReturn>(v), lf = bytesIn<kLineFeed>(v);
            if (!anyAt && !anyEnd && k0 == 0 && !state.skipping && state.w != 0 && c0 != kEndOfFile &&
                !((lf >> 63) && c0 == kAt) && (state.p1 || !(cr & 1)))
                break;  // one for the loop above
            const size_t w = state.w;
            if ((w == 0) | hasByte<kEndOfFile>(ahead) | ((!state.p1) & (cr >> k0 & 1))) [[unlikely]] {
                state = markupBytes(t, n, base + kBlock, state, reflow);
                continue;
            }
            const uint64_t live = bitsFrom(k0);
            const uint64_t at = anyAt & live;
            // Pass 1: the CR of every CR LF.  The byte after one is its LF,
            // so the rule about unexamined bytes changes nothing here.
            const uint64_t r1 = cr & ((lf >> 1) | bit(c0 == kLineFeed, 63)) & live;
            const bool r1Next = c0 == kReturn && c1 == kLineFeed;  // the first byte after the block
            // Bit b set when the byte of P after b is a LF.
            const uint64_t nextLf = ((lf | r1) >> 1) | bit(c0 == kLineFeed || r1Next, 63);
            MarkupEdits e;
            e.literal = state.literal;
            e.unjoinable = state.literal ? kAll : 0;
            if (anyEnd && (bytesIn<kEndOfFile>(v) & live)) [[unlikely]] {  // an end-of-file mark
                e.bytewise = true;
            } else if (at || state.skipping || ((lf >> 63) && c0 == kAt)) {
                e = blockMarkup<Isa>(at, bytesIn<'l'>(v), bytesIn<'b'>(v), lf, r1, nextLf, live, k0, state, c0, c1, c2);
            }
            const uint64_t removed = e.removed | r1 | ~live;
            uint64_t toSpace = 0;
            if (reflow && !e.bytewise) {
                // Rule 2: a LF is joined unless the byte after it is a space,
                // tab, LF or the CR of a CR LF, or the byte of the output before
                // it is a LF.
                const uint64_t stl = blanks(v);
                const bool stlNext = keepsLineFeed(c0, c1);
                const uint64_t join = lf & live & ~e.unjoinable & ~((stl >> 1) | bit(stlNext, 63) | (r1 >> 1));
                const uint64_t kept = ~removed;
                const uint64_t lfs = (lf | e.toLineFeed) & kept;
                const uint64_t afterLf = afterKept(lfs, kept, t[w - 1] == kLineFeed);
                toSpace = join & ~afterLf;
                // A joined LF is a space to the LF after it: where one follows
                // another with only removed bytes between (the byte after a
                // joined one removed), the joins are worked out one after
                // another.  (The removed bytes are never LFs.)
                if ((toSpace << 1) & removed) [[unlikely]] {
                    if (join & afterLf & afterKept(toSpace, kept, false)) toSpace = joinOneByOne(t, w, join, kept, lfs);
                }
            }
            if (e.bytewise) {
                state = markupBytes(t, n, base + kBlock, state, reflow);
                continue;
            }
            if (w == base && removed == 0) {  // nothing moves: the replacements in place
                for (uint64_t rep = toSpace | e.toLineFeed; rep; rep &= rep - 1) {
                    const auto x = static_cast<size_t>(std::countr_zero(rep));
                    t[base + x] = (toSpace >> x & 1) ? ' ' : kLineFeed;
                }
                state.w += kBlock;
            } else {
                state.w += keepBytes<Isa, true>(t, w, base, n, v, removed, toSpace, e.toLineFeed);
            }
            state.start = base + kBlock + e.consumedAhead;
            state.p1 = !(r1 >> 63);
            state.skipping = e.skipping;
            state.literal = e.literal;
        }
    }
    state = markupBytes(t, n, n, state, reflow);
    t[state.w] = '\0';
    return state.w;
}

// ---- Passes that may grow the text -------------------------------------------------------
//
// The current text is out[0, w) followed by in[r, n).  Until the first
// insertion in and out are the same buffer and w == r, so kept text is not
// moved at all.  At the first insertion the output moves to the scratch
// buffer; without one, the unread rest moves to the end of the buffer and the
// output is written from the front, which the size checks keep behind the
// read position.  Runs are copied a chunk at a time where the chunk that
// spills over past the run stays clear of the unread input and of the buffer
// ends.
class GrowingText {
public:
    explicit GrowingText(BodyBuffer &body)
        : body_(body), in_(body.data), out_(body.data), n_(body.length), inLimit_(body.capacity) {}

    // The input; it moves when it grows without a scratch buffer.
    const char *in() const { return in_; }
    size_t inputSize() const { return n_; }
    size_t size() const { return w_ + (n_ - r_); }
    size_t capacity() const { return body_.capacity; }
    // Input positions below it lie in the input's buffer.
    size_t inputLimit() const { return inLimit_; }

    // Keeps the input up to (not including) position end.
    void keep(size_t end) {
        const size_t len = end - r_;
        if (gap_ != 0) {
            char *dst = out_ + w_;
            const char *src = in_ + r_;
            if (gap_ >= kChunk && end + kChunk <= inLimit_ && w_ + len + kChunk <= body_.capacity) {
                for (size_t i = 0; i < len; i += kChunk) storeChunk(dst + i, loadChunk(src + i));
            } else {
                moveBytes(dst, src, len);
            }
        }
        w_ += len;
        r_ = end;
    }
    // Replaces the next input byte by c.
    void replace(char c) {
        out_[w_++] = c;
        ++r_;
    }
    // Inserts c before the next input byte.
    void insert(char c) {
        startGrowing();
        out_[w_++] = c;
        --gap_;
    }
    // Replaces the next input byte by count copies of C.
    template <char C>
    void expand(size_t count) {
        if (count > 1) startGrowing();
        char *dst = out_ + w_;
        if (count <= 2 * kChunk && gap_ >= 2 * kChunk && w_ + 2 * kChunk <= body_.capacity) {
            static constexpr char kRun[kChunk] = {C, C, C, C, C, C, C, C, C, C, C, C, C, C, C, C};
            storeChunk(dst, loadChunk(kRun));
            storeChunk(dst + kChunk, loadChunk(kRun));
        } else {
            fillBytes<C>(dst, count);
        }
        w_ += count;
        ++r_;
        gap_ -= count - 1;
    }
    // Ends the pass with the rest of the input unchanged.
    bool finish(bool complete) {
        keep(n_);
        out_[w_] = '\0';
        if (out_ == body_.scratch) std::swap(body_.data, body_.scratch);
        body_.length = static_cast<uint32_t>(w_);
        return complete;
    }

private:
    void startGrowing() {
        if (growing_) return;
        growing_ = true;
        if (body_.scratch) {
            std::memcpy(body_.scratch, body_.data, w_);
            out_ = body_.scratch;
            gap_ = kSeparate;
        } else {
            const size_t offset = body_.capacity - 1 - n_;
            std::memmove(body_.data + offset + r_, body_.data + r_, n_ - r_);
            in_ = body_.data + offset;
            inLimit_ = body_.capacity - offset;
            gap_ += offset;
        }
    }

    // The gap of an output in another buffer: no insertions close it.
    static constexpr size_t kSeparate = size_t{1} << 62;

    BodyBuffer &body_;
    const char *in_;
    char *out_;
    size_t n_;
    size_t r_ = 0, w_ = 0;
    size_t gap_ = 0;  // bytes between out + w and in + r in one buffer
    size_t inLimit_;  // input positions below it lie in the input's buffer
    bool growing_ = false;
};

// ---- Pass 3: line wrap -------------------------------------------------------------------

// The masks of the blocks the wrap is reading, a few kept.  The text at and
// after the positions asked about must be as it was when a block was read.
template <class Isa>
class LineMasks {
public:
    struct Masks {
        size_t block = ~size_t{0};
        uint64_t tabOrLf, lf, space, hyphen;
    };

    explicit LineMasks(size_t n) : n_(n) {}

    const Masks &get(const char *in, size_t block) {
        Masks &m = cache_[block % 4];
        if (m.block != block) {
            const size_t base = block * kBlock;
            const typename Isa::Block v = loadBlock<Isa>(in + base, n_ - base);
            m = {block, bytesIn<kTab, kLineFeed>(v), bytesIn<kLineFeed>(v), bytesIn<' '>(v), bytesIn<'-'>(v)};
        }
        return m;
    }

private:
    size_t n_;
    Masks cache_[4];
};

// Measures the line at line with the 64 (Words = 1, limit <= 64) or 128
// (limit < 128) bytes from there: sets p to the first byte that does not
// fit, or to the LF or the end of the text (size), and col to the columns
// before it; then, unless the line fits, finds the break point j (0: none)
// the way wrapLines does.  Positions are relative to line.
template <class Isa, size_t Words>
inline bool measureWindow(const char *line, size_t size, long limit, TabStops tabs, size_t &p, long &col, size_t &j) {
    typename Isa::Block block[Words];
    uint64_t events[Words];
    for (size_t i = 0; i < Words; ++i) {
        block[i] = Isa::load(line + i * kBlock);
        events[i] = bytesIn<kTab, kLineFeed>(block[i]);
    }
    if (size < Words * kBlock) {
        events[0] &= bitsBelow(size);
        if (Words > 1) events[Words - 1] &= size > kBlock ? bitsBelow(size - kBlock) : 0;
    }
    size_t q = 0;
    col = 0;
    for (size_t word = 0; word < Words; ++word) {
        for (uint64_t e = events[word]; e; e &= e - 1) {
            const size_t x = word * kBlock + static_cast<size_t>(std::countr_zero(e));
            if (x - q >= static_cast<size_t>(limit - col)) goto ordinary;
            col += static_cast<long>(x - q);
            if (line[x] == kLineFeed) {
                p = x;
                return true;
            }
            col += tabs.width(static_cast<uint32_t>(col));
            q = x + 1;
            if (col >= limit) {
                p = q;
                goto full;
            }
        }
    }
ordinary:
    if (size - q < static_cast<size_t>(limit - col)) {  // the text ends first
        p = size;
        col += static_cast<long>(size - q);
        return true;
    }
    p = q + static_cast<size_t>(limit - col);
    col = limit;
full:
    if (p < size && line[p] == kLineFeed) return true;
    // Break point: a space at j = 1..p, or a hyphen at j < p.
    j = 0;
    if (p < size && line[p] == ' ') {
        j = p;
        return false;
    }
    for (size_t word = Words; word-- > 0;) {
        if (p <= word * kBlock) continue;
        uint64_t c = bytesIn<' ', '-'>(block[word]) & bitsBelow(p - word * kBlock);
        if (word == 0) c &= ~uint64_t{1};
        if (c) {
            j = word * kBlock + static_cast<size_t>(63 - std::countl_zero(c));
            break;
        }
    }
    return false;
}

// Wraps lines longer than lineLength - 1 columns (tabs counted at their
// expanded width) at the last space, or after the last hyphen, or hard.
template <class Isa>
bool wrapLines(BodyBuffer &body, long limit, TabStops tabs) {
    GrowingText t(body);
    const size_t n = t.inputSize();
    LineMasks<Isa> masks(n);
    // Stretches without tabs, LFs, spaces or hyphens, found once: for long
    // words, and for long lines that may lack any.
    Scanner<kTab, kLineFeed> events(t.in(), n);
    Scanner<' ', '-'> breaks(t.in(), n);
    bool plainLines = false;  // the line before had no tab or LF to measure, and no break point
    size_t start = 0;
    while (start < n) {
        const char *in = t.in();
        size_t p = start;
        long col = 0;
        size_t j = 0;
        bool afterHyphen = false;
        if (in[start] == kLineFeed) {  // an empty line
            ++start;
            continue;
        }
        if (plainLines && limit > 0 && n - start > static_cast<size_t>(limit)) {
            events.rebase(in);
            breaks.rebase(in);
            p = start + static_cast<size_t>(limit);
            if (events.next(start) >= p && breaks.next(start + 1) >= p && in[p] != kLineFeed && in[p] != ' ') {
                // Another line of limit bytes without a break point: cut hard.
                if (t.size() + 1 >= t.capacity()) return t.finish(false);
                start = p;
                t.keep(start);
                t.insert(kLineFeed);
                continue;
            }
            p = start;
            plainLines = false;
        }
        if (limit > 0 && limit < 2 * static_cast<long>(kBlock) && start + 2 * kBlock <= t.inputLimit()) {
            size_t q;
            const bool fits = limit <= static_cast<long>(kBlock)
                                  ? measureWindow<Isa, 1>(in + start, n - start, limit, tabs, q, col, j)
                                  : measureWindow<Isa, 2>(in + start, n - start, limit, tabs, q, col, j);
            p = start + q;
            if (fits) {
                start = p + 1;
                continue;
            }
            afterHyphen = j != 0 && in[start + j] == '-';
            plainLines = j == 0 && q == static_cast<size_t>(limit);
        } else {
            // Measure: p stops on the first byte that does not fit, or on a LF.
            for (size_t block = start / kBlock; col < limit; ++block) {
                const auto &m = masks.get(in, block);
                const size_t base = block * kBlock;
                bool done = false;
                for (uint64_t e = m.tabOrLf & bitsFrom(p - base); e; e &= e - 1) {
                    const size_t x = base + static_cast<size_t>(std::countr_zero(e));
                    if (x - p >= static_cast<size_t>(limit - col)) break;
                    col += static_cast<long>(x - p);
                    p = x;
                    if (m.lf >> (x - base) & 1) {
                        done = true;
                        break;
                    }
                    col += tabs.width(static_cast<uint32_t>(col));
                    p = x + 1;
                    if (col >= limit) {
                        done = true;
                        break;
                    }
                }
                if (done) break;
                const size_t end = std::min(base + kBlock, n);
                if (end - p >= static_cast<size_t>(limit - col)) {
                    p += static_cast<size_t>(limit - col);
                    col = limit;
                    break;
                }
                col += static_cast<long>(end - p);
                p = end;
                if (p == n) break;
            }
            if (col < limit || (p < n && in[p] == kLineFeed)) {
                start = p + 1;
                continue;
            }
            // Break point: a space at start + j (j = 1..back), or a hyphen before p.
            const size_t back = p - start;
            if (back >= 1 && p < n && in[p] == ' ') {
                j = back;
            } else if (back > 1 && back <= 4 * kBlock) {
                for (size_t block = (p - 1) / kBlock;; --block) {
                    const auto &m = masks.get(in, block);
                    const size_t base = block * kBlock;
                    uint64_t c = (m.space | m.hyphen) & bitsBelow(p - base);
                    if (start + 1 > base) c &= bitsFrom(start + 1 - base);
                    if (c) {
                        const auto x = static_cast<size_t>(63 - std::countl_zero(c));
                        j = base + x - start;
                        afterHyphen = m.hyphen >> x & 1;
                        break;
                    }
                    if (base <= start + 1) break;
                }
            } else if (back > 1) {
                breaks.rebase(in);
                const size_t candidate = breaks.next(start + 1);
                if (candidate < p) {
                    const char *hit = findLast<' ', '-'>(in + candidate, in + p);
                    j = static_cast<size_t>(hit - (in + start));
                    afterHyphen = *hit == '-';
                }
            }
        }
        if (j != 0 && !afterHyphen) {
            t.keep(start + j);
            t.replace(kLineFeed);
            start += j + 1;
            continue;
        }
        if (t.size() + 1 >= t.capacity()) return t.finish(false);
        start = j != 0 ? start + j + 1 : p;
        t.keep(start);
        t.insert(kLineFeed);
    }
    return t.finish(true);
}

// ---- Pass 4: tab expansion ---------------------------------------------------------------

// The tabs one at a time through GrowingText: for a text without a scratch
// buffer, or wider tab stops than the fast way takes.
template <class Isa>
bool expandTabsOneByOne(BodyBuffer &body, TabStops tabs) {
    GrowingText t(body);
    const size_t n = t.inputSize();
    size_t lineStart = 0;  // input position where the current line starts
    size_t grown = 0;      // what the tabs before in this line added
    for (size_t base = 0; base < n; base += kBlock) {
        const typename Isa::Block v = loadBlock<Isa>(t.in() + base, n - base);
        uint64_t lf = bytesIn<kLineFeed>(v);
        for (uint64_t tab = bytesIn<kTab>(v); tab; tab &= tab - 1) {
            const auto x = static_cast<size_t>(std::countr_zero(tab));
            if (const uint64_t before = lf & bitsBelow(x)) {
                lineStart = base + static_cast<size_t>(64 - std::countl_zero(before));
                grown = 0;
                lf &= ~before;
            }
            const size_t at = base + x;
            const size_t width = tabs.width(static_cast<uint32_t>(at - lineStart + grown));
            if (t.size() + width - 1 >= t.capacity()) return t.finish(false);
            t.keep(at);
            t.expand<' '>(width);
            grown += width - 1;
        }
        if (lf) {
            lineStart = base + static_cast<size_t>(64 - std::countl_zero(lf));
            grown = 0;
        }
    }
    return t.finish(true);
}

// A tab's width depends only on the bytes since the tab or LF before it: the
// tab before it ended on a tab stop, and the start of a line is one.  So with
// edge the position after that tab or LF (0 at the start of the text), the tab
// at x is T - ((x - edge) mod T) wide.  These find the edge of the tab at bit
// x of a block at base from the block's tabs and LFs (events), or the edge
// carried from the blocks before.
inline size_t tabEdge(uint64_t events, size_t x, size_t base, size_t carried) {
    const uint64_t before = events & bitsBelow(x);
    return before ? base + kBlock - static_cast<size_t>(std::countl_zero(before)) : carried;
}
inline size_t blockEdge(uint64_t events, size_t base, size_t carried) {
    return events ? base + kBlock - static_cast<size_t>(std::countl_zero(events)) : carried;
}

// The tabs from base on, into out (another buffer) while every tab of a
// block fits without a check: the text is out[0, w) followed by in[r, n), tab
// holds the tabs of the block at base still to do, events its tabs and LFs,
// and edge is carried from the blocks before it.  Only the tabs are visited:
// each finds its edge among the events before it.  Returns with base at the
// first block that needs the checks (tab, events and edge as on entry, for
// what is left of it), or at or after n.
template <class Isa, bool PowerOfTwo, bool Narrow>
inline void expandTabsFast(char *out, const char *in, size_t n, size_t capacity, size_t size, size_t &baseRef,
                           uint64_t &tabRef, uint64_t &eventsRef, size_t &edgeRef, size_t &r, size_t &w) {
    static constexpr char kSpaces[kChunk] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                             ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    const Chunk spaces = loadChunk(kSpaces);
    const size_t mask = size - 1;
    // Kept in locals: the stores below could be to anything, as far as the
    // compiler knows, so what is behind a reference is read again after each.
    size_t base = baseRef, edge = edgeRef;
    uint64_t tab = tabRef, events = eventsRef;
    // Until the next tab the byte at in + i goes to out + grown + i: the
    // output is ahead of the input by what the tabs so far added.
    size_t grown = w - r;
    size_t at = r;  // the first byte not yet copied
    for (;;) {
        if (grown + n + kBlock * size + 4 * kChunk > capacity || base + kBlock + kChunk > capacity) break;
        if (tab) {
            // The tab at x is d bytes after the tab or LF before it: for the
            // first, that may be in a block before; every later one has the
            // tab before it, at least, in this block.
            auto x = static_cast<unsigned>(std::countr_zero(tab));
            size_t d = base + x - tabEdge(events, x, base, edge);
            do {
                const size_t tabAt = base + x;
                char *const shifted = out + grown;
                storeChunk(shifted + at, loadChunk(in + at));
                if (tabAt - at > kChunk) [[unlikely]]
                    for (size_t i = at + kChunk; i < tabAt; i += kChunk) storeChunk(shifted + i, loadChunk(in + i));
                storeChunk(shifted + tabAt, spaces);
                if (!Narrow) storeChunk(shifted + tabAt + kChunk, spaces);
                grown += size - 1 - (PowerOfTwo ? d & mask : d % size);
                at = tabAt + 1;
                tab &= tab - 1;
                x = static_cast<unsigned>(std::countr_zero(tab));  // 64 after the last
                // The events below x moved to the top: the leading zeros are
                // the distance (nothing is used after the last tab).
                d = static_cast<size_t>(std::countl_zero(events << ((kBlock - x) & 63)));
            } while (tab);
        }
        edge = blockEdge(events, base, edge);
        base += kBlock;
        if (base >= n) break;
        const typename Isa::Block v = loadBlock<Isa>(in + base, n - base);
        tab = bytesIn<kTab>(v);
        events = tab | bytesIn<kLineFeed>(v);
    }
    baseRef = base;
    edgeRef = edge;
    tabRef = tab;
    eventsRef = events;
    r = at;
    w = grown + at;
}

// Pass 4: expands tabs to spaces.  In place while every tab is one column
// wide; from the first wider one on into the scratch buffer.
template <class Isa>
bool expandTabs(BodyBuffer &body, TabStops tabs, uint32_t tabSize) {
    const char *const in = body.data;
    const size_t n = body.length, capacity = body.capacity;
    size_t edge = 0, base = 0;
    uint64_t tab = 0, events = 0;
    for (;; base += kBlock) {
        if (base >= n) return true;
        const typename Isa::Block v = loadBlock<Isa>(in + base, n - base);
        tab = bytesIn<kTab>(v);
        events = tab | bytesIn<kLineFeed>(v);
        for (; tab; tab &= tab - 1) {
            const auto x = static_cast<size_t>(std::countr_zero(tab));
            if (tabs.width(static_cast<uint32_t>(base + x - tabEdge(events, x, base, edge))) > 1) goto grow;
            body.data[base + x] = ' ';
        }
        edge = blockEdge(events, base, edge);
    }
grow:
    // The one-column tabs done so far count as the spaces they now are.
    if (!body.scratch || tabSize > 2 * kChunk) return expandTabsOneByOne<Isa>(body, tabs);
    char *const out = body.scratch;
    size_t r = 0, w = 0;  // the text is out[0, w) followed by in[r, n)
    bool complete = true;
    for (;;) {
        // Widths up to 16 take one chunk of spaces.
        if (tabSize > kChunk)
            expandTabsFast<Isa, false, false>(out, in, n, capacity, tabSize, base, tab, events, edge, r, w);
        else if ((tabSize & (tabSize - 1)) == 0)
            expandTabsFast<Isa, true, true>(out, in, n, capacity, tabSize, base, tab, events, edge, r, w);
        else
            expandTabsFast<Isa, false, true>(out, in, n, capacity, tabSize, base, tab, events, edge, r, w);
        if (base >= n) break;
        // Near the end of the buffer: each tab checked, copied exactly.
        for (; tab; tab &= tab - 1) {
            const auto x = static_cast<size_t>(std::countr_zero(tab));
            const size_t at = base + x;
            const size_t width = tabs.width(static_cast<uint32_t>(at - tabEdge(events, x, base, edge)));
            if (w + (n - r) + width - 1 >= capacity) {
                complete = false;
                goto done;
            }
            moveBytes(out + w, in + r, at - r);
            fillBytes<' '>(out + w + (at - r), width);
            w += at - r + width;
            r = at + 1;
        }
        edge = blockEdge(events, base, edge);
        base += kBlock;
        if (base >= n) break;
        const typename Isa::Block v = loadBlock<Isa>(in + base, n - base);
        tab = bytesIn<kTab>(v);
        events = tab | bytesIn<kLineFeed>(v);
    }
done:
    std::memcpy(out + w, in + r, n - r);
    w += n - r;
    out[w] = '\0';
    std::swap(body.data, body.scratch);
    body.length = static_cast<uint32_t>(w);
    return complete;
}

// ---- Passes 5 and 6 ------------------------------------------------------------------------

// Pass 5: doubles every double quote.
bool doubleQuotes(BodyBuffer &body) {
    GrowingText t(body);
    const size_t n = t.inputSize();
    Scanner<kQuote> quotes(t.in(), n);
    for (size_t at = quotes.next(0); at < n; at = quotes.next(at + 1)) {
        if (t.size() + 1 >= t.capacity()) return t.finish(false);
        t.keep(at);
        t.expand<kQuote>(2);
        quotes.rebase(t.in());
    }
    return t.finish(true);
}

// Position of the next LF at or after from that another LF follows, or n.
size_t nextEmptyLine(const char *t, size_t from, size_t n) {
    size_t s = from;
    for (; n - s > kChunk; s += kChunk)
        if (const unsigned m = matchMask<kLineFeed>(t + s) & matchMask<kLineFeed>(t + s + 1))
            return s + static_cast<size_t>(std::countr_zero(m));
    for (; s + 1 < n; ++s)
        if (t[s] == kLineFeed && t[s + 1] == kLineFeed) return s;
    return n;
}

// Pass 6: every run of line feeds becomes one line feed.
size_t stripEmptyLines(char *t, size_t n) {
    size_t r = 0, w = 0;
    for (size_t at = nextEmptyLine(t, 0, n); at < n; at = nextEmptyLine(t, r, n)) {
        if (w != r) moveBytes(t + w, t + r, at + 1 - r);
        w += at + 1 - r;
        r = at + 2;
        while (r < n && t[r] == kLineFeed) ++r;
    }
    if (w != r) moveBytes(t + w, t + r, n - r);
    w += n - r;
    t[w] = '\0';
    return w;
}

template <class Isa>
bool formatBodyWith(BodyBuffer &body, uint16_t flags, bool reflow, uint16_t lineLength, uint16_t tabSize) {
    const TabStops tabs(tabSize);
    body.length = static_cast<uint32_t>(reflow ? resolveLineEndsAndMarkup<Isa, true>(body.data, body.length)
                                               : resolveLineEndsAndMarkup<Isa, false>(body.data, body.length));
    if ((flags & LineWrap) && !wrapLines<Isa>(body, static_cast<long>(lineLength) - 1, tabs)) return false;
    if ((flags & ExpandTabs) && !expandTabs<Isa>(body, tabs, tabSize == 0 ? 1u : tabSize)) return false;
    if ((flags & DatabaseExport) && !doubleQuotes(body)) return false;
    if (flags & StripEmptyLines) body.length = static_cast<uint32_t>(stripEmptyLines(body.data, body.length));
    return true;
}

#if KAVRIN_SCAN_AVX2
// Everything inlined into one function built for AVX2, called only where the
// processor has it.
[[KAVRIN_AVX2, gnu::flatten]] bool formatBodyAvx2(BodyBuffer &body, uint16_t flags, bool reflow, uint16_t lineLength,
                                                  uint16_t tabSize) {
    return formatBodyWith<Avx2>(body, flags, reflow, lineLength, tabSize);
}

// LZCNT has no name __builtin_cpu_supports takes in every compiler: the
// extended CPUID leaf tells.
bool haveLzcnt() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) && (ecx & bit_LZCNT);
}

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                             __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                             __builtin_cpu_supports("pclmul") && haveLzcnt();
    return have;
}
#endif

}  // namespace

bool formatBody(BodyBuffer &body, uint16_t flags, bool reflow, uint16_t lineLength, uint16_t tabSize) {
    if (!body.data || body.capacity == 0) return true;
    if (body.length >= body.capacity) body.length = body.capacity - 1;
#if KAVRIN_SCAN_AVX2
    if (haveAvx2()) return formatBodyAvx2(body, flags, reflow, lineLength, tabSize);
#endif
    return formatBodyWith<Baseline>(body, flags, reflow, lineLength, tabSize);
}

}  // namespace kavrin
