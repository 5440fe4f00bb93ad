// The values a conversion run hands to the library besides its files: the
// flags word and the three numbers read from the main dialog's edits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace wkavrin {

struct RunOptions {
    uint16_t flags = 0;
    int16_t leftMargin = 0;
    int16_t lineLength = 80;
    int16_t tabSize = 8;
    friend bool operator==(const RunOptions &, const RunOptions &) = default;
};

// What the run checks accept with wrap or TAB expansion on.
constexpr unsigned kMaxLeftMargin = 20;
constexpr unsigned kMinLineLength = 65;
constexpr unsigned kMaxLineLength = 255;
constexpr unsigned kMinTabSize = 2;
constexpr unsigned kMaxTabSize = 32;

// An edit's text as an unsigned 16-bit decimal number: digits only, blanks
// around them allowed; nothing for an empty text, a sign, any other
// character or a value above 65535.
std::optional<uint16_t> dialogNumber(std::string_view text);

// The three numbers from the edit texts: the left margin (0 when the text is
// not a number), the line length (80 when it is not) and the TAB size (8
// unless it is a number from 2 to 32).  Values beyond the 16-bit signed range
// are passed as its maximum; the library clamps them anyway.
void readRunNumbers(RunOptions &options, std::string_view leftMargin, std::string_view lineLength,
                    std::string_view tabSize);

}  // namespace wkavrin
