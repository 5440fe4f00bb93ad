// The 16-byte chunks of the SSE2 and AVX2 back ends: SSE2 registers.
// Included only where the compiler targets SSE2 (every x86-64 processor).
#pragma once

#include <emmintrin.h>
#include <wmmintrin.h>

#include <cstdint>

namespace kavrin {
namespace {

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

// Bit b set when an odd number of bits at or below b are set: one
// carry-less multiplication by all ones (for the back ends that have PCLMUL).
[[gnu::target("sse2,pclmul")]] inline uint64_t carrylessPrefixParity(uint64_t x) {
    const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(x)), _mm_set1_epi64x(-1), 0);
    return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
}

}  // namespace
}  // namespace kavrin
