// Pass 3 of formatBody: a line longer than L - 1 columns (a tab counted at
// its expanded width) is broken at its last space, which becomes a LF, or
// else after its last hyphen (not one that is the first byte that does not
// fit), or else cut hard before the first byte that does not fit.  Included
// by the back ends after format_body_blocks.h.
#pragma once

#include "format_body_growing.h"

namespace kavrin {
namespace {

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

// ---- Lines wrapped in place, several stretches at once ----------------------
//
// A LF of the text always ends a line of the wrap (a line that reaches it
// fits), so the lines after one are wrapped the same whatever came before
// it, and where a line starts after an inserted LF does not depend on how
// many were inserted before.  The text is cut after LFs into stretches, and
// one cursor per stretch wraps its lines, all cursors advancing together so
// that the processor overlaps their chains from one line's start to the
// next.  A cursor makes a space a LF in place and notes where it did; the
// LFs to insert after hyphens it only notes.  The insertions are made in
// order afterwards, and when the buffer fills at one, the spaces made LFs
// after it are put back.  A cursor stops at a long word cut hard, when a
// list is full, or in the last 128 bytes of the text; the sequential wrap
// goes on from there to the next stretch.

constexpr size_t kWrapCursors = 4;
// A text shorter than this is one stretch; a stretch starts after the first
// LF within kWrapSplitSearch bytes from a quarter of the text, or not at all.
constexpr size_t kWrapSplitFrom = 4096, kWrapSplitSearch = 2048;
constexpr size_t kWrapLogSize = 1024;
constexpr size_t kWrapInsertsSize = 256;
constexpr size_t kWrapRound = 64;
constexpr size_t kLineInsert = size_t{1} << 62, kLineCut = size_t{1} << 61;

struct WrapStretch {
    size_t begin = 0;     // just after a LF, or 0
    size_t stop = 0;      // lines [begin, stop) are wrapped
    size_t logged = 0;    // spaces made LFs, their positions in log
    size_t inserted = 0;  // LFs to insert, before the positions in inserts
    uint32_t log[kWrapLogSize];
    uint32_t inserts[kWrapInsertsSize];
};

// The smaller and the larger of a and b, without a branch (a compiler may
// make one of a plain choice, and a branch on these mispredicts).
inline size_t lesser(size_t a, size_t b) {
#if defined(__GNUC__) && defined(__x86_64__)
    asm("cmp %1, %0\n\tcmova %1, %0" : "+r"(a) : "r"(b) : "cc");
    return a;
#else
    return a < b ? a : b;
#endif
}
inline long greater(long a, long b) {
#if defined(__GNUC__) && defined(__x86_64__)
    asm("cmp %1, %0\n\tcmovl %1, %0" : "+r"(a) : "r"(b) : "cc");
    return a;
#else
    return a < b ? b : a;
#endif
}
// Whether a byte ends a line in place (a LF, or a space made one): one
// look-up, where two compares would make a branch.
struct LineEnds {
    bool ends[256];
    constexpr LineEnds() : ends{} {
        ends[static_cast<unsigned char>(kLineFeed)] = true;
        ends[static_cast<unsigned char>(' ')] = true;
    }
};
constexpr LineEnds kLineEnds;
inline bool endsLine(char c) { return kLineEnds.ends[static_cast<unsigned char>(c)]; }

// a where the condition is not 0, else b, without a branch.
inline size_t choose(size_t condition, size_t a, size_t b) {
#if defined(__GNUC__) && defined(__x86_64__)
    asm("test %2, %2\n\tcmovnz %1, %0" : "+r"(b) : "r"(a), "r"(condition) : "cc");
    return b;
#else
    return condition ? a : b;
#endif
}

// The line at line, limit <= 64 columns, with a tab before its end (the
// masks are those of its first 64 bytes, within the limit): as
// quickLineEnd.  A line with a tab is common, so its choices take no branch.
template <class Isa>
inline char tabLineEnd(const char *line, size_t limit, uint64_t lfs, uint64_t tabsIn, uint64_t breaks,
                       TabStops tabs, size_t &pos) {
    const size_t lf = Isa::trailingZeros(lfs);  // 64: none
    const size_t tab = Isa::trailingZeros(tabsIn);
    const size_t secondTab = Isa::trailingZeros(tabsIn & (tabsIn - 1));
    // p: the first byte that does not fit, the tab counted at its width.
    const long afterTab = static_cast<long>(limit + 1) - static_cast<long>(tabs.width(static_cast<uint32_t>(tab)));
    const auto p = static_cast<size_t>(greater(static_cast<long>(tab + 1), afterTab));  // 1 to limit
    const char first = line[p];
    const uint64_t before = breaks & (kAll >> (64 - p));
    const size_t last = 63 - Isa::leadingZeros(before);  // all ones without one
    const size_t end = choose(endsLine(first), p, last);
    const size_t fits = lesser(lf, p);
    pos = lesser(choose(lf < p, lf, end), p);
    return static_cast<char>(choose(secondTab >= fits, static_cast<unsigned char>(line[pos]), 0));
}

// The line at line, limit <= 64 columns: sets pos to the position of its
// LF, or of the space that ends it, and returns the byte there; when it
// needs a LF inserted or a second tab comes before its end, the byte it
// returns is neither a LF nor a space.  The text must hold at least 65
// bytes from line.  Whether a line ends at a LF, at the space just past the
// limit or at one before it differs from line to line, so that choice takes
// no branch.
template <class Isa>
inline char quickLineEnd(const char *line, size_t limit, uint64_t inLine, TabStops tabs, size_t &pos) {
    const typename Isa::Block v = Isa::load(line);
    const char first = line[limit];  // the first byte that does not fit, without a tab
    const uint64_t lfs = bytesIn<kLineFeed>(v) & inLine, tabsIn = bytesIn<kTab>(v) & inLine;
    const uint64_t breaks = bytesIn<' ', '-'>(v) & ~uint64_t{1};
    if (tabsIn) [[unlikely]]
        return tabLineEnd<Isa>(line, limit, lfs, tabsIn, breaks, tabs, pos);
    const uint64_t before = breaks & inLine;
    // Rarely without a break point: that may branch.
    const size_t last = before ? 63 - Isa::leadingZeros(before) : limit;
    const size_t end = choose(endsLine(first), limit, last);
    pos = choose(lfs, Isa::trailingZeros(lfs), end);
    return line[pos];
}

// The line at line measured the general way (limit < 128, 128 bytes of text
// from line): the position of its LF or of the space that ends it, or
// kLineInsert with the position after its hyphen, where a LF is inserted,
// or kLineCut for a long word cut hard.
template <class Isa>
inline size_t measuredLineEnd(const char *line, size_t size, long limit, TabStops tabs) {
    size_t p, j = 0;
    long col;
    const bool fits = limit <= static_cast<long>(kBlock) ? measureWindow<Isa, 1>(line, size, limit, tabs, p, col, j)
                                                         : measureWindow<Isa, 2>(line, size, limit, tabs, p, col, j);
    if (fits) return p;
    if (j == 0) return kLineCut;
    return line[j] == ' ' ? j : kLineInsert | (j + 1);
}

// One cursor: the start of its next line, where it ends (the text's start
// once it has stopped), its log's length.
struct WrapCursor {
    char *at, *end;
    size_t logged;
};

// Wraps the next line of the cursor K, if it has one; whether it had.
// Unchecked, the caller knows it has one.  A cursor stopped at a long word
// that is called again measures the same line again and stays where it is.
template <class Isa, bool Quick, bool Checked, size_t K>
[[gnu::always_inline]] inline bool wrapCursorLine(WrapCursor &c, WrapStretch (&st)[kWrapCursors], char *in, size_t n,
                                                  long limit, TabStops tabs, uint64_t inLine) {
    if (Checked && c.at >= c.end) return false;
    uint32_t *log = st[K].log;
    char *line = c.at;
    size_t pos = 0;
    char b = Quick ? quickLineEnd<Isa>(line, static_cast<size_t>(limit), inLine, tabs, pos) : 0;
    if (!endsLine(b)) [[unlikely]] {
        pos = measuredLineEnd<Isa>(line, static_cast<size_t>(in + n - line), limit, tabs);
        if (pos == kLineCut) {  // the sequential wrap cuts runs of long words faster
            c.end = in;
            return false;
        }
        if (pos & kLineInsert) {
            c.at += pos & ~kLineInsert;
            st[K].inserts[st[K].inserted++] = static_cast<uint32_t>(c.at - in);
            return true;
        }
        b = line[pos];
    }
    line[pos] = kLineFeed;
    log[c.logged] = static_cast<uint32_t>(line + pos - in);
    c.logged += static_cast<unsigned char>(b) >> 5;  // a space 1, a LF 0
    c.at = line + pos + 1;
    return true;
}

// Cuts the text into up to kWrapCursors stretches and wraps each in place up
// to its end, a long word cut hard, a full list, or the last 128 bytes of
// the text.  Returns the number of stretches.
template <class Isa, bool Quick>
size_t wrapStretches(char *in, size_t n, long limit, TabStops tabs, WrapStretch (&st)[kWrapCursors]) {
    size_t count = 1;
    st[0].begin = 0;
    if (n >= kWrapSplitFrom) {
        for (size_t k = 1; k < kWrapCursors; ++k) {
            const size_t from = std::max(n / kWrapCursors * k, st[count - 1].begin + 2 * kBlock);
            const size_t until = std::min(from + kWrapSplitSearch, n - 4 * kBlock);
            if (from >= until) break;
            if (const void *lf = std::memchr(in + from, kLineFeed, until - from))
                st[count++].begin = static_cast<size_t>(static_cast<const char *>(lf) - in) + 1;
        }
    }
    WrapCursor c[kWrapCursors];
    for (size_t k = 0; k < kWrapCursors; ++k)
        c[k] = {in + st[k].begin, in + (k >= count ? 0 : k + 1 < count ? st[k + 1].begin : n - 2 * kBlock + 1), 0};
    const uint64_t inLine = bitsBelow(Quick ? static_cast<size_t>(limit) : 0);
    const auto lines = [&]<bool Checked, size_t... K>(std::index_sequence<K...>) {
        return (wrapCursorLine<Isa, Quick, Checked, K>(c[K], st, in, n, limit, tabs, inLine) | ...);
    };
    // A line adds at most one entry to a log or to a list of insertions and
    // moves its cursor on by at most limit + 1 bytes.  So the lists are
    // checked once a round of kWrapRound lines, and while every cursor has
    // room for a round before its end, the lines of the round do not check
    // for it (a stopped cursor has none).
    const size_t roundBytes = kWrapRound * static_cast<size_t>(limit + 1);
    for (bool active = true; active;) {
        size_t room = ~size_t{0};
        for (const WrapCursor &cursor : c)
            room = std::min(room, cursor.at < cursor.end ? static_cast<size_t>(cursor.end - cursor.at) : 0);
        if (room >= roundBytes) {
            for (size_t i = 0; i < kWrapRound; ++i)
                lines.template operator()<false>(std::make_index_sequence<kWrapCursors>());
        } else {
            for (size_t i = 0; i < kWrapRound && active; ++i)
                active = lines.template operator()<true>(std::make_index_sequence<kWrapCursors>());
        }
        for (size_t k = 0; k < kWrapCursors; ++k)
            if (c[k].logged > kWrapLogSize - kWrapRound || st[k].inserted > kWrapInsertsSize - kWrapRound) c[k].end = in;
    }
    for (size_t k = 0; k < count; ++k) {
        st[k].stop = static_cast<size_t>(c[k].at - in);
        st[k].logged = c[k].logged;
    }
    return count;
}

// Wraps the lines from start on up to until (a line start) one by one;
// false when the buffer is full.
template <class Isa>
bool wrapSequentially(GrowingText<Isa> &t, size_t start, size_t until, long limit, TabStops tabs,
                      LineMasks<Isa> &masks, Scanner<Isa, kTab, kLineFeed> &events,
                      Scanner<Isa, ' ', '-'> &breaks) {
    const size_t n = t.inputSize();
    bool plainLines = false;  // the line before had no tab or LF to measure, and no break point
    while (start < until) {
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
                if (t.size() + 1 >= t.capacity()) return false;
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
        if (t.size() + 1 >= t.capacity()) return false;
        start = j != 0 ? start + j + 1 : p;
        t.keep(start);
        t.insert(kLineFeed);
    }
    return true;
}

// Wraps lines longer than lineLength - 1 columns (tabs counted at their
// expanded width) at the last space, or after the last hyphen, or hard.
template <class Isa>
bool wrapLines(BodyBuffer &body, long limit, TabStops tabs) {
    WrapStretch stretches[kWrapCursors];
    size_t count = 1;
    // The cursors pay where the back end finds the bytes of a block and
    // counts bits in a few instructions; the others wrap line by line.
    if constexpr (requires(uint64_t x) { Isa::trailingZeros(x); }) {
        if (limit > 0 && limit < 2 * static_cast<long>(kBlock) && body.length >= 2 * kBlock) {
            count = limit <= static_cast<long>(kBlock)
                        ? wrapStretches<Isa, true>(body.data, body.length, limit, tabs, stretches)
                        : wrapStretches<Isa, false>(body.data, body.length, limit, tabs, stretches);
        }
    }
    GrowingText<Isa> t(body);
    const size_t n = t.inputSize();
    // On a full buffer the spaces the cursors made LFs at and after from in
    // stretch k and after it get their spaces back.
    const auto full = [&](size_t k, size_t from) {
        for (; k < count; ++k)
            for (size_t i = 0; i < stretches[k].logged; ++i)
                if (stretches[k].log[i] >= from) t.setUnread(stretches[k].log[i], ' ');
        return t.finish(false);
    };
    LineMasks<Isa> masks(n);
    // Stretches without tabs, LFs, spaces or hyphens, found once: for long
    // words, and for long lines that may lack any.
    Scanner<Isa, kTab, kLineFeed> events(t.in(), n);
    Scanner<Isa, ' ', '-'> breaks(t.in(), n);
    for (size_t k = 0; k < count; ++k) {
        const WrapStretch &st = stretches[k];
        for (size_t i = 0; i < st.inserted; ++i) {
            if (t.size() + 1 >= t.capacity()) return full(k, st.inserts[i]);
            t.keep(st.inserts[i]);
            t.insert(kLineFeed);
        }
        const size_t until = k + 1 < count ? stretches[k + 1].begin : n;
        if (!wrapSequentially(t, st.stop, until, limit, tabs, masks, events, breaks)) return full(k + 1, 0);
    }
    return t.finish(true);
}

}  // namespace
}  // namespace kavrin
