// Seed inputs for the fuzz targets, made by the CIM writer: every file kind
// with the shapes the readers branch on (optional tails, lists, duplicates,
// orphans, deep chains, markup, tabs, long words), a few damaged copies, and
// the cabinet indexes of the folder list.  The same call gives the same bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavrin::fuzz {

struct Seed {
    std::string name;
    std::string bytes;
};

// The seeds of one target of kTargets (empty for an unknown name).
std::vector<Seed> seedsFor(std::string_view target);

}  // namespace kavrin::fuzz
