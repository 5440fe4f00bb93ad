// The order in which a reader meets the messages of a forum thread's map,
// for everything that shows a thread as a tree: the command line, the web
// archive.
#pragma once

#include <cstddef>
#include <vector>

#include "kavrin/library.h"

namespace kavrin::rescue {

// One node in the order a reader meets it: depth-first from node 0 along
// replies and then siblings, every node once, even when the parent IDs form
// a cycle; nodes that cannot be reached from node 0 follow as roots of their
// own.  A line's depth is at most one more than the line's before it.
struct ThreadLine {
    size_t node = 0;
    size_t depth = 0;
};
std::vector<ThreadLine> walkThread(const std::vector<ThreadNode> &nodes);

}  // namespace kavrin::rescue
