// Pass 4 of formatBody: every tab becomes the spaces up to the next tab stop
// (every T columns from the start of its line).  Included by the back ends
// after format_body_blocks.h.
#pragma once

#include "format_body_growing.h"

namespace kavrin {
namespace {

// The tabs one at a time through GrowingText: for a text without a scratch
// buffer, or wider tab stops than the fast way takes.
template <class Isa>
bool expandTabsOneByOne(BodyBuffer &body, TabStops tabs) {
    GrowingText<Isa> t(body);
    const size_t n = t.inputSize();
    size_t lineStart = 0;  // input position where the current line starts
    size_t grown = 0;      // what the tabs before in this line added
    for (size_t base = 0; base < n; base += kBlock) {
        const typename Isa::Block v = loadBlock<Isa>(t.in() + base, n - base);
        uint64_t lf = bytesIn<kLineFeed>(v);
        for (uint64_t tab = bytesIn<kTab>(v); tab; tab &= tab - 1) {
            const auto x = static_cast<size_t>(std::countr_zero(tab));
            if (const uint64_t before = lf & bitsBelow(x)) {
                lineStart = base + static_cast<size_t>(64 - std::countl_zero(before));
                grown = 0;
                lf &= ~before;
            }
            const size_t at = base + x;
            const size_t width = tabs.width(static_cast<uint32_t>(at - lineStart + grown));
            if (t.size() + width - 1 >= t.capacity()) return t.finish(false);
            t.keep(at);
            t.template expand<' '>(width);
            grown += width - 1;
        }
        if (lf) {
            lineStart = base + static_cast<size_t>(64 - std::countl_zero(lf));
            grown = 0;
        }
    }
    return t.finish(true);
}

// A tab's width depends only on the bytes since the tab or LF before it: the
// tab before it ended on a tab stop, and the start of a line is one.  So with
// edge the position after that tab or LF (0 at the start of the text), the tab
// at x is T - ((x - edge) mod T) wide.  These find the edge of the tab at bit
// x of a block at base from the block's tabs and LFs (events), or the edge
// carried from the blocks before.
inline size_t tabEdge(uint64_t events, size_t x, size_t base, size_t carried) {
    const uint64_t before = events & bitsBelow(x);
    return before ? base + kBlock - static_cast<size_t>(std::countl_zero(before)) : carried;
}
inline size_t blockEdge(uint64_t events, size_t base, size_t carried) {
    return events ? base + kBlock - static_cast<size_t>(std::countl_zero(events)) : carried;
}

// Moves on from the block at base to the next one: carries the edge over the
// block, and finds the tabs and events of the next.  False at the end of the
// text.
template <class Isa>
inline bool nextTabBlock(const char *in, size_t n, size_t &base, size_t &edge, uint64_t &tab, uint64_t &events) {
    edge = blockEdge(events, base, edge);
    base += kBlock;
    if (base >= n) return false;
    const typename Isa::Block v = loadBlock<Isa>(in + base, n - base);
    tab = bytesIn<kTab>(v);
    events = tab | bytesIn<kLineFeed>(v);
    return true;
}

// The tabs from base on, into out (another buffer) while every tab of a
// block fits without a check: the text is out[0, written) followed by in[read, n), tab
// holds the tabs of the block at base still to do, events its tabs and LFs,
// and edge is carried from the blocks before it.  Only the tabs are visited:
// each finds its edge among the events before it.  Returns with base at the
// first block that needs the checks (tab, events and edge as on entry, for
// what is left of it), or at or after n.
template <class Isa, bool Narrow>
inline void expandTabsFast(char *out, const char *in, size_t n, size_t capacity, size_t size, size_t &baseRef,
                           uint64_t &tabRef, uint64_t &eventsRef, size_t &edgeRef, size_t &read, size_t &written) {
    const Chunk spaces = runChunk<' '>();
    // Kept in locals: the stores below could be to anything, as far as the
    // compiler knows, so what is behind a reference is read again after each.
    size_t base = baseRef, edge = edgeRef;
    uint64_t tab = tabRef, events = eventsRef;
    // Until the next tab the byte at in + i goes to out + grown + i: the
    // output is ahead of the input by what the tabs so far added.
    size_t grown = written - read;
    size_t at = read;  // the first byte not yet copied
    for (;;) {
        if (grown + n + kBlock * size + 4 * kChunk > capacity || base + kBlock + kChunk > capacity) break;
        if (tab) {
            // The tab at x is d bytes after the tab or LF before it: for the
            // first, that may be in a block before; every later one has the
            // tab before it, at least, in this block.
            auto x = static_cast<unsigned>(std::countr_zero(tab));
            size_t d = base + x - tabEdge(events, x, base, edge);
            do {
                const size_t tabAt = base + x;
                char *const shifted = out + grown;
                storeChunk(shifted + at, loadChunk(in + at));
                if (tabAt - at > kChunk) [[unlikely]]
                    for (size_t i = at + kChunk; i < tabAt; i += kChunk) storeChunk(shifted + i, loadChunk(in + i));
                storeChunk(shifted + tabAt, spaces);
                if (!Narrow) storeChunk(shifted + tabAt + kChunk, spaces);
                grown += size - 1 - d % size;
                at = tabAt + 1;
                tab &= tab - 1;
                x = static_cast<unsigned>(std::countr_zero(tab));  // 64 after the last
                // The events below x moved to the top: the leading zeros are
                // the distance (nothing is used after the last tab).
                d = static_cast<size_t>(std::countl_zero(events << ((kBlock - x) & 63)));
            } while (tab);
        }
        if (!nextTabBlock<Isa>(in, n, base, edge, tab, events)) break;
    }
    baseRef = base;
    edgeRef = edge;
    tabRef = tab;
    eventsRef = events;
    read = at;
    written = grown + at;
}

// The position of the lowest set bit of x (not 0).  On the back ends with
// TZCNT it is that alone: the compiler would clear the destination first,
// for processors that wait on its old value, and in the tab loops every
// instruction counts.
template <class Isa>
inline size_t lowestBit(uint64_t x) {
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (requires { Isa::trailingZeros(x); }) {
        uint64_t at;
        asm("tzcnt %1, %0" : "=r"(at) : "r"(x) : "cc");
        return at;
    }
#endif
    return static_cast<size_t>(std::countr_zero(x));
}

// expandTabsFast for tab sizes that are powers of two up to a chunk: the
// same contract (the edge given back may be a multiple of size after the
// true one, which is as good), in a loop with fewer values live.  Positions
// are taken from the start of the block, where inBlock and outBlock point
// (outBlock ahead of inBlock by what the tabs so far added).  A tab's width
// less one is (e - a - 1) mod size for the tab at a with its edge at e,
// which is all there is of the division for a power of two; with z the
// leading zeros of the events below a, e is 64 - z, so the width less one is
// ~(z + a) mod size.  With no event below a (64 zeros, which count as 0 mod
// size) the edge lies before the block, and what is carried over from there
// is added.
template <class Isa>
inline void expandTabsPowerOfTwo(char *out, const char *in, size_t n, size_t capacity, size_t size, size_t &baseRef,
                                 uint64_t &tabRef, uint64_t &eventsRef, size_t &edgeRef, size_t &read,
                                 size_t &written) {
    const Chunk spaces = runChunk<' '>();
    const size_t mask = size - 1;
    // Whole blocks only, each with a chunk of room after it, and the output
    // with room for every tab of a block at its full width: outBlock may be
    // at most room ahead of inBlock.
    if (n < kBlock || capacity < kBlock + kChunk || size < 2) return;
    const char *const lastBlock = in + (std::min(n, capacity - kChunk) - kBlock);
    const ptrdiff_t room = (out - in) + static_cast<ptrdiff_t>(capacity - n - kBlock * size - 4 * kChunk);
    const auto mostAdded = static_cast<ptrdiff_t>(kBlock * (size - 1));  // by the tabs of one block
    const char *inBlock = in + baseRef;
    if (lastBlock - inBlock < static_cast<ptrdiff_t>(kBlock)) return;
    char *outBlock = out + (written - read) + baseRef;
    uint64_t tab = tabRef, events = eventsRef;
    // The bytes from the edge to the block's start, mod size.
    size_t carried = (baseRef - edgeRef) & mask;
    // The last tab done, or the byte before the first not yet copied, from
    // the block's start.  The chunk after it is always copied: each tab
    // copies the chunk after itself, which reaches the next tab unless that
    // is more than a chunk away.
    auto x = static_cast<ptrdiff_t>(read - baseRef) - 1;
    storeChunk(outBlock + x + 1, loadChunk(inBlock + x + 1));
    // The tab at a: its spaces, and the chunk after it where it goes.
    const auto expand = [&](size_t a, size_t carriedPart) {
        storeChunk(outBlock + a, spaces);
        const auto zeros = static_cast<size_t>(std::countl_zero(events & ((uint64_t{1} << a) - 1)));
        outBlock += ~(zeros + a + (carriedPart & (0 - (zeros >> 6)))) & mask;
        storeChunk(outBlock + a + 1, loadChunk(inBlock + a + 1));
    };
    const auto moveOn = [&] {
        if (events) carried = static_cast<size_t>(std::countl_zero(events)) & mask;
        inBlock += kBlock;
        outBlock += kBlock;
        x -= static_cast<ptrdiff_t>(kBlock);
    };
    for (;;) {
        // As many blocks as surely fit, whatever their tabs add.
        const ptrdiff_t slack = room - (outBlock - inBlock);
        if (slack < 0) break;
        const char *const batchLast =
            inBlock + kBlock * std::min((static_cast<size_t>(lastBlock - inBlock) - kBlock) / kBlock,
                                        static_cast<size_t>(slack / mostAdded));
        for (;;) {
            // The next block's tabs and events are found before this one's
            // tabs are done: the loop over them ends after a number of tabs
            // that is hard to foresee, and the work after it need not wait
            // for the load.  (The blocks done here end a block before the
            // last whole one, so that the next is always there.)
            const typename Isa::Block ahead = Isa::load(inBlock + kBlock);
            const uint64_t tabAhead = bytesIn<kTab>(ahead);
            const uint64_t eventsAhead = tabAhead | bytesIn<kLineFeed>(ahead);
            if (tab) {
                // Bit j set when a tab lies 1 to 16 bytes before j: a tab
                // without one, or a first tab more than 16 bytes after the
                // last one done, has more than a chunk to copy before it.
                uint64_t near = tab | tab << 1;
                near |= near << 2;
                near |= near << 4;
                near |= near << 8;
                auto a = lowestBit<Isa>(tab);
                if ((tab & (tab - 1) & ~(near << 1)) | static_cast<uint64_t>(static_cast<ptrdiff_t>(a) - x >
                                                                              static_cast<ptrdiff_t>(kChunk + 1)))
                    [[unlikely]] {
                    for (auto i = x + 1 + static_cast<ptrdiff_t>(kChunk); i < static_cast<ptrdiff_t>(a); i += kChunk)
                        storeChunk(outBlock + i, loadChunk(inBlock + i));
                    expand(a, carried);
                    for (tab &= tab - 1; tab; tab &= tab - 1) {
                        const size_t next = lowestBit<Isa>(tab);
                        for (size_t i = a + 1 + kChunk; i < next; i += kChunk)
                            storeChunk(outBlock + i, loadChunk(inBlock + i));
                        a = next;
                        expand(a, 0);
                    }
                } else {
                    // The first tab's edge may lie in the blocks before; the
                    // others' lie in the block.
                    expand(a, carried);
                    for (tab &= tab - 1; tab; tab &= tab - 1) {
                        a = lowestBit<Isa>(tab);
                        expand(a, 0);
                    }
                }
                x = static_cast<ptrdiff_t>(a);
            }
            moveOn();
            tab = tabAhead;
            events = eventsAhead;
            if (inBlock > batchLast) break;
        }
        // The next block is checked for room again.
        if (lastBlock - inBlock < static_cast<ptrdiff_t>(kBlock)) break;
    }
    // The block at inBlock is the next to do, with its tabs and events; its
    // edge is given as its start less what is carried, the same mod size.
    const auto base = static_cast<size_t>(inBlock - in);
    baseRef = base;
    edgeRef = base - carried;
    tabRef = tab;
    eventsRef = events;
    read = static_cast<size_t>(x + 1) + base;
    written = static_cast<size_t>(outBlock - out) + static_cast<size_t>(x + 1);
}

// Pass 4: expands tabs to spaces.  In place while every tab is one column
// wide; from the first wider one on into the scratch buffer.
template <class Isa>
bool expandTabsHere(BodyBuffer &body, TabStops tabs, uint32_t tabSize) {
    const char *const in = body.data;
    const size_t n = body.length, capacity = body.capacity;
    size_t edge = 0, base = 0;
    uint64_t tab = 0, events = 0;
    for (;; base += kBlock) {
        if (base >= n) return true;
        const typename Isa::Block v = loadBlock<Isa>(in + base, n - base);
        tab = bytesIn<kTab>(v);
        events = tab | bytesIn<kLineFeed>(v);
        for (; tab; tab &= tab - 1) {
            const auto x = static_cast<size_t>(std::countr_zero(tab));
            if (tabs.width(static_cast<uint32_t>(base + x - tabEdge(events, x, base, edge))) > 1) goto grow;
            body.data[base + x] = ' ';
        }
        edge = blockEdge(events, base, edge);
    }
grow:
    // The one-column tabs done so far count as the spaces they now are.
    if (!body.scratch || tabSize > 2 * kChunk) return expandTabsOneByOne<Isa>(body, tabs);
    char *const out = body.scratch;
    size_t read = 0, written = 0;  // the text is out[0, written) followed by in[read, n)
    bool complete = true;
    for (;;) {
        // Widths up to 16 take one chunk of spaces.
        if (tabSize > kChunk)
            expandTabsFast<Isa, false>(out, in, n, capacity, tabSize, base, tab, events, edge, read, written);
        else if ((tabSize & (tabSize - 1)) == 0)
            expandTabsPowerOfTwo<Isa>(out, in, n, capacity, tabSize, base, tab, events, edge, read, written);
        else
            expandTabsFast<Isa, true>(out, in, n, capacity, tabSize, base, tab, events, edge, read, written);
        if (base >= n) break;
        // Near the end of the buffer: each tab checked, copied exactly.
        for (; tab; tab &= tab - 1) {
            const auto x = static_cast<size_t>(std::countr_zero(tab));
            const size_t at = base + x;
            const size_t width = tabs.width(static_cast<uint32_t>(at - tabEdge(events, x, base, edge)));
            if (written + (n - read) + width - 1 >= capacity) {
                complete = false;
                goto done;
            }
            moveBytes(out + written, in + read, at - read);
            fillBytes<' '>(out + written + (at - read), width);
            written += at - read + width;
            read = at + 1;
        }
        if (!nextTabBlock<Isa>(in, n, base, edge, tab, events)) break;
    }
done:
    std::memcpy(out + written, in + read, n - read);
    written += n - read;
    out[written] = '\0';
    std::swap(body.data, body.scratch);
    body.length = static_cast<uint32_t>(written);
    return complete;
}

// Pass 4 where the passes run: out of line where the back end has it built
// for itself (Isa::expandTabs), so that the tab loops keep their values in
// registers and the passes around them keep theirs.
template <class Isa>
bool expandTabs(BodyBuffer &body, TabStops tabs, uint32_t tabSize) {
    if constexpr (requires { &Isa::expandTabs; })
        return Isa::expandTabs(body, tabs, tabSize);
    else
        return expandTabsHere<Isa>(body, tabs, tabSize);
}

}  // namespace
}  // namespace kavrin
