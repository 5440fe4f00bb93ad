/*
 * Turns the texts of number edits into run options. Parsing is strict, and readRunNumbers replaces
 * each refused text with a default, so it always leaves three usable numbers and does not touch
 * the flags.
 */
#include "app/run_options.h"

#include <algorithm>
#include <cstdint>

namespace wkavrin {

namespace {

constexpr int16_t kDefaultLineLength = 80;
constexpr int16_t kDefaultTabSize = 8;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Limits before casting: 40000 becomes 32767, where a plain cast would give a negative number.
int16_t toInt16(uint16_t value) { return static_cast<int16_t>(std::min<uint16_t>(value, INT16_MAX)); }

}  // namespace

std::optional<uint16_t> dialogNumber(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        // Checked after each digit, so value never exceeds 65535 * 10 + 9 and cannot overflow 32
        // bits.
        if (value > UINT16_MAX) return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

void readRunNumbers(RunOptions &options, std::string_view leftMargin, std::string_view lineLength,
                    std::string_view tabSize) {
    options.leftMargin = toInt16(dialogNumber(leftMargin).value_or(0));
    const std::optional<uint16_t> length = dialogNumber(lineLength);
    options.lineLength = length ? toInt16(*length) : kDefaultLineLength;
    const std::optional<uint16_t> tab = dialogNumber(tabSize);
    options.tabSize =
        tab && *tab >= kMinTabSize && *tab <= kMaxTabSize ? static_cast<int16_t>(*tab) : kDefaultTabSize;
}

}  // namespace wkavrin
