/*
 * Turns a stored 32-bit creation time into ISO text by having the library split it into fields and
 * zero-padding each; no time zone is added.
 */
#include "cli/cabinet.h"

#include <cstdio>

#include "app/core/message_filter.h"

namespace kavrin::cli {

// ---- Names ------------------------------------------------------------------

std::string isoDate(uint32_t time) {
    const wkavrin::CreationTime t = wkavrin::creationTime(time);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

}  // namespace kavrin::cli
