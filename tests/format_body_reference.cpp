/*
 * Rewrites a message body inside one char buffer by up to six passes in a fixed order: line ends,
 * markup, wrapping, tab expansion, quote doubling, empty-line removal. The first two run on every
 * call, the other four by flag. The passes share the text and its length n and change both through
 * removeAt and insertAt, or overwrite a single byte, so the terminator stays at text[n]. Wrapping,
 * tab expansion and quote doubling can lengthen the text; each checks the room before it inserts,
 * and a refusal ends the call before the later passes.
 */
#include "format_body_reference.h"

#include <cstring>

#include "kavrinw.h"

namespace kavrin::reference {

namespace {

// Both move the terminator along with the text.
void removeAt(char *t, size_t &n, size_t i, size_t count) {
    // i + count must not exceed n, or the unsigned byte count wraps round.
    std::memmove(t + i, t + i + count, n - i - count + 1);
    n -= count;
}

// Checks no capacity: the caller must have room for n + 2 bytes, terminator included.
void insertAt(char *t, size_t &n, size_t i, char c) {
    std::memmove(t + i + 1, t + i, n - i + 1);
    t[i] = c;
    ++n;
}

void lineEnds(char *t, size_t &n) {
    for (size_t i = 0; i < n; ++i) {
        // The byte that moves into place i is not examined, as the loop steps on: "\x1A\r\n"
        // becomes "\r\n" and keeps its CR.
        if (t[i] == 0x1A || (t[i] == '\r' && i + 1 < n && t[i + 1] == '\n')) removeAt(t, n, i, 1);
    }
}

void markup(char *t, size_t &n, bool reflow) {
    bool literal = false;
    size_t i = 0;
    while (i < n) {
        if (t[i] == '\n') {
            if (i + 2 < n && t[i + 1] == '@' && t[i + 2] == 'b') {
                removeAt(t, n, i + 1, 2);
            } else if (i > 0 && t[i - 1] == '\n') {
                // paragraph break
            } else if (i + 1 < n && (t[i + 1] == ' ' || t[i + 1] == '\t' || t[i + 1] == '\n')) {
                // next line indented or empty
            } else if (!reflow || literal || i == 0) {
                // kept
            } else {
                t[i] = ' ';
            }
        } else if (t[i] == '@' && i + 1 < n) {
            if (t[i + 1] == '@') {
                removeAt(t, n, i + 1, 1);
            } else if (t[i + 1] == 'l') {
                removeAt(t, n, i, 2);
                literal = !literal;
                // No step forward: the byte now at i is examined under the new mode.
                continue;
            } else if (t[i + 1] == 'b') {
                if (i + 2 < n && t[i + 2] == '\n') {
                    // The LF run after the marker is stepped over here, so reflow cannot join it.
                    removeAt(t, n, i, 2);
                    while (i + 1 < n && t[i + 1] == '\n') ++i;
                } else {
                    t[i] = '\n';
                    removeAt(t, n, i + 1, 1);
                }
            }
        }
        ++i;
    }
}

bool wrap(char *t, size_t capacity, size_t &n, long lineLength, long tabSize) {
    size_t i = 0;
    while (i < n) {
        long col = 0;
        size_t k = 0;
        while (col < lineLength - 1 && i + k < n) {
            const char c = t[i + k];
            if (c == '\t')
                col += tabSize - col % tabSize;
            else if (c == '\n')
                break;
            else
                col += 1;
            ++k;
        }
        // At the end of the text t[i + k] is the terminator, not LF, so a last line that fills
        // lineLength - 1 columns is broken too.
        if (col < lineLength - 1 || t[i + k] == '\n') {
            i = i + k + 1;
            continue;
        }
        const size_t back = k;
        bool found = false;
        // A space at back itself may become the LF; a hyphen must lie before back, since the LF
        // goes after it. Index 0 is not tried.
        for (size_t j = back; j >= 1 && !found; --j) {
            if (t[i + j] == ' ') {
                t[i + j] = '\n';
                i = i + j + 1;
                found = true;
            } else if (t[i + j] == '-' && j < back) {
                if (!(n < capacity - 1)) return false;
                insertAt(t, n, i + j + 1, '\n');
                i = i + j + 2;
                found = true;
            }
        }
        if (!found) {
            if (!(n < capacity - 1)) return false;
            insertAt(t, n, i + back, '\n');
            i = i + back + 1;
        }
    }
    return true;
}

bool tabs(char *t, size_t capacity, size_t &n, long tabSize) {
    long col = 0;
    size_t i = 0;
    while (i < n) {
        if (t[i] == '\t') {
            const long w = tabSize - col % tabSize;
            // The text grows by w - 1 bytes; on refusal the tab is still whole.
            if (!(n + static_cast<size_t>(w) - 1 < capacity)) return false;
            t[i] = ' ';
            for (long s = 1; s < w; ++s) insertAt(t, n, i, ' ');
            i += static_cast<size_t>(w);
            col += w;
        } else if (t[i] == '\n') {
            col = 0;
            ++i;
        } else {
            ++col;
            ++i;
        }
    }
    return true;
}

bool quotes(char *t, size_t capacity, size_t &n) {
    for (size_t i = 0; i < n; ++i) {
        if (t[i] != '"') continue;
        if (!(n + 1 < capacity)) return false;
        insertAt(t, n, i, '"');
        ++i;
    }
    return true;
}

void emptyLines(char *t, size_t &n) {
    size_t i = 0;
    while (i < n) {
        // i stays put after a removal, so a whole run shrinks to one LF.
        if (t[i] == '\n' && i + 1 < n && t[i + 1] == '\n')
            removeAt(t, n, i + 1, 1);
        else
            ++i;
    }
}

}  // namespace

bool formatBodyInPlace(char *text, size_t capacity, size_t &n, uint16_t flags, bool reflow, uint16_t lineLength,
                       uint16_t tabSize) {
    // A tab size of 0 would divide by zero in the column arithmetic.
    const long tabWidth = tabSize == 0 ? 1 : tabSize;
    lineEnds(text, n);
    markup(text, n, reflow);
    if ((flags & LineWrap) && !wrap(text, capacity, n, lineLength, tabWidth)) return false;
    if ((flags & ExpandTabs) && !tabs(text, capacity, n, tabWidth)) return false;
    if ((flags & DatabaseExport) && !quotes(text, capacity, n)) return false;
    if (flags & StripEmptyLines) emptyLines(text, n);
    return true;
}

}  // namespace kavrin::reference
