// Writing freedesktop desktop entries and menus: how a value is escaped so
// that a reader gets back exactly the text, and how an Exec line is quoted so
// that no character of an argument changes what runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvinstall {

// A value of type string: "\\", "\n", "\t", "\r" escaped, a leading space as
// "\s".
std::string escapeDesktopString(std::string_view text);

// An Exec value: every argument in double quotes, with '"', '`', '$' and '\'
// escaped by a backslash and '%' doubled, then escaped as a string value.
std::string desktopExecLine(const std::vector<std::string> &arguments);

// Text for XML character data and attribute values.
std::string escapeXml(std::string_view text);

// "Paradox© import script" -> "paradox-import-script": ASCII letters and
// digits in lower case, every other run as one '-'.
std::string nameSlug(std::string_view utf8);

}  // namespace kvinstall
