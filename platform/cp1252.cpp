#include "platform/cp1252.h"

#include <array>

namespace kavrin::platform {

namespace {

// 0x80..0x9F; the rest of the high half is Latin-1.
constexpr char32_t kHighControlRange[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

constexpr char32_t codePoint(uint8_t byte) {
    return (byte >= 0x80 && byte < 0xA0) ? kHighControlRange[byte - 0x80] : char32_t{byte};
}

struct Utf8Form {
    uint8_t size = 0;
    char bytes[3] = {};
};

constexpr Utf8Form encode(char32_t cp) {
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

constexpr std::array<Utf8Form, 256> makeTable() {
    std::array<Utf8Form, 256> table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = encode(codePoint(static_cast<uint8_t>(b)));
    return table;
}

constexpr std::array<Utf8Form, 256> kUtf8 = makeTable();

}  // namespace

char32_t cp1252CodePoint(uint8_t byte) { return codePoint(byte); }

size_t cp1252ToUtf8(uint8_t byte, char out[3]) {
    const Utf8Form &f = kUtf8[byte];
    for (uint8_t i = 0; i < f.size; ++i) out[i] = f.bytes[i];
    return f.size;
}

std::string cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (const char c : text) {
        const Utf8Form &f = kUtf8[static_cast<uint8_t>(c)];
        out.append(f.bytes, f.size);
    }
    return out;
}

}  // namespace kavrin::platform
