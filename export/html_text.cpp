#include "export/html_text.h"

#include <array>
#include <string>

namespace kavrin::html {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr unsigned char kDel = 0x7F;

// What an ASCII byte becomes; empty for bytes that stay as they are.
const std::array<std::string, 128> &asciiReplacements() {
    static const std::array<std::string, 128> table = [] {
        std::array<std::string, 128> t;
        // The control pictures U+2400..U+241F, and U+2421 for DEL, in UTF-8.
        auto picture = [](unsigned cp) {
            return std::string{static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (cp & 0x3F))};
        };
        for (unsigned c = 0; c < 0x20; ++c)
            if (c != '\t' && c != '\n') t[c] = picture(0x2400 + c);
        t[kDel] = picture(0x2421);
        t['&'] = "&amp;";
        t['<'] = "&lt;";
        t['>'] = "&gt;";
        t['"'] = "&quot;";
        t['\''] = "&#39;";
        return t;
    }();
    return table;
}

// The length of the sequence at i when it is a C1 control or a noncharacter
// (U+FDD0..U+FDEF, U+xFFFE, U+xFFFF), else 0.
size_t forbiddenSequence(std::string_view s, size_t i) {
    const auto at = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    const unsigned lead = at(0);
    if (lead == 0xC2 && at(1) >= 0x80 && at(1) <= 0x9F) return 2;
    if (lead == 0xEF && at(1) == 0xB7 && at(2) >= 0x90 && at(2) <= 0xAF) return 3;
    if (lead == 0xEF && at(1) == 0xBF && (at(2) == 0xBE || at(2) == 0xBF)) return 3;
    if (lead >= 0xF0 && lead <= 0xF4 && (at(1) & 0x0F) == 0x0F && at(2) == 0xBF && (at(3) == 0xBE || at(3) == 0xBF))
        return 4;
    return 0;
}

}  // namespace

void appendText(std::string &page, std::string_view utf8) {
    const auto &replace = asciiReplacements();
    size_t plain = 0;  // start of the run of bytes copied as they are
    auto flush = [&](size_t end) { page.append(utf8.substr(plain, end - plain)); };
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            if (!replace[c].empty()) {
                flush(i);
                page.append(replace[c]);
                plain = i + 1;
            }
            ++i;
        } else if (const size_t length = forbiddenSequence(utf8, i); length > 0) {
            flush(i);
            page.append(kReplacement);
            i += length;
            plain = i;
        } else {
            ++i;
        }
    }
    flush(utf8.size());
}

std::string text(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 16);
    appendText(out, utf8);
    return out;
}

}  // namespace kavrin::html
