/*
 * Decodes UTF-8 one code point at a time and builds the validity check on that: a text is valid
 * when the decoder reaches its end, and a path that fails is read as Windows-1252 instead.
 * Splitting copies no characters, so its pieces last only as long as the text they view.
 */
#include "export/common_text.h"

#include "platform/cp1252.h"

namespace kavrin::rescue {

std::optional<char32_t> decodeUtf8(std::string_view text, size_t &pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // pos must lie inside the text: this byte is read before any length check.
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length;
    char32_t cp;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07u, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (pos + length > text.size()) return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (byte(pos + i) & 0x3Fu);
    }
    // The bytes C0 80 decode to 0, below the minimum of 0x80 for two bytes, and are refused.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    pos += length;
    return cp;
}

bool isValidUtf8(std::string_view text) {
    for (size_t pos = 0; pos < text.size();)
        if (!decodeUtf8(text, pos)) return false;
    return true;
}

std::string pathText(std::string_view path) {
    return isValidUtf8(path) ? std::string(path) : platform::cp1252ToUtf8(path);
}

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + 1)
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace kavrin::rescue
