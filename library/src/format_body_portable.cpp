// The portable back end of formatBody: chunks of two 64-bit words, their
// bytes compared by word arithmetic.  Every processor runs it; it is chosen
// where SSE2 is missing, or always when the library is built with
// KAVRIN_PORTABLE_SCAN.

#include <bit>
#include <cstdint>
#include <cstring>

#include "format_body.h"

namespace kavrin {
namespace {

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

}  // namespace
}  // namespace kavrin

// The chunks come first: the blocks and the passes are built on them.
#include "format_body_blocks.h"
#include "format_body_passes.h"

namespace kavrin::body {

bool formatBodyPortable(BodyBuffer &body, uint16_t flags, bool reflow, uint16_t lineLength, uint16_t tabSize) {
    return formatBodyPasses<Baseline>(body, flags, reflow, lineLength, tabSize);
}

}  // namespace kavrin::body
