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

// Wraps lines longer than lineLength - 1 columns (tabs counted at their
// expanded width) at the last space, or after the last hyphen, or hard.
template <class Isa>
bool wrapLines(BodyBuffer &body, long limit, TabStops tabs) {
    GrowingText<Isa> t(body);
    const size_t n = t.inputSize();
    LineMasks<Isa> masks(n);
    // Stretches without tabs, LFs, spaces or hyphens, found once: for long
    // words, and for long lines that may lack any.
    Scanner<Isa, kTab, kLineFeed> events(t.in(), n);
    Scanner<Isa, ' ', '-'> breaks(t.in(), n);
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

}  // namespace
}  // namespace kavrin
