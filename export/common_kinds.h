// The names of the CIM file kinds in everything the tool writes for people
// and programs: the command line, the export index, the rescue outputs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavrin::rescue {

// "email", "forum-message", "forum-thread", "display-article", "news-story";
// empty for a kind that has none.
std::string_view kindName(uint16_t kind);
// The kind of such a name; 0 when there is none.
uint16_t kindFromName(std::string_view name);
// What the kind probe's answer means, for people: a kind name, or "not-cim",
// "unreadable" or "unknown-N".
std::string probeName(uint8_t kind);

}  // namespace kavrin::rescue
