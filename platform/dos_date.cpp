#include "platform/dos_date.h"

#include <ctime>

namespace kavrin::platform {

uint32_t localTimeToEpoch(int yearsSince1900, int month0, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = yearsSince1900;
    t.tm_mon = month0;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = 0;
    return static_cast<uint32_t>(std::mktime(&t));
}

namespace {

constexpr int kDosFirstYear = 1980;
constexpr int kDosLastYear = kDosFirstYear + 127;  // seven bits of year

constexpr DosDateTime pack(int year, int month, int day, int hour, int minute, int second) {
    return DosDateTime{
        static_cast<uint16_t>(((year - kDosFirstYear) << 9) | (month << 5) | day),
        static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2)),
    };
}

}  // namespace

DosDateTime toDosDateTime(int64_t unixSeconds) {
    const auto t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) return pack(kDosFirstYear, 1, 1, 0, 0, 0);
    const int year = local.tm_year + 1900;
    // DOS dates cover 1980..2107; times outside are pinned to the nearest end.
    if (year < kDosFirstYear) return pack(kDosFirstYear, 1, 1, 0, 0, 0);
    if (year > kDosLastYear) return pack(kDosLastYear, 12, 31, 23, 59, 58);
    return pack(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace kavrin::platform
