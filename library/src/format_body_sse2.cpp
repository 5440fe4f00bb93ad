// The SSE2 back end of formatBody: blocks of four SSE2 chunks.  Every x86-64
// processor runs it; it is chosen where AVX2 is missing.

#include "format_body.h"

#if defined(__SSE2__)

#include "format_body_sse2.h"
// The chunks come first: the blocks and the passes are built on them.
#include "format_body_blocks.h"
#include "format_body_passes.h"

namespace kavrin::body {

bool formatBodySse2(BodyBuffer &body, uint16_t flags, bool reflow, uint16_t lineLength, uint16_t tabSize) {
    return formatBodyPasses<Baseline>(body, flags, reflow, lineLength, tabSize);
}

}  // namespace kavrin::body

#endif
