// Windows-1252 to UTF-8: one mapping for every byte.  The five bytes that
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
// control characters of the same value, as Windows itself converts them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavrin::platform {

// The Unicode code point of a Windows-1252 byte.
char32_t cp1252CodePoint(uint8_t byte);
// The UTF-8 bytes of a Windows-1252 byte (1 to 3 bytes); returns the count.
size_t cp1252ToUtf8(uint8_t byte, char out[3]);
std::string cp1252ToUtf8(std::string_view text);

}  // namespace kavrin::platform
