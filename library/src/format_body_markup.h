// Passes 1 and 2 of formatBody: line ends and markup.
//
// Pass 1 removes every end-of-file mark (0x1A) and the CR of every CR LF,
// left to right; the byte that moves into the place of a removed one is not
// examined, so of "\x1A\x1A" one mark stays, and so does the CR of
// "\x1A\r\n".  Call its result P.
//
// Pass 2 reads P left to right, with literal mode off at the start:
// - A LF stays a LF when
//     the marker rule: "@b" follows it (the "@b" is removed);
//     the paragraph rule: the byte before it (as written) is a LF;
//     the byte after it is a space, a tab or a LF (the next line is indented
//       or empty);
//     soft breaks are not joined (no reflow), literal mode is on, or it is
//       the first byte of the text;
//   and otherwise the join rule makes it a space, joining its line with the
//   next.
// - "@@" becomes "@"; the remaining at sign is not examined again.
// - "@l" is removed and switches literal mode; the byte that moves into its
//   place is examined.
// - "@b" followed by a LF is removed, and that LF and the LFs right after it
//   are kept without being examined; any other "@b" becomes a LF.
// - Every other byte is kept.
//
// Included by the back ends after format_body_blocks.h.
#pragma once

#include "format_body_blocks.h"

namespace kavrin {
namespace {

// Both passes are done in one stream over the text, in place.  Between
// blocks the state is: the text before start is done and the output is
// t[0, written); pass 1 examines the byte at start unless examineStart is
// clear; skippingLineFeeds: the LFs of P from start on follow an "@b" and are
// kept unexamined; literal: the literal mode.
struct MarkupState {
    size_t written = 0;
    size_t start = 0;
    bool examineStart = true;
    bool skippingLineFeeds = false;
    bool literal = false;
};

// ---- Byte by byte --------------------------------------------------------------------------

// Passes 1 and 2 byte by byte, for the text from state.start on: every token
// of P that begins before limit is done.  For the blocks whose edits interact
// in ways the bit operations below do not follow.
MarkupState markupBytes(char *t, size_t n, size_t limit, MarkupState state, bool reflow) {
    size_t written = state.written, at = state.start;
    bool examine = state.examineStart, skippingLineFeeds = state.skippingLineFeeds, literal = state.literal;
    const auto removable = [&](size_t i) {
        return t[i] == kEndOfFile || (t[i] == kReturn && i + 1 < n && t[i + 1] == kLineFeed);
    };
    // From a byte of P at i: the position of the next one, and whether pass 1
    // examines the byte there.
    const auto next = [&](size_t i, bool &examineNext) {
        ++i;
        examineNext = true;
        if (i < n && removable(i)) {
            ++i;
            examineNext = false;
        }
        return i;
    };
    while (at < limit) {
        if (examine && at < n && removable(at)) {
            ++at;
            examine = false;
            if (at >= limit) break;
        }
        if (at >= n) break;
        const char c = t[at];
        bool examineNext;
        if (skippingLineFeeds) {
            if (c == kLineFeed) {
                t[written++] = kLineFeed;
                ++at;
                examine = true;
                continue;
            }
            skippingLineFeeds = false;
        }
        if (c == kLineFeed) {
            const size_t y = next(at, examineNext);
            if (y < n && t[y] == kAt) {
                const size_t z = next(y, examineNext);
                if (z < n && t[z] == 'b') {  // the LF stays, the "@b" after it goes
                    t[written++] = kLineFeed;
                    at = z + 1;
                    examine = true;
                    continue;
                }
            }
            const char after = y < n ? t[y] : '\0';
            const bool join = reflow && !literal && written > 0 && t[written - 1] != kLineFeed && after != ' ' &&
                              after != kTab && after != kLineFeed;
            t[written++] = join ? ' ' : kLineFeed;
        } else if (c == kAt) {
            const size_t y = next(at, examineNext);
            const char after = y < n ? t[y] : '\0';
            if (after == kAt) {
                t[written++] = kAt;
                at = y + 1;
                examine = true;
                continue;
            }
            if (after == 'l') {
                literal = !literal;
                at = y + 1;  // the byte now at i is examine again
                examine = true;
                continue;
            }
            if (after == 'b') {
                const size_t z = next(y, examineNext);
                if (z < n && t[z] == kLineFeed) {
                    at = z;
                    examine = examineNext;
                    skippingLineFeeds = true;
                } else {
                    t[written++] = kLineFeed;
                    at = y + 1;
                    examine = true;
                }
                continue;
            }
            t[written++] = kAt;
        } else {
            t[written++] = c;
        }
        ++at;
        examine = true;
    }
    return {written, at, examine, skippingLineFeeds, literal};
}

// ---- Blocks at a time ----------------------------------------------------------------------

// The block src (also loaded as v) without the few bytes of removed, copied
// to dst at least 64 bytes before it, with the bytes of toSpace and
// toLineFeed replaced; returns how many it wrote.  Each piece is copied as a
// whole block read again from src, the part past it overwritten by the next
// piece; up to 64 bytes past the block are read, and nothing is written at or
// after src + 64.  With LineFeeds false, toLineFeed is 0 and every replaced
// byte is a space (the blocks without markup, whose only replacements are
// joined LFs).
template <class Isa, bool LineFeeds = true>
inline size_t copyAround(char *dst, const char *src, const typename Isa::Block &v, uint64_t removed, uint64_t toSpace,
                         uint64_t toLineFeed) {
    Isa::store(dst, v);
    size_t k = 0;
    for (uint64_t m = removed; m; m &= m - 1, ++k) {
        const auto x = static_cast<size_t>(std::countr_zero(m));
        Isa::store(dst + x - k, Isa::load(src + x + 1));
    }
    for (uint64_t rep = toSpace | toLineFeed; rep; rep &= rep - 1) {
        const auto x = static_cast<size_t>(std::countr_zero(rep));
        dst[x - static_cast<size_t>(std::popcount(removed & bitsBelow(x)))] =
            (!LineFeeds || (toSpace >> x & 1)) ? ' ' : kLineFeed;
    }
    return kBlock - k;
}

// Up to this many removed bytes a block is copied around them, a block
// stored for each; with more, its kept bytes are packed.  A back end whose
// packing costs more than a few block stores says how many it copies around
// (Isa::kCopyAroundMost).
template <class Isa>
constexpr int copyAroundMost() {
    if constexpr (requires { Isa::kCopyAroundMost; })
        return Isa::kCopyAroundMost;
    else
        return 2;
}

// Writes the kept bytes of the block t + base (loaded as v) at t + written, written <=
// base, the way that costs least; returns how many.  The text is n bytes;
// with LineFeeds false, toLineFeed is 0.
template <class Isa, bool LineFeeds>
inline size_t keepBytes(char *t, size_t written, size_t base, size_t n, const typename Isa::Block &v, uint64_t removed,
                        uint64_t toSpace, uint64_t toLineFeed) {
    // copyAround needs 64 bytes between the output and the block, and 64
    // bytes after the block to read.
    if (std::popcount(removed) <= copyAroundMost<Isa>() && base - written >= kBlock && n - base >= 2 * kBlock)
        return copyAround<Isa, LineFeeds>(t + written, t + base, v, removed, toSpace, toLineFeed);
    return commitBlock<LineFeeds>(t + written, t + base, v, ~removed, toSpace, toLineFeed);
}

// The three bytes at p, the first lowest, in the low bytes.
inline uint32_t bytesAfter(const char *p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t x;
        std::memcpy(&x, p, sizeof x);  // the fourth byte is there: the text ends in a 0
        return x & 0xFFFFFF;
    } else {
        return uint32_t{static_cast<uint8_t>(p[0])} | uint32_t{static_cast<uint8_t>(p[1])} << 8 |
               uint32_t{static_cast<uint8_t>(p[2])} << 16;
    }
}

// Whether one of the four bytes of x is C (which is not 0): a byte of 0
// matches nothing.
template <char C>
inline bool hasByte(uint32_t x) {
    const uint32_t y = x ^ (0x01010101u * static_cast<uint8_t>(C));
    return ((y - 0x01010101u) & ~y & 0x80808080u) != 0;
}

// Whether the bytes first, second after a LF keep it from being joined: a space, a
// tab, a LF, or a CR LF.
inline bool keepsLineFeed(char first, char second) {
    return first == ' ' || first == kTab || first == kLineFeed || (first == kReturn && second == kLineFeed);
}

// keepsLineFeed for the bytes after a block (ahead, as bytesAfter gives
// them), without a branch.
inline bool keepsLineFeedAhead(uint32_t ahead) {
    constexpr uint64_t kBlanks = uint64_t{1} << ' ' | uint64_t{1} << kTab | uint64_t{1} << kLineFeed;
    const uint32_t first = ahead & 0xFF;
    return ((first < 64) & (kBlanks >> (first & 63))) | ((ahead & 0xFFFF) == (kReturn | kLineFeed << 8));
}

// Bit b set when b is the second byte of an examined at sign: the at signs of
// a run are examined one in two from its first.
inline uint64_t afterExaminedAt(uint64_t at) {
    constexpr uint64_t kEven = 0x5555555555555555u;
    const uint64_t follows = at << 1;
    const uint64_t oddStarts = at & ~kEven & ~follows;
    const uint64_t evenRuns = oddStarts + at;  // runs starting on odd bits carried away
    return (kEven ^ (evenRuns << 1)) & follows;
}

inline uint64_t bit(bool b, unsigned at) { return uint64_t{b} << at; }

// What markup does in a block (see blockMarkup).
struct MarkupEdits {
    uint64_t removed = 0, toLineFeed = 0;
    uint64_t unjoinable = 0;  // LFs kept unexamined or followed by "@b", LFs in literal mode
    size_t consumedAhead = 0;
    bool skippingLineFeeds = false, literal = false, bytewise = false;
};

// Pass 2's markup in a block: at the examinable at signs, l and b the bytes
// "l" and "b", lf the LFs, crOfCrLf the CRs pass 1 removes, nextLf the bytes whose
// next byte of P is a LF; byte64..byte66 the bytes after the block.
template <class Isa>
inline MarkupEdits blockMarkup(uint64_t at, uint64_t l, uint64_t b, uint64_t lf, uint64_t crOfCrLf, uint64_t nextLf,
                               uint64_t live, size_t consumed, const MarkupState &state, char byte64, char byte65,
                               char byte66) {
    MarkupEdits edits;
    const uint64_t second = afterExaminedAt(at);
    const uint64_t atAt = second & at, atL = second & l, atB = second & b;
    // "@b" after an examined LF falls under the LF's marker rule, unless the
    // LF is one kept unexamined (checked below).
    const uint64_t atBRule = atB & ((lf & live) << 2);
    const uint64_t atBOwn = atB & ~atBRule;
    const uint64_t atBLf = atBOwn & nextLf;  // "@b" then a LF
    // LFs kept unexamined: runs of P's LFs (with the CRs before them) after
    // an "@b" followed by a LF, or going on from the block before.
    const uint64_t run = lf | crOfCrLf;
    const uint64_t seeds = ((atBLf << 1) | bit(state.skippingLineFeeds, static_cast<unsigned>(consumed))) & run;
    const uint64_t sum = run + seeds;
    const uint64_t skipped = (sum ^ run) & run;
    edits.skippingLineFeeds = (sum < run) | (atBLf >> 63);
    if (atBRule & ((skipped & lf) << 2)) {
        edits.bytewise = true;
        return edits;
    }
    uint64_t markerRuleLf = atBRule >> 2;
    uint64_t literalAt = state.literal ? kAll : 0;
    edits.literal = state.literal;
    const uint64_t parity = Isa::prefixParity(atL);
    literalAt ^= parity;
    edits.literal ^= parity >> 63;
    edits.removed = atAt | atL | atB | ((atL | atBRule | atBLf) >> 1);
    edits.toLineFeed = (atBOwn & ~nextLf) >> 1;
    // A token that goes on into the next block.
    if ((at & ~second) >> 63) [[unlikely]] {  // an examined at sign ends the block
        if (byte64 == kAt) {
            edits.consumedAhead = 1;
        } else if (byte64 == 'l') {
            edits.removed |= bit(true, 63);
            edits.consumedAhead = 1;
            edits.literal = !edits.literal;
        } else if (byte64 == 'b') {
            edits.consumedAhead = 1;
            if ((lf >> 62 & 1) && !(skipped >> 62 & 1)) {
                edits.removed |= bit(true, 63);
                markerRuleLf |= bit(true, 62);
            } else if (byte65 == kLineFeed || (byte65 == kReturn && byte66 == kLineFeed)) {
                edits.removed |= bit(true, 63);
                edits.skippingLineFeeds = true;
            } else {
                edits.toLineFeed |= bit(true, 63);
            }
        }
    } else if ((lf >> 63) && !(skipped >> 63) && byte64 == kAt && byte65 == 'b') [[unlikely]] {
        markerRuleLf |= bit(true, 63);
        edits.consumedAhead = 2;
    }
    edits.unjoinable = skipped | markerRuleLf | literalAt;
    return edits;
}

// Bit b set when the kept byte before b (the last bit of kept below b) is one
// of marks (marks within kept); for a b with no kept byte before it in the
// block, when first is set.  The mark is carried over the removed bytes
// after it by an addition: a carry runs through the removed bytes and stops
// on the next kept one.
inline uint64_t afterKept(uint64_t marks, uint64_t kept, bool first) {
    const uint64_t removed = ~kept;
    const uint64_t seeds = (marks << 1) | bit(first, 0);
    return ((seeds & kept) | (removed + (seeds & removed))) & kept;
}

// The paragraph rule for joins that follow one another with only removed
// bytes between (candidates in join), one LF after another, each by the byte
// of the output before it: the last kept byte before it in the block, a LF
// (of lfs) not joined, or the last byte written (a LF when lfBefore).
inline uint64_t joinOneByOne(bool lfBefore, uint64_t join, uint64_t kept, uint64_t lfs) {
    uint64_t toSpace = 0;
    for (; join; join &= join - 1) {
        const auto x = static_cast<size_t>(std::countr_zero(join));
        bool prevLf;
        if (const uint64_t before = kept & bitsBelow(x)) {
            const auto h = static_cast<size_t>(63 - std::countl_zero(before));
            prevLf = (lfs >> h & 1) && !(toSpace >> h & 1);
        } else {
            prevLf = lfBefore;
        }
        if (!prevLf) toSpace |= uint64_t{1} << x;
    }
    return toSpace;
}

// The bytes of a block markupRun does: the other two only look ahead.
constexpr unsigned kMarkupDone = kBlock - 2;

// How many blocks markupRun works out before it packs them: a back end
// whose packing takes many instructions says (Isa::kMarkupBatch).
template <class Isa>
constexpr size_t markupBatch() {
    if constexpr (requires { Isa::kMarkupBatch; })
        return Isa::kMarkupBatch;
    else
        return 1;
}

// Whether markupRun works out the LFs it joins with the rest of the edits
// of a block, or with its packing: a back end whose packing takes many
// instructions says the first (Isa::kMarkupJoinsInEdits).
template <class Isa>
constexpr bool markupJoinsInEdits() {
    if constexpr (requires { Isa::kMarkupJoinsInEdits; })
        return Isa::kMarkupJoinsInEdits;
    else
        return false;
}

// Blocks with markup one after another, from state.start while the state
// is plain: no end-of-file mark in a block, and none needs the byte-by-byte
// rules or the joins one by one; returns with state.start where it left off,
// at a block it leaves to resolveLineEndsAndMarkup (one without markup, or
// one of those).  Each block is the 64 bytes from base, of which it does the
// first 62: the other two are there for the rules that look ahead, so the
// next block starts 62 bytes on, however its tokens came out (which keeps
// the loads ahead of the work).  A token that begins in the 62 bytes and
// goes on past them (an "@@", "@l" or "@b" from byte 61, a LF at 61 followed
// by "@b") is done with them, and the next block begins after it: its first
// consumed bytes are taken as removed.
//
// The blocks go in batches (markupBatch): the edits of a batch are worked
// out first, one block after another, then its blocks are packed, so that
// each of the two loops is small enough for the processor to work on
// several blocks at once.
// The packed bytes of a block end before the next block (2 bytes between
// the output and the input at least), so the packing leaves the blocks after
// it as they were.  A back end that has it builds it out of line, as
// Isa::markupRun (AVX2, AVX-512).
template <class Isa, bool reflow>
inline void markupRun(char *t, size_t n, MarkupState &state) {
    constexpr unsigned kDone = kMarkupDone;
    constexpr uint64_t kDoneBits = (uint64_t{1} << kDone) - 1;
    constexpr size_t kBatch = markupBatch<Isa>();
    constexpr bool kJoinsInEdits = markupJoinsInEdits<Isa>();
    // A CR that pass 1 does not examine (after a removed mark) is one for the
    // byte-by-byte rules; otherwise the byte at start comes after a removed
    // CR only when it is a LF, which pass 1 keeps anyway.
    if (state.written == 0 || (!state.examineStart && t[state.start] == kReturn)) return;
    const char *src = t + state.start;
    char *dst = t + state.written;
    // The output falls behind the input, never gains on it.
    if (src - dst < 2) return;
    const char *const last = t + n - kBlock;  // the last block that fits
    uint64_t literal = state.literal ? kAll : 0;  // all bits set in literal mode
    // Of the block at src: the bytes not done by the block before (all but
    // the first one or two), and, at the first of them, whether the LFs from
    // there are skipped.
    uint64_t live = kAll, skipping = state.skippingLineFeeds;
    bool lastLf = dst[-1] == kLineFeed;  // the last byte of the output a LF
    // What is done to a block: the kept bytes and the replaced ones.
    struct Edits {
        uint64_t kept, toSpace, toLineFeed;  // toSpace: the LFs to join, or to look at (joinable)
        uint64_t lfs;                        // the LFs of the output, for the joins of the packing
    } edits[kBatch];
    for (bool more = true; more;) {
        const char *const first = src;
        // The blocks of the batch that fit in the text (a batch of one block
        // checks it as it goes).
        const size_t fit = kBatch == 1 ? 1
                           : src > last ? 0
                                        : std::min(kBatch, static_cast<size_t>(last - src) / kDone + 1);
        Edits *e = edits;
        for (Edits *const end = edits + fit; e != end; ++e) {
            if (kBatch == 1 && src > last) break;
            const typename Isa::Block block = Isa::load(src);
            const uint64_t at = bytesIn<kAt>(block) & live;
            if (!(at | skipping) || anyIn<kEndOfFile>(block)) break;
            const uint64_t lf = bytesIn<kLineFeed>(block);
            const uint64_t crOfCrLf =
                bytesIn<kReturn>(block) & live & ((lf >> 1) | bit(src[kBlock] == kLineFeed, 63));
            const uint64_t run = lf | crOfCrLf;  // P's LFs with the CRs before them
            // The markup, as in blockMarkup.
            const uint64_t second = afterExaminedAt(at);
            const uint64_t atB = second & bytesIn<'b'>(block);
            const uint64_t atBRule = atB & (lf << 2);
            const uint64_t atBOwn = atB ^ atBRule;
            const uint64_t atBLf = atBOwn & (run >> 1);  // exact up to bit 62
            const uint64_t seeds = ((atBLf << 1) | skipping) & run;
            const uint64_t skipped = run & ~(run + seeds);
            if (atBRule & ((skipped & lf) << 2)) break;
            const uint64_t toLineFeed = (atBOwn ^ atBLf) >> 1;
            const uint64_t atL = second & bytesIn<'l'>(block);
            const uint64_t tokens = (second & at) | atL | atB;  // the second bytes of the tokens
            const uint64_t kept = ~(tokens | ((atL | atBRule | atBLf) >> 1) | crOfCrLf) & kDoneBits & live;
            // What the tokens from bytes 60 and 61 take of the next block.
            const unsigned consumed = (atBRule >> 63) ? 2u : static_cast<unsigned>(tokens >> kDone & 1);
            live = kAll << consumed;
            skipping = ((((skipped | atBLf) >> (kDone - 1)) | (atBLf >> kDone)) & 1) << consumed;

            const uint64_t literalAt = Isa::prefixParity(atL) ^ literal;
            literal = static_cast<uint64_t>(static_cast<int64_t>(literalAt << 1) >> 63);
            uint64_t toSpace = 0, lfs = 0;
            if constexpr (reflow && !kJoinsInEdits) {
                // LFs joined unless the byte after is a space, a tab or a LF
                // (left to the packing) or the output's byte before is a LF.
                toSpace = lf & kept & ~(skipped | (atBRule >> 2) | literalAt | (crOfCrLf >> 1));
                lfs = (lf | toLineFeed) & kept;
            } else if constexpr (reflow) {
                // LFs joined unless the byte after is a space, a tab or a LF
                // or the output's byte before is a LF.
                const uint64_t unjoinable =
                    skipped | (atBRule >> 2) | literalAt | ((crOfCrLf | blanks(block)) >> 1);
                const uint64_t join = lf & kept & ~unjoinable;
                lfs = (lf | toLineFeed) & kept;
                const uint64_t afterLf = afterKept(lfs, kept, lastLf);
                toSpace = join & ~afterLf;
                // Joins with only removed bytes between, worked out one after
                // another.  (Bytes 62 and 63 are never kept: a join at byte
                // 61 only looks further.)
                if ((toSpace << 1) & ~kept & kDoneBits) [[unlikely]] {
                    if (join & afterLf & afterKept(toSpace, kept, false))
                        toSpace = joinOneByOne(lastLf, join, kept, lfs);
                }
                // The last byte written a LF: of two sets of bits with none
                // in common, the greater number has the highest bit.
                const uint64_t keptLf = lfs & ~toSpace;
                lastLf = ((keptLf << 1) | lastLf) > ((kept ^ keptLf) << 1);
            }
            e->kept = kept;
            e->toSpace = toSpace;
            e->toLineFeed = toLineFeed & kept;
            if constexpr (!kJoinsInEdits) e->lfs = lfs;
            src += kDone;
        }
        more = e == edits + kBatch;
        const char *from = first;
        for (Edits *d = edits; d != e; ++d, from += kDone) {
            const typename Isa::Block block = Isa::load(from);
            if constexpr (reflow && !kJoinsInEdits) {  // the joins as above
                const uint64_t join = d->toSpace & ~(blanks(block) >> 1);
                const uint64_t afterLf = afterKept(d->lfs, d->kept, lastLf);
                uint64_t toSpace = join & ~afterLf;
                if ((toSpace << 1) & ~d->kept & kDoneBits) [[unlikely]] {
                    if (join & afterLf & afterKept(toSpace, d->kept, false))
                        toSpace = joinOneByOne(lastLf, join, d->kept, d->lfs);
                }
                const uint64_t keptLf = d->lfs & ~toSpace;
                lastLf = ((keptLf << 1) | lastLf) > ((d->kept ^ keptLf) << 1);
                d->toSpace = toSpace;
            }
            // Copying around stores no block for bytes 62 and 63 (not kept).
            if (std::popcount(d->kept) >= static_cast<int>(kDone) - copyAroundMost<Isa>() &&
                from - dst >= std::ptrdiff_t{kBlock} && last - from >= std::ptrdiff_t{kBlock}) [[unlikely]]
                dst += copyAround<Isa>(dst, from, block, ~d->kept & kDoneBits, d->toSpace, d->toLineFeed) - 2;
            else if constexpr (requires { Isa::packMarkup(dst, block, d->kept, d->toSpace); })
                dst += Isa::packMarkup(dst, block, d->kept, d->toSpace | d->toLineFeed);
            else
                dst += commitBlock<true>(dst, from, block, d->kept, d->toSpace, d->toLineFeed);
        }
    }
    const auto start = static_cast<size_t>(src - t) + static_cast<size_t>(std::countr_zero(live));
    if (start != state.start)
        state = {static_cast<size_t>(dst - t), start, true, skipping != 0, (literal & 1) != 0};
}

// Passes 1 and 2 over the text, a block of 64 bytes at a time with bit
// operations (bit b is byte base + b); a block whose edits interact in ways
template <class Isa, bool reflow>
size_t resolveLineEndsAndMarkup(char *t, size_t n) {
    MarkupState state;
    size_t base = 0;
    // The back ends with a blocks loop of markup (markupRun) built for them
    // out of line; the others keep to the loops here (inlined, it would cost
    // the loops here their registers).
    constexpr bool kOwnRun = requires(MarkupState &s) { Isa::markupRun(t, n, s, reflow); };
    size_t leftOff = n;  // where markupRun last left off
    // Full blocks with three bytes after them (the lookahead of every rule).
    while (n - base >= kBlock + 3) {
        // Blocks without markup or end-of-file marks, one after another: the
        // CRs of CR LF go, and soft line breaks are joined.
        if (state.start == base && !state.skippingLineFeeds && state.written != 0) {
            size_t written = state.written;
            bool examineStart = state.examineStart;
            const bool joining = reflow && !state.literal;  // no "@l" here to change it
            for (; n - base >= kBlock + 3; base += kBlock) {
                const typename Isa::Block block = Isa::load(t + base);
                const uint64_t cr = bytesIn<kReturn>(block), lf = bytesIn<kLineFeed>(block);
                const uint64_t atOrEnd = bytesIn<kAt, kEndOfFile>(block);
                if (!(cr | lf | atOrEnd)) {  // nothing to do but keep it
                    if (written != base) Isa::store(t + written, block);
                    written += kBlock;
                    examineStart = true;
                    continue;
                }
                const uint32_t ahead = bytesAfter(t + base + kBlock);
                const auto byte64 = static_cast<char>(ahead);
                if (atOrEnd || byte64 == kEndOfFile || ((lf >> 63) && byte64 == kAt) || (!examineStart && (cr & 1)))
                    break;
                const uint64_t crOfCrLf = cr & ((lf >> 1) | bit(byte64 == kLineFeed, 63));
                uint64_t toSpace = 0;
                if (joining) {
                    const uint64_t blank = blanks(block);
                    const bool blankAfter = keepsLineFeedAhead(ahead);
                    if (const uint64_t join = lf & ~((blank >> 1) | bit(blankAfter, 63) | (crOfCrLf >> 1))) {
                        // The paragraph rule: the byte of the output before the LF, behind its CR if it had one.
                        uint64_t prevLf = ((lf << 1) & ~(crOfCrLf << 1)) | ((lf << 2) & (crOfCrLf << 1));
                        if (t[written - 1] == kLineFeed) prevLf |= 1 | (crOfCrLf & 1) << 1;
                        toSpace = join & ~prevLf;
                    }
                }
                if (written == base && crOfCrLf == 0) {
                    for (uint64_t rep = toSpace; rep; rep &= rep - 1) t[base + std::countr_zero(rep)] = ' ';
                    written += kBlock;
                } else if (std::popcount(crOfCrLf) <= copyAroundMost<Isa>() && base - written >= kBlock &&
                           n - base >= 2 * kBlock) {
                    written += copyAround<Isa, false>(t + written, t + base, block, crOfCrLf, toSpace, 0);
                } else {
                    written += commitBlock<false>(t + written, t + base, block, ~crOfCrLf, toSpace, 0);
                }
                examineStart = !(crOfCrLf >> 63);
            }
            state.written = written;
            state.examineStart = examineStart;
            state.start = base;
        }
        // Blocks with markup, until one without comes with the state clean,
        // or until markup thick enough that the next block has some too,
        // for the blocks loop of its own (a token here and there is done
        // here, which costs less than going there and back).
        bool thick = false;
        for (; n - base >= kBlock + 3; base += kBlock) {
            if (state.start >= base + kBlock) continue;  // consumed by the block before
            const size_t consumed = state.start - base;  // bytes before it were consumed
            const typename Isa::Block block = Isa::load(t + base);
            // The three bytes after the block, first byte lowest.
            const uint32_t ahead = bytesAfter(t + base + kBlock);
            const auto byte64 = static_cast<char>(ahead), byte65 = static_cast<char>(ahead >> 8),
                       byte66 = static_cast<char>(ahead >> 16);
            const uint64_t anyAt = bytesIn<kAt>(block);
            const bool anyEnd = anyIn<kEndOfFile>(block);
            const uint64_t cr = bytesIn<kReturn>(block), lf = bytesIn<kLineFeed>(block);
            if (!anyAt && !anyEnd && consumed == 0 && !state.skippingLineFeeds && state.written != 0 &&
                byte64 != kEndOfFile && !((lf >> 63) && byte64 == kAt) && (state.examineStart || !(cr & 1)))
                break;  // one for the loop above
            if (kOwnRun && anyAt && consumed == 0 && base != leftOff && n - base >= 2 * kBlock &&
                anyIn<kAt>(Isa::load(t + base + kBlock))) {
                thick = true;
                break;
            }
            const size_t written = state.written;
            if ((written == 0) | hasByte<kEndOfFile>(ahead) | ((!state.examineStart) & (cr >> consumed & 1)))
                [[unlikely]] {
                state = markupBytes(t, n, base + kBlock, state, reflow);
                continue;
            }
            const uint64_t live = bitsFrom(consumed);
            const uint64_t at = anyAt & live;
            // Pass 1: the CR of every CR LF.  The byte after one is its LF,
            // so the rule about unexamined bytes changes nothing here.
            const uint64_t crOfCrLf = cr & ((lf >> 1) | bit(byte64 == kLineFeed, 63)) & live;
            const bool crLfAfter = byte64 == kReturn && byte65 == kLineFeed;  // the first byte after the block
            // Bit b set when the byte of P after b is a LF.
            const uint64_t nextLf = ((lf | crOfCrLf) >> 1) | bit(byte64 == kLineFeed || crLfAfter, 63);
            MarkupEdits edits;
            edits.literal = state.literal;
            edits.unjoinable = state.literal ? kAll : 0;
            if (anyEnd && (bytesIn<kEndOfFile>(block) & live)) [[unlikely]] {  // an end-of-file mark
                edits.bytewise = true;
            } else if (at || state.skippingLineFeeds || ((lf >> 63) && byte64 == kAt)) {
                edits = blockMarkup<Isa>(at, bytesIn<'l'>(block), bytesIn<'b'>(block), lf, crOfCrLf, nextLf, live,
                                         consumed, state, byte64, byte65, byte66);
            }
            const uint64_t removed = edits.removed | crOfCrLf | ~live;
            uint64_t toSpace = 0;
            if (reflow && !edits.bytewise) {
                // The join rule, with the paragraph rule: a LF is joined unless
                // the byte after it is a space, tab, LF or the CR of a CR LF, or
                // the byte of the output before it is a LF.
                const uint64_t blank = blanks(block);
                const bool blankAfter = keepsLineFeed(byte64, byte65);
                const uint64_t join =
                    lf & live & ~edits.unjoinable & ~((blank >> 1) | bit(blankAfter, 63) | (crOfCrLf >> 1));
                const uint64_t kept = ~removed;
                const uint64_t lfs = (lf | edits.toLineFeed) & kept;
                const uint64_t afterLf = afterKept(lfs, kept, t[written - 1] == kLineFeed);
                toSpace = join & ~afterLf;
                // A joined LF is a space to the LF after it: where one follows
                // another with only removed bytes between (the byte after a
                // joined one removed), the joins are worked out one after
                // another.  (The removed bytes are never LFs.)
                if ((toSpace << 1) & removed) [[unlikely]] {
                    if (join & afterLf & afterKept(toSpace, kept, false))
                        toSpace = joinOneByOne(t[written - 1] == kLineFeed, join, kept, lfs);
                }
            }
            if (edits.bytewise) {
                state = markupBytes(t, n, base + kBlock, state, reflow);
                continue;
            }
            if (written == base && removed == 0) {  // nothing moves: the replacements in place
                for (uint64_t rep = toSpace | edits.toLineFeed; rep; rep &= rep - 1) {
                    const auto x = static_cast<size_t>(std::countr_zero(rep));
                    t[base + x] = (toSpace >> x & 1) ? ' ' : kLineFeed;
                }
                state.written += kBlock;
            } else {
                state.written += keepBytes<Isa, true>(t, written, base, n, block, removed, toSpace, edits.toLineFeed);
            }
            state.start = base + kBlock + edits.consumedAhead;
            state.examineStart = !(crOfCrLf >> 63);
            state.skippingLineFeeds = edits.skippingLineFeeds;
            state.literal = edits.literal;
        }
        if constexpr (kOwnRun) {
            if (thick) {
                // (Called out here, so that the loops above keep their values
                // in registers.)  The block where it leaves off is one for
                // the loops above.
                Isa::markupRun(t, n, state, reflow);
                leftOff = base = state.start;
            }
        }
    }
    state = markupBytes(t, n, n, state, reflow);
    t[state.written] = '\0';
    return state.written;
}

}  // namespace
}  // namespace kavrin
