// UTF-8 as the rescue outputs and the command line read it: one decoder, and
// paths shown as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::rescue {

// The next code point of UTF-8 text at pos, advancing pos; nothing when the
// bytes there are not a valid UTF-8 sequence (pos is then left unchanged).
// Overlong forms, surrogates and code points above U+10FFFF are not valid.
std::optional<char32_t> decodeUtf8(std::string_view text, size_t &pos);

bool isValidUtf8(std::string_view text);

// A path as UTF-8 text: unchanged when it already is valid UTF-8, else read
// as Windows-1252 (names copied from DOS disks).
std::string pathText(std::string_view path);

// The pieces of text between its separators, empty ones included: "a//b" at
// '/' is "a", "", "b"; an empty text is one empty piece.
std::vector<std::string_view> splitAt(std::string_view text, char separator);

}  // namespace kavrin::rescue
