// A plain version of the six normalisation passes, written step by step as
// in-place edits (every removal and insertion shifts the rest of the text).
// It is slow on purpose; the tests compare formatBody against it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavrin::reference {

// text holds a terminated string of length n in a buffer of capacity bytes
// (n < capacity).  Returns false when a pass stopped because the buffer was
// full; text and n are then as far as the passes got.
bool formatBodyInPlace(char *text, size_t capacity, size_t &n, uint16_t flags, bool reflow, uint16_t lineLength,
                       uint16_t tabSize);

}  // namespace kavrin::reference
