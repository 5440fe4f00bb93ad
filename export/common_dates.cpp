/*
 * Formats a stored date in two ways, strict for valid dates and literal for any.
 */
#include "export/common_dates.h"

#include <cstdio>

namespace kavrin::rescue {

// Pads with zeros, as in 1996-03-05T07:08:09.
std::optional<std::string> isoDate(const StoredDate &date) {
    if (!date.valid) return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u", date.fullYear(), unsigned{date.month},
                  unsigned{date.day}, unsigned{date.hour}, unsigned{date.minute}, unsigned{date.second});
    return std::string(text);
}

// Ignores the valid flag and pads nothing, so the same date reads 1996-3-5 7:8:9.
std::string storedDateText(const StoredDate &date) {
    char text[48];
    std::snprintf(text, sizeof text, "%d-%u-%u %u:%u:%u", date.fullYear(), unsigned{date.month}, unsigned{date.day},
                  unsigned{date.hour}, unsigned{date.minute}, unsigned{date.second});
    return std::string(text);
}

}  // namespace kavrin::rescue
