// Normalisation of a message text: six passes over the body buffer.
//
// Each pass streams over the text once.  Passes that only shrink it compact in
// place with a read and a write index; passes that may grow it edit in place
// until their first insertion and from then on write to the scratch buffer.
// The bytes a pass cares about are found as bit masks over blocks of 64
// bytes, and short runs between them are moved inline, so the cost stays
// linear in the text and low per byte handled, whatever the line length or
// tab size.

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__) && !defined(KAVRIN_PORTABLE_SCAN)
#include <emmintrin.h>
#define KAVRIN_SCAN_SSE2 1
#endif

#include "kavrinw.h"
#include "text_engine.h"

namespace kavrin {

namespace {

constexpr char kLineFeed = '\n';
constexpr char kReturn = '\r';
constexpr char kEndOfFile = 0x1A;
constexpr char kAt = '@';
constexpr char kTab = '\t';
constexpr char kQuote = '"';

// ---- Byte search -------------------------------------------------------------------

constexpr size_t kBlock = 16;

template <char... Cs>
inline bool isAny(char c) {
    return ((c == Cs) || ...);
}

#if KAVRIN_SCAN_SSE2

// Bit b set when byte b of p[0, 16) is one of Cs.
template <char... Cs>
inline unsigned matchMask(const char *p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i m = _mm_setzero_si128();
    ((m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(Cs)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}

#else

using Word = uint64_t;
constexpr Word kOnes = 0x0101010101010101u;
constexpr Word kLow7 = 0x7F7F7F7F7F7F7F7Fu;

// 0x80 in every byte of x that is zero and 0 elsewhere; exact for every byte
// (no borrow from one byte into the next).
inline Word zeroBytes(Word x) { return ~(((x & kLow7) + kLow7) | x | kLow7); }

template <char... Cs>
inline unsigned wordMask(const char *p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    const Word m = (zeroBytes(w ^ (kOnes * static_cast<unsigned char>(Cs))) | ...);
    // Gathers the eight 0x80 marks into eight bits, byte 0 lowest.
    return static_cast<unsigned>(((m >> 7) * 0x0102040810204080u) >> 56);
}

template <char... Cs>
inline unsigned matchMask(const char *p) {
    return wordMask<Cs...>(p) | (wordMask<Cs...>(p + 8) << 8);
}

#endif

// 64 match bits for p[0, 64).
template <char... Cs>
inline uint64_t matchMask64(const char *p) {
    return uint64_t{matchMask<Cs...>(p)} | uint64_t{matchMask<Cs...>(p + 16)} << 16 |
           uint64_t{matchMask<Cs...>(p + 32)} << 32 | uint64_t{matchMask<Cs...>(p + 48)} << 48;
}

// Number of set bits of a block mask (std::popcount may be a library call).
inline unsigned countBits(unsigned m) {
    m = m - ((m >> 1) & 0x5555u);
    m = (m & 0x3333u) + ((m >> 2) & 0x3333u);
    m = (m + (m >> 4)) & 0x0F0Fu;
    return (m + (m >> 8)) & 0x1Fu;
}

// Last byte in [begin, end) that is one of Cs, or nullptr.
template <char... Cs>
const char *findLast(const char *begin, const char *end) {
    for (; static_cast<size_t>(end - begin) >= kBlock; end -= kBlock)
        if (const unsigned m = matchMask<Cs...>(end - kBlock)) return end - kBlock + (31 - std::countl_zero(m));
    while (end > begin)
        if (isAny<Cs...>(*--end)) return end;
    return nullptr;
}

// Finds the bytes of the set Cs in a text, front to back.  It keeps the mask
// of the block it last loaded, so bytes close together cost no new load, and
// it remembers the stretch it found free of them, so a long run is scanned
// once however often it is asked about.  The text at and after every position
// asked about must stay as it was when scanned.
template <char... Cs>
class Scanner {
public:
    Scanner(const char *text, size_t n) : text_(text), n_(n) {}
    // The text moved in memory; positions and contents stay the same.
    void rebase(const char *text) { text_ = text; }

    // Position of the first byte of the set at or after pos, or n.
    size_t next(size_t pos) {
        if (pos >= from_ && pos <= hit_) return hit_;
        from_ = pos;
        if (pos >= blockStart_ && pos < blockEnd_) {
            const uint64_t m = mask_ & (~uint64_t{0} << (pos - blockStart_));
            if (m) return hit_ = blockStart_ + static_cast<size_t>(std::countr_zero(m));
            pos = blockEnd_;
        }
        return scan(pos);
    }

private:
    [[gnu::noinline]] size_t scan(size_t pos) {
        for (; n_ - pos >= 4 * kBlock; pos += 4 * kBlock)
            if (const uint64_t m = matchMask64<Cs...>(text_ + pos)) return remember(pos, 4 * kBlock, m);
        for (; n_ - pos >= kBlock; pos += kBlock)
            if (const unsigned m = matchMask<Cs...>(text_ + pos)) return remember(pos, kBlock, m);
        while (pos < n_ && !isAny<Cs...>(text_[pos])) ++pos;
        return hit_ = pos;
    }

    size_t remember(size_t start, size_t size, uint64_t mask) {
        blockStart_ = start;
        blockEnd_ = start + size;
        mask_ = mask;
        return hit_ = start + static_cast<size_t>(std::countr_zero(mask));
    }

    const char *text_;
    size_t n_;
    size_t from_ = 1, hit_ = 0;  // no byte of the set in [from_, hit_)
    size_t blockStart_ = 0, blockEnd_ = 0;  // mask_ covers [blockStart_, blockEnd_)
    uint64_t mask_ = 0;
};

// Calls on(pos) for every position in [0, n) that holds one of Cs, in order;
// on returns the position to go on from (after pos), and the bytes before it
// are not looked at again.  The mask of a block is taken when the block is
// reached, so the text from the position to go on from onwards must be as it
// was; text is read through the pointer it refers to, which may move.
template <char... Cs, class On>
inline void forEach(const char *const &text, size_t n, On &&on) {
    constexpr size_t kSpan = 4 * kBlock;
    size_t from = 0;
    for (size_t base = 0; base < n && from < n; base += kSpan) {
        if (from >= base + kSpan) continue;
        uint64_t m;
        if (n - base >= kSpan) {
            m = matchMask64<Cs...>(text + base);
        } else {  // the last bytes, through a padded copy
            char last[kSpan] = {};
            std::memcpy(last, text + base, n - base);
            m = matchMask64<Cs...>(last) & ((uint64_t{1} << (n - base)) - 1);
        }
        if (from > base) m &= ~uint64_t{0} << (from - base);
        while (m) {
            from = on(base + static_cast<size_t>(std::countr_zero(m)));
            if (from >= base + kSpan) break;
            m &= ~uint64_t{0} << (from - base);
        }
    }
}

// ---- Moving bytes ----------------------------------------------------------------------

// A run of sizeof(Word) to 2 * sizeof(Word) bytes as two overlapping words,
// both loaded before either is stored.
template <class Word>
inline void moveHeadAndTail(char *dst, const char *src, size_t len) {
    Word head, tail;
    std::memcpy(&head, src, sizeof head);
    std::memcpy(&tail, src + len - sizeof tail, sizeof tail);
    std::memcpy(dst, &head, sizeof head);
    std::memcpy(dst + len - sizeof tail, &tail, sizeof tail);
}

// Moves len bytes to dst at or before src (or to another buffer), the way
// every pass moves text; runs up to 256 bytes are copied inline.
inline void moveBytes(char *dst, const char *src, size_t len) {
    if (len > 256) {
        std::memmove(dst, src, len);
    } else if (len > 16) {
        // The tail is loaded first since the forward copy may overwrite it.
        char tail[16], chunk[16];
        std::memcpy(tail, src + len - 16, 16);
        for (size_t i = 0; i + 16 < len; i += 16) {
            std::memcpy(chunk, src + i, 16);
            std::memcpy(dst + i, chunk, 16);
        }
        std::memcpy(dst + len - 16, tail, 16);
    } else if (len >= 8) {
        moveHeadAndTail<uint64_t>(dst, src, len);
    } else if (len >= 4) {
        moveHeadAndTail<uint32_t>(dst, src, len);
    } else if (len > 0) {
        const char a = src[0], b = src[len / 2], c = src[len - 1];
        dst[0] = a;
        dst[len / 2] = b;
        dst[len - 1] = c;
    }
}

// memset for the widths of tabs (up to 32), inline.
template <char C>
inline void fillBytes(char *dst, size_t len) {
    static constexpr char kRun[16] = {C, C, C, C, C, C, C, C, C, C, C, C, C, C, C, C};
    if (len > 32) {
        std::memset(dst, C, len);
    } else if (len >= 16) {
        std::memcpy(dst, kRun, 16);
        std::memcpy(dst + len - 16, kRun, 16);
    } else if (len >= 8) {
        std::memcpy(dst, kRun, 8);
        std::memcpy(dst + len - 8, kRun, 8);
    } else if (len >= 4) {
        std::memcpy(dst, kRun, 4);
        std::memcpy(dst + len - 4, kRun, 4);
    } else if (len > 0) {
        dst[0] = dst[len / 2] = dst[len - 1] = C;
    }
}

// Tab widths: stops every size columns (a size of 0 counts as 1; a power of
// two needs no division).
class TabStops {
public:
    explicit TabStops(uint16_t size) : size_(size == 0 ? 1u : size), powerOfTwo_((size_ & (size_ - 1)) == 0) {}
    uint32_t width(uint32_t col) const { return size_ - (powerOfTwo_ ? col & (size_ - 1) : col % size_); }
    uint32_t maxWidth() const { return size_; }

private:
    uint32_t size_;
    bool powerOfTwo_;
};

// ---- Output of a pass that may grow the text ------------------------------------------
//
// The current text is out[0, w) followed by in[r, n).  Until the first
// insertion in and out are the same buffer and w == r, so kept text is not
// moved at all.  At the first insertion the output moves to the scratch
// buffer; without one, the unread rest moves to the end of the buffer and the
// output is written from the front, which the size checks keep behind the
// read position.
class GrowingText {
public:
    explicit GrowingText(BodyBuffer &body) : body_(body), in_(body.data), out_(body.data), n_(body.length) {}

    // The input; a reference, since the input moves when it grows without a
    // scratch buffer.
    const char *const &in() const { return in_; }
    size_t inputSize() const { return n_; }
    size_t readPos() const { return r_; }
    size_t size() const { return w_ + (n_ - r_); }
    size_t capacity() const { return body_.capacity; }

    // Keeps the input up to (not including) position end.
    void keep(size_t end) {
        if (out_ + w_ != in_ + r_) moveBytes(out_ + w_, in_ + r_, end - r_);
        w_ += end - r_;
        r_ = end;
    }
    // Replaces the next input byte by c.
    void replace(char c) {
        out_[w_++] = c;
        ++r_;
    }
    // Inserts c before the next input byte.
    void insert(char c) {
        startGrowing();
        out_[w_++] = c;
    }
    // Replaces the next input byte by count copies of C.
    template <char C>
    void expand(size_t count) {
        if (count > 1) startGrowing();
        fillBytes<C>(out_ + w_, count);
        w_ += count;
        ++r_;
    }
    // Ends the pass with the rest of the input unchanged.
    bool finish(bool complete) {
        keep(n_);
        out_[w_] = '\0';
        if (out_ == body_.scratch) std::swap(body_.data, body_.scratch);
        body_.length = static_cast<uint32_t>(w_);
        return complete;
    }

private:
    void startGrowing() {
        if (out_ != in_) return;
        if (body_.scratch) {
            std::memcpy(body_.scratch, body_.data, w_);
            out_ = body_.scratch;
        } else {
            const size_t offset = body_.capacity - 1 - n_;
            std::memmove(body_.data + offset + r_, body_.data + r_, n_ - r_);
            in_ = body_.data + offset;
        }
    }

    BodyBuffer &body_;
    const char *in_;
    char *out_;
    size_t n_;
    size_t r_ = 0, w_ = 0;
};

// Pass 1: removes end-of-file marks and the CR of CR LF.  The byte that moves
// into the place of a removed one is not examined.
size_t stripLineEnds(char *t, size_t n) {
    size_t r = 0, w = 0;  // compaction: t[0, w) is done, t[r, n) is still to come
    const char *const text = t;
    forEach<kReturn, kEndOfFile>(text, n, [&](size_t at) {
        if (w != r) moveBytes(t + w, t + r, at - r);
        w += at - r;
        r = at;
        if (t[r] == kEndOfFile || (r + 1 < n && t[r + 1] == kLineFeed)) {
            ++r;
            if (r < n) t[w++] = t[r++];
        } else {
            t[w++] = t[r++];
        }
        return r;
    });
    if (w != r) moveBytes(t + w, t + r, n - r);
    return w + (n - r);
}

// Pass 2: markup (@@, @l, @b) and soft line breaks.  i of the in-place scan is
// w here; the text after i is t[r, n).
size_t resolveMarkup(char *t, size_t n, bool reflow) {
    size_t r = 0, w = 0;
    bool literal = false;
    const char *const text = t;
    forEach<kLineFeed, kAt>(text, n, [&](size_t at) {
        if (w != r) moveBytes(t + w, t + r, at - r);
        w += at - r;
        r = at;
        const size_t rest = n - r;  // bytes from i to the end
        const char next = rest > 1 ? t[r + 1] : '\0';
        if (t[r] == kLineFeed) {
            if (rest > 2 && next == kAt && t[r + 2] == 'b') {
                t[w++] = kLineFeed;  // the LF stays, the "@b" after it goes
                r += 3;
            } else if ((w > 0 && t[w - 1] == kLineFeed) ||
                       (rest > 1 && (next == ' ' || next == kTab || next == kLineFeed)) || !reflow || literal ||
                       w == 0) {
                t[w++] = kLineFeed;
                ++r;
            } else {
                t[w++] = ' ';
                ++r;
            }
        } else if (rest < 2) {  // an at sign as the last byte
            t[w++] = t[r++];
        } else if (next == kAt) {
            t[w++] = kAt;
            r += 2;
        } else if (next == 'l') {
            literal = !literal;
            r += 2;  // the byte now at i is examined again
        } else if (next == 'b') {
            if (rest > 2 && t[r + 2] == kLineFeed) {
                r += 2;
                do t[w++] = t[r++];
                while (r < n && t[r] == kLineFeed);
            } else {
                t[w++] = kLineFeed;
                r += 2;
            }
        } else {
            t[w++] = t[r++];
        }
        return r;
    });
    if (w != r) moveBytes(t + w, t + r, n - r);
    return w + (n - r);
}

// Skips the lines from start that surely fit: their bytes plus tabExtra for
// every tab stay below limit.  Returns the start of the first line that may
// not fit, or n; plain tells whether that line's first limit bytes hold no
// tab and no LF.
size_t skipShortLines(const char *in, size_t start, size_t n, size_t limit, size_t tabExtra, bool &plain) {
    size_t p = start, tabCount = 0;
    for (; n - p >= kBlock; p += kBlock) {
        unsigned lf = matchMask<kLineFeed>(in + p);
        unsigned tab = matchMask<kTab>(in + p);
        for (; lf; lf &= lf - 1) {
            const auto e = static_cast<unsigned>(std::countr_zero(lf));
            tabCount += countBits(tab & ((1u << e) - 1));
            if (p + e - start + tabCount * tabExtra >= limit) return plain = tabCount == 0, start;
            start = p + e + 1;
            tabCount = 0;
            tab &= ~((2u << e) - 1);
        }
        tabCount += countBits(tab);
        if (p + kBlock - start + tabCount * tabExtra >= limit) return plain = tabCount == 0, start;
    }
    for (; p < n; ++p) {
        if (in[p] == kLineFeed) {
            if (p - start + tabCount * tabExtra >= limit) return plain = tabCount == 0, start;
            start = p + 1;
            tabCount = 0;
        } else {
            tabCount += in[p] == kTab;
        }
    }
    if (n - start + tabCount * tabExtra < limit) return n;
    return plain = tabCount == 0, start;
}

// Pass 3: wraps lines longer than lineLength - 1 columns (tabs counted at their
// expanded width) at the last space, or after the last hyphen, or hard.
bool wrapLines(BodyBuffer &body, long limit, TabStops tabs) {
    GrowingText g(body);
    const size_t n = g.inputSize();
    Scanner<kTab, kLineFeed> scan(g.in(), n);
    Scanner<' ', '-'> breaks(g.in(), n);
    bool plain = false;  // the first limit bytes of the next line hold no tab or LF
    while (g.readPos() < n) {
        const char *in = g.in();
        scan.rebase(in);
        breaks.rebase(in);
        const size_t start = g.readPos();
        size_t p = start;  // stops on the first byte that does not fit, or on a LF
        long col = 0;
        if (plain) {
            p += static_cast<size_t>(limit);
            col = limit;
            plain = false;
        } else {
            // A line with an early tab is likely one of many short ones with
            // tabs: those that surely fit are passed a block at a time.
            const size_t first = scan.next(start);
            if (first < n && static_cast<long>(first - start) < limit) {
                if (in[first] == kLineFeed) {
                    g.keep(first + 1);
                    continue;
                }
                const size_t next =
                    skipShortLines(in, start, n, static_cast<size_t>(limit), tabs.maxWidth() - 1, plain);
                if (next != start) {
                    g.keep(next);
                    continue;
                }
            }
            while (col < limit && p < n) {
                const size_t q = std::min(scan.next(p), p + static_cast<size_t>(limit - col));
                col += static_cast<long>(q - p);
                p = q;
                if (col >= limit || p == n || in[p] == kLineFeed) break;
                col += tabs.width(static_cast<uint32_t>(col));
                ++p;
            }
        }
        if (col < limit || (p < n && in[p] == kLineFeed)) {
            g.keep(std::min(p + 1, n));
            continue;
        }
        // Break point: a space at start + j (j = 1..back), or a hyphen before p.
        const size_t back = p - start;
        size_t j = 0;
        bool afterHyphen = false;
        if (back >= 1 && p < n && in[p] == ' ') {
            j = back;
        } else if (back > 1) {
            const size_t candidate = breaks.next(start + 1);
            if (candidate < p) {
                const char *hit = findLast<' ', '-'>(in + candidate, in + p);
                j = static_cast<size_t>(hit - (in + start));
                afterHyphen = *hit == '-';
            }
        }
        if (j != 0 && !afterHyphen) {
            g.keep(start + j);
            g.replace(kLineFeed);
            continue;
        }
        if (g.size() + 1 >= g.capacity()) return g.finish(false);
        g.keep(j != 0 ? start + j + 1 : p);
        g.insert(kLineFeed);
    }
    return g.finish(true);
}

// Pass 4: expands tabs to spaces.
bool expandTabs(BodyBuffer &body, TabStops tabs) {
    GrowingText g(body);
    const size_t n = g.inputSize();
    size_t lineStart = 0;  // input position where the current line starts
    size_t grown = 0;      // what the tabs before in this line added
    bool full = false;
    forEach<kTab, kLineFeed>(g.in(), n, [&](size_t at) {
        if (g.in()[at] == kLineFeed) {
            lineStart = at + 1;
            grown = 0;
            return at + 1;
        }
        const size_t width = tabs.width(static_cast<uint32_t>(at - lineStart + grown));
        if (full || g.size() + width - 1 >= g.capacity()) {
            full = true;
            return n;
        }
        g.keep(at);
        g.expand<' '>(width);
        grown += width - 1;
        return at + 1;
    });
    return g.finish(!full);
}

// Pass 5: doubles every double quote.
bool doubleQuotes(BodyBuffer &body) {
    GrowingText g(body);
    const size_t n = g.inputSize();
    bool full = false;
    forEach<kQuote>(g.in(), n, [&](size_t at) {
        if (g.size() + 1 >= g.capacity()) {
            full = true;
            return n;
        }
        g.keep(at);
        g.expand<kQuote>(2);
        return at + 1;
    });
    return g.finish(!full);
}

// Pass 6: every run of line feeds becomes one line feed.
size_t stripEmptyLines(char *t, size_t n) {
    size_t r = 0, w = 0;
    while (r < n) {
        // The next LF followed by another one.
        size_t s = r;
        bool found = false;
        for (; n - s > 4 * kBlock; s += 4 * kBlock) {
            if (const uint64_t m = matchMask64<kLineFeed>(t + s) & matchMask64<kLineFeed>(t + s + 1)) {
                s += static_cast<size_t>(std::countr_zero(m));
                found = true;
                break;
            }
        }
        if (!found) {
            for (; n - s > kBlock; s += kBlock) {
                if (const unsigned m = matchMask<kLineFeed>(t + s) & matchMask<kLineFeed>(t + s + 1)) {
                    s += static_cast<size_t>(std::countr_zero(m));
                    break;
                }
            }
        }
        while (s + 1 < n && !(t[s] == kLineFeed && t[s + 1] == kLineFeed)) ++s;
        const size_t end = s + 1 < n ? s + 1 : n;
        if (w != r) moveBytes(t + w, t + r, end - r);
        w += end - r;
        r = end;
        while (r < n && t[r] == kLineFeed) ++r;
    }
    return w;
}

}  // namespace

bool formatBody(BodyBuffer &body, uint16_t flags, bool reflow, uint16_t lineLength, uint16_t tabSize) {
    if (!body.data || body.capacity == 0) return true;
    if (body.length >= body.capacity) body.length = body.capacity - 1;
    const TabStops tabs(tabSize);

    size_t n = stripLineEnds(body.data, body.length);
    n = resolveMarkup(body.data, n, reflow);
    body.data[n] = '\0';
    body.length = static_cast<uint32_t>(n);

    if ((flags & LineWrap) && !wrapLines(body, static_cast<long>(lineLength) - 1, tabs)) return false;
    if ((flags & ExpandTabs) && !expandTabs(body, tabs)) return false;
    if ((flags & DatabaseExport) && !doubleQuotes(body)) return false;
    if (flags & StripEmptyLines) {
        n = stripEmptyLines(body.data, body.length);
        body.data[n] = '\0';
        body.length = static_cast<uint32_t>(n);
    }
    return true;
}

}  // namespace kavrin
