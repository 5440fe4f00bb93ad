// Passes 5 and 6 of formatBody: quote doubling and empty-line removal.
// Included by the back ends after format_body_blocks.h.
#pragma once

#include "format_body_growing.h"

namespace kavrin {
namespace {

// Pass 5: doubles every double quote.
bool doubleQuotes(BodyBuffer &body) {
    GrowingText<> t(body);
    const size_t n = t.inputSize();
    Scanner<Baseline, kQuote> quotes(t.in(), n);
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

}  // namespace
}  // namespace kavrin
