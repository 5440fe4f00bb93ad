// The state one conversion run shares between the driver, the text engine and
// the converters.  It belongs to one library instance.
#pragma once

#include <kavrinw.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/text_file.h"

namespace kavrin {

inline constexpr uint16_t kMinLineLength = KAVRINW_MIN_LINE_LENGTH;
inline constexpr uint16_t kMaxLineLength = KAVRINW_MAX_LINE_LENGTH;
inline constexpr uint16_t kDefaultLineLength = KAVRINW_DEFAULT_LINE_LENGTH;
inline constexpr uint16_t kMinTabSize = KAVRINW_MIN_TAB_SIZE;
inline constexpr uint16_t kMaxTabSize = KAVRINW_MAX_TAB_SIZE;
inline constexpr uint16_t kDefaultTabSize = KAVRINW_DEFAULT_TAB_SIZE;
inline constexpr int kMaxMargin = KAVRINW_MAX_LEFT_MARGIN;

// A message text in work buffer 1.  The text is data[0..length) and is
// terminated; length stays below capacity (the buffer size).  Normalisation
// may move the text to the scratch buffer of the same size (the two pointers
// are then exchanged), so always read the text through data after it.
struct BodyBuffer {
    char *data = nullptr;
    char *scratch = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;
    const char *text() const { return data; }

    // Sets length from the terminated text (a NUL inside ends it); a text
    // that fills the whole buffer loses its last byte to the terminator.
    void measure() {
        if (!data || capacity == 0) {
            length = 0;
            return;
        }
        length = static_cast<uint32_t>(strnlen(data, capacity));
        if (length == capacity) data[--length] = '\0';
    }

    // Replaces the text by a fixed one (for example the read-error text),
    // cut to what the buffer holds.
    void assign(const char *text) {
        if (!data || capacity == 0) {
            length = 0;
            return;
        }
        length = static_cast<uint32_t>(strnlen(text, capacity - 1));
        std::memcpy(data, text, length);
        data[length] = '\0';
    }
};

struct RunContext {
    platform::TextFileWriter *out = nullptr;
    uint16_t lineLength = kDefaultLineLength;  // L
    uint16_t tabSize = kDefaultTabSize;        // T
    std::string margin;                        // 0..20 spaces
    bool firstFile = true;
    uint32_t bufferSize = 0;
};

}  // namespace kavrin
