// formatBody's scan back ends.  The passes are written once, over 64-byte
// blocks of the text turned into bit masks (format_body_blocks.h and the pass
// headers it names); each back end builds them with its own way of making the
// masks, in a file of its own:
//
//   format_body_avx512.cpp    AVX-512 F, BW, VL and VBMI2 (and what AVX2 needs),
//                             chosen at run time where the processor has them
//   format_body_avx2.cpp      AVX2 (with BMI1/2, LZCNT, POPCNT, PCLMUL), chosen
//                             at run time where the processor has them
//   format_body_sse2.cpp      SSE2, every x86-64 processor
//   format_body_portable.cpp  plain 64-bit words, every processor
//
// Every back end gives the same bytes and the same result for every input;
// the tests run each one that the processor can run against the plain
// in-place version of the passes.
#pragma once

#include <cstdint>

#include "run_context.h"

namespace kavrin {

enum class ScanBackEnd { Avx512, Avx2, Sse2, Portable };

// Fastest first.
inline constexpr ScanBackEnd kScanBackEnds[] = {ScanBackEnd::Avx512, ScanBackEnd::Avx2, ScanBackEnd::Sse2,
                                                ScanBackEnd::Portable};

// "avx512", "avx2", "sse2" or "portable".
const char *scanBackEndName(ScanBackEnd backEnd);

// Whether this build has the back end and this processor can run it.
bool scanBackEndRuns(ScanBackEnd backEnd);

// The back end formatBody uses: the fastest that runs here (the portable one
// when the library is built with KAVRIN_PORTABLE_SCAN).
ScanBackEnd selectedScanBackEnd();

// formatBody on the given back end, which must run here.
bool formatBodyOn(ScanBackEnd backEnd, BodyBuffer &body, uint16_t flags, bool reflow, uint16_t lineLength,
                  uint16_t tabSize);

namespace body {
// The six passes built for each back end; the text is terminated at its
// length, and the length is below the capacity.
bool formatBodyAvx512(BodyBuffer &body, uint16_t flags, bool reflow, uint16_t lineLength, uint16_t tabSize);
bool formatBodyAvx2(BodyBuffer &body, uint16_t flags, bool reflow, uint16_t lineLength, uint16_t tabSize);
bool formatBodySse2(BodyBuffer &body, uint16_t flags, bool reflow, uint16_t lineLength, uint16_t tabSize);
bool formatBodyPortable(BodyBuffer &body, uint16_t flags, bool reflow, uint16_t lineLength, uint16_t tabSize);
}  // namespace body

}  // namespace kavrin
