// Dates of the rescue outputs: a stored date as ISO 8601 text, and as the
// numbers it holds.
#pragma once

#include <optional>
#include <string>

#include "kavrin/library.h"

namespace kavrin::rescue {

// "YYYY-MM-DDTHH:MM:SS" (local time: CIM dates carry no zone); nothing when
// the stored numbers name no real moment.
std::optional<std::string> isoDate(const StoredDate &date);

// The six stored numbers as they are, "Y-M-D h:m:s" with the year in full
// ("1996-2-31 25:99:99"): what a date that is no real date holds.
std::string storedDateText(const StoredDate &date);

}  // namespace kavrin::rescue
