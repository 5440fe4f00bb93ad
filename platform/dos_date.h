// Calendar helpers: local-time conversion of the stored dates (mktime with
// daylight saving off), and DOS packed dates.
#pragma once

#include <cstdint>

namespace kavrin::platform {

// Seconds since 1970-01-01 00:00:00 of a local time: mktime() with
// tm_isdst = 0 (tests set TZ=UTC).  yearsSince1900 may exceed 99.  The value
// is truncated to 32 bits, the width the message list's records keep.
uint32_t localTimeToEpoch(int yearsSince1900, int month0, int day, int hour, int minute, int second);

// localTimeToEpoch for many dates, under the time zone (TZ) in force when it
// is made: the zone is looked up once rather than for every date, as a
// folder listing converts one date a file.  Only for use on the thread that
// made it.
class LocalTimes {
public:
    LocalTimes();
    uint32_t toEpoch(int yearsSince1900, int month0, int day, int hour, int minute, int second) const;
};

// DOS packed date and time of a file's modification time (local time).
struct DosDateTime {
    uint16_t date = 0;  // bits 15-9 year-1980, 8-5 month, 4-0 day
    uint16_t time = 0;  // bits 15-11 hour, 10-5 minute, 4-0 seconds/2
};
DosDateTime toDosDateTime(int64_t unixSeconds);

}  // namespace kavrin::platform
