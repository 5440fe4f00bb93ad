// The AVX-512 back end of formatBody: a block is one 64-byte register, its
// masks come straight from the compares, a block's kept bytes are packed by
// one VPCOMPRESSB (VBMI2), and its replaced bytes are written by masked
// moves.  Its functions are built for AVX-512 F, BW, VL and VBMI2 (with the
// AVX2 back end's BMI1/2, LZCNT, POPCNT and PCLMUL) and called only where the
// processor and the system have all of them (scanBackEndRuns).

#include "format_body.h"

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>


#include "format_body_sse2.h"
// The chunks come first: the blocks and the passes are built on them.
#include "format_body_blocks.h"

namespace kavrin {
namespace {

#define KAVRIN_AVX512 gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi2,avx2,popcnt,bmi,bmi2,lzcnt,pclmul")

struct MarkupState;

struct Avx512 {
    // The passes hand blocks between their own functions, which are built for
    // the baseline and inlined here only where the compiler optimises: a
    // plain 512-bit value would travel in a register from the functions built
    // for AVX-512 and in memory from the others.  A struct of more than 64
    // bytes travels in memory from both.
    struct alignas(128) Block {
        __m512i v;
    };
    [[KAVRIN_AVX512]] static Block load(const char *p) { return {_mm512_loadu_si512(p)}; }
    [[KAVRIN_AVX512]] static void store(char *p, const Block &b) { _mm512_storeu_si512(p, b.v); }
    [[KAVRIN_AVX512]] static uint64_t prefixParity(uint64_t x) { return carrylessPrefixParity(x); }
    // Bit counts that are 64 for 0 without a branch (TZCNT, LZCNT); the
    // wrap runs its cursors on the back ends that have them.
    [[KAVRIN_AVX512]] static size_t trailingZeros(uint64_t x) { return _tzcnt_u64(x); }
    [[KAVRIN_AVX512]] static size_t leadingZeros(uint64_t x) { return _lzcnt_u64(x); }
    // The blocks of markup, in a function of their own (below).
    static void markupRun(char *t, size_t n, MarkupState &state, bool reflow);
    // Tab expansion, in a function of its own (below).
    static bool expandTabs(BodyBuffer &body, TabStops tabs, uint32_t tabSize);
};

template <char... Cs>
[[KAVRIN_AVX512]] inline uint64_t bytesIn(const Avx512::Block &b) {
    return (uint64_t{0} | ... | static_cast<uint64_t>(_mm512_cmpeq_epi8_mask(b.v, _mm512_set1_epi8(Cs))));
}

// A table lookup by the low four bits of each byte and one compare, as in
// the AVX2 back end: the table holds the blank with those low bits, or 0x80.
// (The shuffle looks up within each 16-byte lane, so the table is there four
// times.)
struct BlankTable {
    alignas(64) char bytes[64];
    constexpr BlankTable() : bytes{} {
        for (size_t i = 0; i < 64; ++i)
            bytes[i] = i % 16 == 0 ? ' ' : i % 16 == 9 ? kTab : i % 16 == 10 ? kLineFeed : '\x80';
    }
};
constexpr BlankTable kBlankTable;

[[KAVRIN_AVX512]] inline uint64_t blanks(const Avx512::Block &b) {
    const __m512i table = _mm512_load_si512(kBlankTable.bytes);
    return static_cast<uint64_t>(_mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(table, b.v), b.v));
}

template <char C>
[[KAVRIN_AVX512]] inline bool anyIn(const Avx512::Block &b) {
    return _mm512_cmpeq_epi8_mask(b.v, _mm512_set1_epi8(C)) != 0;
}

// The block at p of which only the first size bytes are text: a masked
// load, which reads nothing past them (the rest reads as zero bytes).
template <>
[[KAVRIN_AVX512]] inline Avx512::Block loadBlock<Avx512>(const char *p, size_t size) {
    return {_mm512_maskz_loadu_epi8(bitsBelow(size), p)};
}

// The kept bytes packed to the front of the register and stored as a whole
// block at dst (at or before src, so nothing at or after src + 64 is
// written); the replaced bytes are put in first.
template <bool LineFeeds>
[[KAVRIN_AVX512]] inline size_t commitBlock(char *dst, const char *, Avx512::Block b, uint64_t keep, uint64_t toSpace,
                                            uint64_t toLineFeed) {
    __m512i v = _mm512_mask_mov_epi8(b.v, toSpace, _mm512_set1_epi8(' '));
    if constexpr (LineFeeds) v = _mm512_mask_mov_epi8(v, toLineFeed, _mm512_set1_epi8(kLineFeed));
    _mm512_storeu_si512(dst, _mm512_maskz_compress_epi8(keep, v));
    return static_cast<size_t>(std::popcount(keep));
}

}  // namespace
}  // namespace kavrin

#include "format_body_passes.h"

namespace kavrin {
namespace {

// Its few working values stay in registers, away from the rest of the passes.
[[KAVRIN_AVX512, gnu::noinline, gnu::flatten]] void Avx512::markupRun(char *t, size_t n, MarkupState &state,
                                                                      bool reflow) {
    if (reflow)
        kavrin::markupRun<Avx512, true>(t, n, state);
    else
        kavrin::markupRun<Avx512, false>(t, n, state);
}

// The same for tab expansion: the tab loops' values stay in registers, and
// the passes around them keep theirs.
[[KAVRIN_AVX512, gnu::noinline, gnu::flatten]] bool Avx512::expandTabs(BodyBuffer &body, TabStops tabs,
                                                                      uint32_t tabSize) {
    return expandTabsHere<Avx512>(body, tabs, tabSize);
}

}  // namespace
}  // namespace kavrin

namespace kavrin::body {

// Everything inlined into one function built for AVX-512.
[[KAVRIN_AVX512, gnu::flatten]] bool formatBodyAvx512(BodyBuffer &body, uint16_t flags, bool reflow,
                                                      uint16_t lineLength, uint16_t tabSize) {
    return formatBodyPasses<Avx512>(body, flags, reflow, lineLength, tabSize);
}

}  // namespace kavrin::body

#endif
