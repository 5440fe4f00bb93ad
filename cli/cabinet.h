// What the tool shows of the library's cabinet queries: the names and dates
// of its records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/common_dates.h"
#include "export/common_kinds.h"
#include "kavrin/library.h"

namespace kavrin::cli {

// ---- Names ------------------------------------------------------------------

// The names of the file kinds (see export/common_kinds.h).
using rescue::kindFromName;
using rescue::kindName;
using rescue::probeName;

// ---- Dates ------------------------------------------------------------------

// The dates of a message as stored (see export/common_dates.h).
using rescue::isoDate;
using rescue::storedDateText;

}  // namespace kavrin::cli
