// The UTF-8 form of every byte of a single-byte code page, built once at
// compile time from the code page's code points (all below U+10000).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavrin::platform {

struct Utf8Form {
    uint8_t size = 0;
    char bytes[3] = {};
};

constexpr Utf8Form utf8Form(char32_t cp) {
    Utf8Form f;
    if (cp < 0x80) {
        f.size = 1;
        f.bytes[0] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        f.size = 2;
        f.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        f.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        f.size = 3;
        f.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        f.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        f.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return f;
}

using CodePageTable = std::array<Utf8Form, 256>;

template <typename CodePointOf>
constexpr CodePageTable makeCodePageTable(CodePointOf codePoint) {
    CodePageTable table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = utf8Form(codePoint(static_cast<uint8_t>(b)));
    return table;
}

inline std::string toUtf8(const CodePageTable &table, std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (const char c : text) {
        const Utf8Form &f = table[static_cast<uint8_t>(c)];
        out.append(f.bytes, f.size);
    }
    return out;
}

}  // namespace kavrin::platform
