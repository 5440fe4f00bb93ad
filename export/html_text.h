// Text in the pages of the web archive: everything a message holds is
// outside input, so it reaches a page only through these functions, as
// character data that can never become markup.
#pragma once

#include <string>
#include <string_view>

namespace kavrin::html {

// Appends UTF-8 text to a page, as the content of an element or of a quoted
// attribute: '&', '<', '>', '"' and '\'' become character references.
// Characters an HTML page must not hold are shown instead of dropped: the C0
// controls (but tab and line feed) and DEL as their control pictures
// (U+2400..U+2421), the C1 controls and noncharacters as U+FFFD.  The text
// must be valid UTF-8 (the library's UTF-8 texts are; paths go through
// pathText first).
void appendText(std::string &page, std::string_view utf8);
std::string text(std::string_view utf8);

}  // namespace kavrin::html
