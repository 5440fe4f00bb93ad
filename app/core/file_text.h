// File names and settings texts are bytes, and need not be valid UTF-8 (a
// Latin-1 name is a legal name here).  To be shown and edited they become
// UTF-16 text: valid UTF-8 is decoded as such, and every byte that is not part
// of a valid sequence becomes the lone surrogate U+DC80 + (byte - 0x80), which
// no valid UTF-8 can give.  Encoding turns those back into their bytes, so
// text that came from a file or the file system goes back byte for byte,
// edited around or not.
#pragma once

#include <string>
#include <string_view>

namespace wkavrin {

std::u16string decodeFileText(std::string_view bytes);
// A lone surrogate that no byte became (none can be typed) is written as
// U+FFFD.
std::string encodeFileText(std::u16string_view text);

}  // namespace wkavrin
