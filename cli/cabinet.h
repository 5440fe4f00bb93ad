// What the tool shows of the library's cabinet queries: the order of a
// thread's nodes for a reader, and the names and dates of its records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/common_kinds.h"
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

// The names of the file kinds (see export/common_kinds.h).
using rescue::kindFromName;
using rescue::kindName;
using rescue::probeName;

// "YYYY-MM-DDTHH:MM:SS" of a record's creation time (local time, no zone).
std::string isoDate(uint32_t time);

}  // namespace kavrin::cli
