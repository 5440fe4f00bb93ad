// Code page 437 (the DOS character set of the OEM text output) to UTF-8:
// the letters, signs and line graphics of its high half, and the section and
// pilcrow signs at 0x15 and 0x14, where DOS shows them and where the OEM
// conversion puts them.  Every other byte below 0x80 is ASCII, controls
// included, so line ends and tabs stay what they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavrin::platform {

// The Unicode code point of a code page 437 byte.
char32_t cp437CodePoint(uint8_t byte);
std::string cp437ToUtf8(std::string_view text);

}  // namespace kavrin::platform
