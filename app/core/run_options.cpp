/*
 * Turns the state of the output controls into the typed options of a run. dialogNumber parses the
 * number texts for an OutputChoice, applyFormatRules clears the check boxes that a format
 * excludes, and runOptions resolves what is left into one kavrin::Options. runOptions does not
 * apply the format rules itself, so a caller that needs them has to call applyFormatRules first.
 */
#include "app/core/run_options.h"

#include <algorithm>
#include <cstdint>

namespace wkavrin {

namespace {

using kavrin::Format;
using kavrin::HeaderKind;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Saturates instead of wrapping: 40000 gives 32767, where a plain cast would give -25536.
int16_t toInt16(uint16_t value) { return static_cast<int16_t>(std::min<uint16_t>(value, INT16_MAX)); }

}  // namespace

kavrin::Options runOptions(const OutputChoice &c) {
    kavrin::Options o;
    o.header = c.maximumHeader    ? HeaderKind::Maximum
               : c.standardHeader ? HeaderKind::Standard
               : c.minimumHeader  ? HeaderKind::Minimum
                                  : HeaderKind::None;
    o.format = c.tapcisFormat        ? Format::TapcisFormat
               : c.databaseExport    ? Format::DatabaseExport
               : c.formfeedSeparated ? Format::FormfeedSeparated
                                     : Format::LineSeparated;
    o.messageText = c.messageText;
    o.messageMap = c.messageMap;
    o.charset = c.charset;
    o.lineWrap = c.lineWrap;
    o.stripEmptyLines = c.stripEmptyLines;
    o.expandTabs = c.expandTabs;
    o.append = c.append && c.intoSingleFile;
    o.leftMargin = toInt16(c.leftMargin.value_or(0));
    o.lineLength = c.lineLength ? toInt16(*c.lineLength) : int16_t{KAVRINW_DEFAULT_LINE_LENGTH};
    // A TAB size out of range falls back to the default, not to the nearest limit: 40 gives 8, not
    // 32.
    o.tabSize = c.tabSize && *c.tabSize >= KAVRINW_MIN_TAB_SIZE && *c.tabSize <= KAVRINW_MAX_TAB_SIZE
                    ? static_cast<int16_t>(*c.tabSize)
                    : int16_t{KAVRINW_DEFAULT_TAB_SIZE};
    return o;
}

void applyFormatRules(OutputChoice &c) {
    if (!c.databaseExport && !c.tapcisFormat) return;
    c.standardHeader = c.minimumHeader = c.maximumHeader = c.messageText = c.messageMap = false;
    if (c.databaseExport) c.stripEmptyLines = c.lineWrap = c.expandTabs = false;
}

std::optional<uint16_t> dialogNumber(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        // Tested after each digit, so value is at most 65535 before the next one, and 65535 * 10 +
        // 9 = 655359 cannot overflow 32 bits however long the text is.
        if (value > UINT16_MAX) return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

}  // namespace wkavrin
