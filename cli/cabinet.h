// What the tool shows of the library's cabinet queries: the names and dates
// of its records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/common_kinds.h"
#include "kavrin/library.h"

namespace kavrin::cli {

// ---- Names ------------------------------------------------------------------

// The names of the file kinds (see export/common_kinds.h).
using rescue::kindFromName;
using rescue::kindName;
using rescue::probeName;

// "YYYY-MM-DDTHH:MM:SS" of a record's creation time (local time, no zone).
std::string isoDate(uint32_t time);

}  // namespace kavrin::cli
