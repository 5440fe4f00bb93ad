/*
 * Converts Windows-1252 bytes to Unicode code points and to UTF-8; both UTF-8 forms copy
 * ready-made bytes from one table, built at compile time from the same code point mapping.
 */
#include "platform/cp1252.h"

#include "platform/code_page_table.h"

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

constexpr CodePageTable kUtf8 = makeCodePageTable(codePoint);

}  // namespace

char32_t cp1252CodePoint(uint8_t byte) { return codePoint(byte); }

// Writes no NUL after the bytes: 0x80 is U+20AC, so out gets E2 82 AC and 3 is returned.
size_t cp1252ToUtf8(uint8_t byte, char out[3]) {
    const Utf8Form &f = kUtf8[byte];
    for (uint8_t i = 0; i < f.size; ++i) out[i] = f.bytes[i];
    return f.size;
}

std::string cp1252ToUtf8(std::string_view text) { return toUtf8(kUtf8, text); }

}  // namespace kavrin::platform
