#include "platform/dos_date.h"

#include <array>
#include <cstdlib>
#include <ctime>
#include <string>

namespace kavrin::platform {

namespace {

std::time_t callMktime(int yearsSince1900, int month0, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = yearsSince1900;
    t.tm_mon = month0;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = 0;
    return std::mktime(&t);
}

int daysInMonth(int yearsSince1900, int month0) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = yearsSince1900 + 1900;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[month0] + (month0 == 1 && leap ? 1 : 0);
}

// mktime() is slow (with TZ unset glibc checks the zone file on every call)
// and a folder listing converts one date per file.  In a month whose
// standard-time offset stays the same, which both ends of the month show,
// the result is linear in the fields, so one mktime per month serves every
// in-range date of it.  Other months and damaged fields go to mktime itself.
struct MonthStart {
    int yearsSince1900 = 0, month0 = -1;
    bool linear = false;
    std::time_t start = 0;
};
constexpr size_t kCachedMonths = 512;  // 42 years of dates without a clash
struct MonthCache {
    std::string tz;  // the TZ the entries were made under
    bool tzSet = false;
    std::array<MonthStart, kCachedMonths> months{};
};

MonthCache &threadCache() {
    thread_local MonthCache cache;
    return cache;
}

// Empties the thread's cache when TZ changed since its entries were made.
void checkZone() {
    MonthCache &cache = threadCache();
    const char *tz = std::getenv("TZ");
    if ((tz != nullptr) != cache.tzSet || (tz != nullptr && cache.tz != tz)) {
        cache.tzSet = tz != nullptr;
        cache.tz = tz != nullptr ? tz : "";
        cache.months.fill(MonthStart{});
    }
}

const MonthStart &monthStart(MonthCache &cache, int yearsSince1900, int month0) {
    MonthStart &m = cache.months[static_cast<size_t>(yearsSince1900 * 12 + month0) % kCachedMonths];
    if (m.yearsSince1900 != yearsSince1900 || m.month0 != month0) {
        m.yearsSince1900 = yearsSince1900;
        m.month0 = month0;
        m.start = callMktime(yearsSince1900, month0, 1, 0, 0, 0);
        const std::time_t next = month0 == 11 ? callMktime(yearsSince1900 + 1, 0, 1, 0, 0, 0)
                                              : callMktime(yearsSince1900, month0 + 1, 1, 0, 0, 0);
        constexpr std::time_t kDay = 86400;
        m.linear = m.start != -1 && next != -1 && next - m.start == daysInMonth(yearsSince1900, month0) * kDay;
    }
    return m;
}

}  // namespace

uint32_t localTimeToEpoch(int yearsSince1900, int month0, int day, int hour, int minute, int second) {
    return LocalTimes().toEpoch(yearsSince1900, month0, day, hour, minute, second);
}

LocalTimes::LocalTimes() { checkZone(); }

uint32_t LocalTimes::toEpoch(int yearsSince1900, int month0, int day, int hour, int minute, int second) const {
    MonthCache &cache = threadCache();
    const bool inRange = month0 >= 0 && month0 <= 11 && day >= 1 && hour >= 0 && hour <= 23 && minute >= 0 &&
                         minute <= 59 && second >= 0 && second <= 59 && day <= daysInMonth(yearsSince1900, month0);
    if (inRange) {
        const MonthStart &m = monthStart(cache, yearsSince1900, month0);
        if (m.linear)
            return static_cast<uint32_t>(m.start + (day - 1) * std::time_t{86400} + hour * std::time_t{3600} +
                                         minute * 60 + second);
    }
    return static_cast<uint32_t>(callMktime(yearsSince1900, month0, day, hour, minute, second));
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
