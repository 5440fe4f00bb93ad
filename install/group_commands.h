// The Program Manager's command language: the text the installer sends to
// make its program group, and the reading of such a text into commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvinstall {

constexpr const char *kGroupName = "Kavrin for Windows";

// The group's command text for an install directory, the directory written
// into all eleven places exactly as typed.  The text is Windows-1252 (the
// "©" of two item names is the byte 0xA9).
std::string groupCommandText(std::string_view directory);

// One command: "[Name(arg,arg,...)]".  Arguments are as written, except that
// a double-quoted argument loses its quotes (and may then hold ",", ")").
struct GroupCommand {
    std::string name;
    std::vector<std::string> arguments;
};

// All commands of a text, or nothing when it is not one or more complete
// commands.
std::optional<std::vector<GroupCommand>> parseGroupCommands(std::string_view text);

}  // namespace kvinstall
