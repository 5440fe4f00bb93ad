// Texts of CIM files and of the cabinet index are Windows (ANSI) text: shown
// through one mapping of every byte, compared and handed on as their bytes.
#pragma once

#include <QString>

#include <string_view>

namespace wkavrin {

// The Windows-1252 bytes as a QString (every byte one character).
QString fromAnsiText(std::string_view text);
inline QString fromAnsiText(const char *text) { return fromAnsiText(std::string_view(text != nullptr ? text : "")); }

}  // namespace wkavrin
