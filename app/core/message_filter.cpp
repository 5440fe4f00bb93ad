/*
 * Decides whether a message passes the filter, and reads, checks and formats the dates this takes.
 * Both forms of passesFilter() run the same name, section and type tests on a C record, for which
 * a summary is first wrapped by recordOf(). They differ in the source of the date: the record's
 * date text or the summary's stored creation date. Either one is compared with the bounds as a
 * YYYYMMDD number. The bounds must have the ten-character form that checkFilterDates() produces.
 */
#include "app/core/message_filter.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/path.h"

namespace wkavrin {

namespace {

constexpr int kCenturyBase = 1900;    // two-digit years are of the 1900s
constexpr int kMaxYear = 9999;        // keeps "%04d" at four digits
constexpr size_t kStoredDateLength = 10;  // "MM/DD/YYYY"

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only; an empty text reads 0.  False for any other character or a
// value beyond kMaxYear.
bool readNumber(std::string_view text, int &value) {
    value = 0;
    for (char c : text) {
        if (!isDigit(c)) return false;
        value = value * 10 + (c - '0');
        // Tested after each digit, so value stays below 100000 and cannot overflow, however long
        // the text is.
        if (value > kMaxYear) return false;
    }
    return true;
}

bool readSlashForm(std::string_view text, FilterDate &date) {
    const size_t first = text.find('/');
    // The caller has already found a slash, so first is a real position. A third slash stays in
    // the year part, where readNumber() refuses it.
    const size_t second = text.find('/', first + 1);
    if (second == std::string_view::npos) return false;
    return readNumber(text.substr(0, first), date.month) &&
           readNumber(text.substr(first + 1, second - first - 1), date.day) &&
           readNumber(text.substr(second + 1), date.year);
}

bool readDigitForm(std::string_view text, FilterDate &date) {
    constexpr size_t kShort = 6, kLong = 8;  // MMDDYY, MMDDYYYY
    if (text.size() != kShort && text.size() != kLong) return false;
    // The year is all that follows the fourth digit: 030595 gives 95, 03051995 gives 1995.
    return readNumber(text.substr(0, 2), date.month) && readNumber(text.substr(2, 2), date.day) &&
           readNumber(text.substr(4), date.year);
}

// What atol() makes of a text: optional blanks and sign, then digits.
long leadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// "%4.4s%2.2s%2.2s" of a stored "MM/DD/YYYY": YYYYMMDD.
long storedDateKey(std::string_view stored) {
    std::string key;
    // "03/05/1995" becomes 19950305. substr() throws when its start lies past the end of the text,
    // so dateInRange() tests the length before it calls this.
    key.append(stored.substr(6, 4)).append(stored.substr(0, 2)).append(stored.substr(3, 2));
    return leadingNumber(key);
}

bool matchesAny(const std::vector<std::string> &values, const char *value) {
    if (values.empty()) return true;
    // A null field counts as an empty text, so it can match only an empty entry of the list.
    const std::string_view text = value != nullptr ? value : "";
    for (const std::string &v : values)
        if (kavrin::platform::equalsFolded(v, text)) return true;
    return false;
}

bool typeAllowed(const MessageFilter &filter, uint16_t type) {
    bool any = false;
    for (size_t i = 0; i < kFilterTypes.size(); ++i) {
        if (!filter.types[i]) continue;
        any = true;
        if (kFilterTypes[i] == type) return true;
    }
    // With no flag on, even a type outside kFilterTypes passes; with one on, such a type fails.
    return !any;
}

bool dateInRange(const MessageFilter &filter, const std::optional<FilterDate> &date) {
    if (filter.fromDate.size() != kStoredDateLength || filter.toDate.size() != kStoredDateLength) return false;
    if (!date) return false;
    const long key = static_cast<long>(dateKey(*date));
    return storedDateKey(filter.fromDate) <= key && key <= storedDateKey(filter.toDate);
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month indexes the table and must be 1 to 12; recordDate() tests that before it calls this.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Exactly `count` digits at text[at...].
bool readDigits(std::string_view text, size_t at, size_t count, int &value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (!isDigit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<FilterDate> readFilterDate(std::string_view text) {
    FilterDate date;
    const bool read = text.find('/') != std::string_view::npos ? readSlashForm(text, date) : readDigitForm(text, date);
    if (!read) return std::nullopt;
    // The day is not held against its month: 02/31/1995 is accepted, and its key 19950231 still
    // works as a bound between February and March.
    if (date.day < 1 || date.day > 31 || date.month < 1 || date.month > 12) return std::nullopt;
    if (date.year >= 100 && date.year < kCenturyBase) return std::nullopt;
    // 95 becomes 1995 and 01 becomes 1901, so a date in 2001 needs all four digits of its year.
    if (date.year < 100) date.year += kCenturyBase;
    return date;
}

std::string formatFilterDate(const FilterDate &date) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.month, date.day, date.year);
    return text;
}

uint32_t dateKey(const FilterDate &date) {
    return static_cast<uint32_t>(date.year * 10000 + date.month * 100 + date.day);
}

FilterDateCheck checkFilterDates(std::string_view fromText, std::string_view toText) {
    FilterDateCheck check;
    const std::optional<FilterDate> from = readFilterDate(fromText.empty() ? kNoEarlierDate : fromText);
    if (!from) return check;
    const std::optional<FilterDate> to = readFilterDate(toText.empty() ? kNoLaterDate : toText);
    if (!to) return check;
    check.readable = true;
    check.from = formatFilterDate(*from);
    check.to = formatFilterDate(*to);
    // An inverted range still counts as readable and has both texts set, so callers must look at
    // this flag too. Equal dates are not inverted; they make a range of one day.
    check.inverted = dateKey(*to) < dateKey(*from);
    return check;
}

std::optional<FilterDate> recordDate(const MessageListRecord &record) {
    // "MM/DD/" and two digits of the year, three from 2000 on.
    constexpr size_t kYearAt = 6, kShortLength = 8, kLongLength = 9;
    // strnlen() stays within the array even when the text fills it without a terminator.
    const std::string_view text(record.dateText, ::strnlen(record.dateText, sizeof record.dateText));
    // These lengths also make the fixed positions 2 and 5 below valid to read.
    if (text.size() != kShortLength && text.size() != kLongLength) return std::nullopt;
    FilterDate date;
    int years = 0;
    if (!readDigits(text, 0, 2, date.month) || text[2] != '/' || !readDigits(text, 3, 2, date.day) || text[5] != '/' ||
        !readDigits(text, kYearAt, text.size() - kYearAt, years)) {
        return std::nullopt;
    }
    date.year = kCenturyBase + years;
    // The month is tested first, because daysInMonth() relies on it.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > daysInMonth(date.year, date.month)) {
        return std::nullopt;
    }
    return date;
}

CreationTime creationTime(uint32_t time) {
    // The library made the value with mktime() and DST off: find the offset
    // east of UTC that mktime() applied, starting from the local one and
    // correcting it until the fields map back to the same value.
    const time_t value = static_cast<int32_t>(time);
    std::tm local{};
    localtime_r(&value, &local);
    long offset = local.tm_gmtoff;
    std::tm fields{};
    constexpr int kCorrections = 3;
    // Example: a summer value in a zone one hour east of UTC starts with the daylight offset 7200.
    // Read back with DST off, the fields give value + 3600, so the offset drops to 3600 and the
    // second pass maps back exactly.
    for (int attempt = 0;; ++attempt) {
        const time_t shifted = value + offset;
        gmtime_r(&shifted, &fields);
        // mktime() may normalize the structure it gets, so it works on a copy and fields keeps the
        // reading that is returned.
        std::tm probe = fields;
        probe.tm_isdst = 0;
        const time_t back = std::mktime(&probe);
        // -1 is mktime()'s failure value and gives nothing to correct by. The attempt limit ends
        // the search when no offset maps back exactly; the last fields then stand.
        if (back == value || back == static_cast<time_t>(-1) || attempt == kCorrections) break;
        offset += static_cast<long>(value - back);
    }
    return CreationTime{fields.tm_year + kCenturyBase, fields.tm_mon + 1, fields.tm_mday,
                        fields.tm_hour, fields.tm_min, fields.tm_sec};
}

MessageListRecord recordOf(const kavrin::MessageSummary &m) {
    MessageListRecord r{};
    // The cast changes only the pointer's type. No text is copied, so the pointers hold only while
    // the summary's strings are neither changed nor destroyed.
    const auto text = [](const std::string &s) { return const_cast<char *>(s.c_str()); };
    r.path = text(m.path);
    r.type = m.type;
    r.senderName = text(m.senderName);
    r.senderId = text(m.senderId);
    r.recipientName = text(m.recipientName);
    r.recipientId = text(m.recipientId);
    r.subject = text(m.subject);
    r.forum = text(m.forum);
    r.section = text(m.section);
    r.time = m.time;
    // copy() writes no terminator. The record starts zeroed and the last byte is left alone, so
    // even a shortened text ends in a zero.
    m.dateText.copy(r.dateText, sizeof r.dateText - 1);
    return r;
}

namespace {

// Every criterion but the date.
bool passesAllButDate(const MessageFilter &filter, const MessageListRecord &record) {
    // The flag picks one field, ID or name, for the whole list; an entry is not tried against
    // both.
    if (!matchesAny(filter.senders, filter.senderIds ? record.senderId : record.senderName)) return false;
    if (!matchesAny(filter.recipients, filter.recipientIds ? record.recipientId : record.recipientName)) return false;
    if (!matchesAny(filter.sections, record.section)) return false;
    return typeAllowed(filter, record.type);
}

}  // namespace

std::optional<FilterDate> storedCalendarDate(const kavrin::StoredDate &date) {
    if (!date.valid) return std::nullopt;
    return FilterDate{date.fullYear(), date.month, date.day};
}

bool passesFilter(const MessageFilter &filter, const kavrin::MessageSummary &summary) {
    // The temporary record lasts until this call returns, and its pointers lead into summary,
    // which outlives it.
    if (!passesAllButDate(filter, recordOf(summary))) return false;
    return !filter.dateOn || dateInRange(filter, storedCalendarDate(summary.created));
}

bool passesFilter(const MessageFilter &filter, const MessageListRecord &record) {
    if (!passesAllButDate(filter, record)) return false;
    // The date is worked out only when the date test is on; with it off, a message without a real
    // date can still pass.
    return !filter.dateOn || dateInRange(filter, recordDate(record));
}

}  // namespace wkavrin
