// The six passes of formatBody for one back end, in their order.  Included
// by each back end's file after it has defined its chunks (and blocks, if it
// has its own); see format_body_blocks.h.
#pragma once

#include "format_body_markup.h"
#include "format_body_quotes_lines.h"
#include "format_body_tabs.h"
#include "format_body_wrap.h"

namespace kavrin {
namespace {

template <class Isa>
bool formatBodyPasses(BodyBuffer &body, uint16_t flags, bool reflow, uint16_t lineLength, uint16_t tabSize) {
    const TabStops tabs(tabSize);
    body.length = static_cast<uint32_t>(reflow ? resolveLineEndsAndMarkup<Isa, true>(body.data, body.length)
                                               : resolveLineEndsAndMarkup<Isa, false>(body.data, body.length));
    if ((flags & LineWrap) && !wrapLines<Isa>(body, static_cast<long>(lineLength) - 1, tabs)) return false;
    if ((flags & ExpandTabs) && !expandTabs<Isa>(body, tabs, tabSize == 0 ? 1u : tabSize)) return false;
    if ((flags & DatabaseExport) && !doubleQuotes(body)) return false;
    if (flags & StripEmptyLines) body.length = static_cast<uint32_t>(stripEmptyLines(body.data, body.length));
    return true;
}

}  // namespace
}  // namespace kavrin
