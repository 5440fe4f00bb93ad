// What the tool shows of the library's cabinet queries: the order of a
// thread's nodes for a reader, and the names and dates of its records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kavrin/library.h"

namespace kavrin::cli {

// ---- Thread map -------------------------------------------------------------

// One node in the order a reader meets it: depth-first from node 0 along
// replies and then siblings, every node once, even when the parent IDs form
// a cycle; nodes that cannot be reached from node 0 follow as roots of their
// own.
struct ThreadLine {
    size_t node = 0;
    size_t depth = 0;
};
std::vector<ThreadLine> walkThread(const std::vector<ThreadNode> &nodes);

// ---- Names ------------------------------------------------------------------

// The tool's name of a file kind ("email", "forum-thread", ...); empty for a
// kind that has none.
std::string_view kindName(uint16_t kind);
// The kind of a name given on the command line; 0 when there is none.
uint16_t kindFromName(std::string_view name);
// What the kind probe's answer means, for people: a kind name, or "not-cim",
// "unreadable" or "unknown-N".
std::string probeName(uint8_t kind);

// "YYYY-MM-DDTHH:MM:SS" of a record's creation time (local time, no zone).
std::string isoDate(uint32_t time);

}  // namespace kavrin::cli
