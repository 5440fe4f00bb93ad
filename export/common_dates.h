// Dates of the rescue outputs: a stored date as ISO 8601 text.
#pragma once

#include <optional>
#include <string>

#include "kavrin/library.h"

namespace kavrin::rescue {

// "YYYY-MM-DDTHH:MM:SS" (local time: CIM dates carry no zone); nothing when
// the stored numbers name no real moment.
std::optional<std::string> isoDate(const StoredDate &date);

}  // namespace kavrin::rescue
