// The AVX2 back end of formatBody: blocks of two AVX2 registers, kept bytes
// packed with byte shuffles, literal-mode parity from a carry-less multiply.
// Its functions are built for AVX2 (with BMI1/2, LZCNT, POPCNT and PCLMUL)
// and called only where the processor has all of them (scanBackEndRuns).

#include "format_body.h"

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#include "format_body_sse2.h"
// The chunks come first: the blocks and the passes are built on them.
#include "format_body_blocks.h"

namespace kavrin {
namespace {

#define KAVRIN_AVX2 gnu::target("avx2,popcnt,bmi,bmi2,lzcnt,pclmul")

struct MarkupState;

struct Avx2 {
    struct Block {
        __m256i lo, hi;
    };
    // Packing a block takes eight table look-ups and shuffles: copying around
    // up to four removed bytes costs less (CR LF lines of 16 to 20 bytes have
    // three or four CRs a block).
    static constexpr int kCopyAroundMost = 4;
    // The markup loop works out the edits of this many blocks before it
    // packs them (markupRun).
    static constexpr size_t kMarkupBatch = 16;
    static constexpr bool kMarkupJoinsInEdits = true;
    [[KAVRIN_AVX2]] static Block load(const char *p) {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32))};
    }
    [[KAVRIN_AVX2]] static void store(char *p, const Block &b) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), b.lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + 32), b.hi);
    }
    [[KAVRIN_AVX2]] static uint64_t prefixParity(uint64_t x) { return carrylessPrefixParity(x); }
    // Bit counts that are 64 for 0 without a branch (TZCNT, LZCNT); the
    // wrap runs its cursors on the back ends that have them.
    [[KAVRIN_AVX2]] static size_t trailingZeros(uint64_t x) { return _tzcnt_u64(x); }
    [[KAVRIN_AVX2]] static size_t leadingZeros(uint64_t x) { return _lzcnt_u64(x); }
    // The blocks of markup, in a function of their own (below), and the
    // packing of each (packMarkupBlock).
    static void markupRun(char *t, size_t n, MarkupState &state, bool reflow);
    static size_t packMarkup(char *dst, const Block &b, const uint64_t &keep, uint64_t replaced);
    // Tab expansion, in a function of its own (below).
    static bool expandTabs(BodyBuffer &body, TabStops tabs, uint32_t tabSize);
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
                                           -128, -128, -128, -128, ' ', -128, -128, -128, -128, -128, -128, -128, -128,
                                           kTab, kLineFeed, -128, -128, -128, -128, -128);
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

// Byte positions of the kept bytes of every 8-bit keep mask, for the byte
// shuffle, low half and high half of a chunk.
struct alignas(8) CompactTables {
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

// The 64 bytes of a block, each 0xFF where its bit of m is set: the mask's
// bytes are copied to every lane once, and each half picks its own.
struct SpreadBits {
    __m256i lo, hi;
};
[[KAVRIN_AVX2]] inline SpreadBits spreadBits(uint64_t m) {
    const __m256i pickLo = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3,
                                            3, 3, 3, 3, 3, 3, 3);
    const __m256i pickHi = _mm256_setr_epi8(4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 7,
                                            7, 7, 7, 7, 7, 7, 7);
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201u));
    const __m256i bytes = _mm256_set1_epi64x(static_cast<long long>(m));
    return {_mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(bytes, pickLo), bit), bit),
            _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(bytes, pickHi), bit), bit)};
}

// The bytes of toSpace replaced by spaces and those of toLineFeed by LFs,
// without a branch on where they are (with LineFeeds false, toLineFeed is
// 0).  Only LFs are made spaces (joined) and only at signs LFs (of "@b"),
// so the byte itself tells which a replaced one becomes (a look-up by its
// low four bits), and one mask is spread to bytes instead of two.
template <bool LineFeeds>
[[KAVRIN_AVX2]] inline void replaceBytes(Avx2::Block &b, uint64_t toSpace, uint64_t toLineFeed) {
    if constexpr (LineFeeds) {
        const __m256i becomes = _mm256_setr_epi8(kLineFeed, 0, 0, 0, 0, 0, 0, 0, 0, 0, ' ', 0, 0, 0, 0, 0, kLineFeed,
                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, ' ', 0, 0, 0, 0, 0);
        const SpreadBits rep = spreadBits(toSpace | toLineFeed);
        b.lo = _mm256_blendv_epi8(b.lo, _mm256_shuffle_epi8(becomes, b.lo), rep.lo);
        b.hi = _mm256_blendv_epi8(b.hi, _mm256_shuffle_epi8(becomes, b.hi), rep.hi);
    } else {
        const __m256i space = _mm256_set1_epi8(' ');
        const SpreadBits rep = spreadBits(toSpace);
        b.lo = _mm256_blendv_epi8(b.lo, space, rep.lo);
        b.hi = _mm256_blendv_epi8(b.hi, space, rep.hi);
    }
}

// The byte order that packs the kept bytes of two 8-byte groups (keep masks
// k0 and k1) to the front of each: the second group's half loaded straight
// into the high half.
[[KAVRIN_AVX2]] inline __m128i packOrder(unsigned k0, unsigned k1) {
    const __m128d low = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(kCompact.low[k0])));
    return _mm_castpd_si128(_mm_loadh_pd(low, reinterpret_cast<const double *>(kCompact.high[k1])));
}

// The 16 bytes of v, its two 8-byte groups, at dst and at dst + w0 (the
// high one stored straight from the register, at any address).
using UnalignedDouble [[gnu::aligned(1), gnu::may_alias]] = double;
[[KAVRIN_AVX2]] inline void storeGroups(char *dst, size_t w0, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), v);
    *reinterpret_cast<UnalignedDouble *>(dst + w0) = _mm_castsi128_pd(v)[1];
}

// The kept bytes of a 32-byte half at dst; returns how many.  Each 8-byte
// group is packed to its front by one byte shuffle and stored whole, 8
// bytes wide.
[[KAVRIN_AVX2]] inline size_t packHalf(char *dst, __m256i v, uint32_t keep) {
    const unsigned k0 = keep & 0xFF, k1 = keep >> 8 & 0xFF, k2 = keep >> 16 & 0xFF, k3 = keep >> 24;
    const __m256i order = _mm256_inserti128_si256(_mm256_castsi128_si256(packOrder(k0, k1)), packOrder(k2, k3), 1);
    const __m256i packed = _mm256_shuffle_epi8(v, order);
    const size_t w0 = static_cast<size_t>(std::popcount(k0)), w1 = w0 + static_cast<size_t>(std::popcount(k1));
    const size_t w2 = w1 + static_cast<size_t>(std::popcount(k2));
    storeGroups(dst, w0, _mm256_castsi256_si128(packed));
    storeGroups(dst + w1, w2 - w1, _mm256_extracti128_si256(packed, 1));
    return w2 + static_cast<size_t>(std::popcount(k3));
}

// The kept bytes of a block of markup at dst, packed as commitBlock<true>
// does, with the bytes of replaced replaced; returns how many.  The keep mask
// is read from memory a byte (an 8-byte group) at a time: each byte is a
// table index and a count, which saves taking the mask apart in registers.
[[KAVRIN_AVX2]] inline size_t packMarkupBlock(char *dst, Avx2::Block b, const uint64_t &keep, uint64_t replaced) {
    if (replaced) replaceBytes<true>(b, replaced, 0);
    const auto *k = reinterpret_cast<const uint8_t *>(&keep);
    const __m256i lo = _mm256_shuffle_epi8(
        b.lo, _mm256_inserti128_si256(_mm256_castsi128_si256(packOrder(k[0], k[1])), packOrder(k[2], k[3]), 1));
    const __m256i hi = _mm256_shuffle_epi8(
        b.hi, _mm256_inserti128_si256(_mm256_castsi128_si256(packOrder(k[4], k[5])), packOrder(k[6], k[7]), 1));
    const auto count = [k](size_t i) { return static_cast<size_t>(std::popcount(k[i])); };
    const size_t w1 = count(0) + count(1), w3 = w1 + count(2) + count(3), w5 = w3 + count(4) + count(5);
    storeGroups(dst, count(0), _mm256_castsi256_si128(lo));
    storeGroups(dst + w1, count(2), _mm256_extracti128_si256(lo, 1));
    storeGroups(dst + w3, count(4), _mm256_castsi256_si128(hi));
    storeGroups(dst + w5, count(6), _mm256_extracti128_si256(hi, 1));
    return w5 + count(6) + count(7);
}

[[KAVRIN_AVX2]] inline size_t Avx2::packMarkup(char *dst, const Block &b, const uint64_t &keep, uint64_t replaced) {
    return packMarkupBlock(dst, b, keep, replaced);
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

}  // namespace
}  // namespace kavrin

#include "format_body_passes.h"

namespace kavrin {
namespace {

// Its few working values stay in registers, away from the rest of the passes.
[[KAVRIN_AVX2, gnu::noinline, gnu::flatten]] void Avx2::markupRun(char *t, size_t n, MarkupState &state, bool reflow) {
    if (reflow)
        kavrin::markupRun<Avx2, true>(t, n, state);
    else
        kavrin::markupRun<Avx2, false>(t, n, state);
}

// The same for tab expansion: the tab loops' values stay in registers, and
// the passes around them keep theirs.
[[KAVRIN_AVX2, gnu::noinline, gnu::flatten]] bool Avx2::expandTabs(BodyBuffer &body, TabStops tabs, uint32_t tabSize) {
    return expandTabsHere<Avx2>(body, tabs, tabSize);
}

}  // namespace
}  // namespace kavrin

namespace kavrin::body {

// Everything inlined into one function built for AVX2.
[[KAVRIN_AVX2, gnu::flatten]] bool formatBodyAvx2(BodyBuffer &body, uint16_t flags, bool reflow, uint16_t lineLength,
                                                  uint16_t tabSize) {
    return formatBodyPasses<Avx2>(body, flags, reflow, lineLength, tabSize);
}

}  // namespace kavrin::body

#endif
