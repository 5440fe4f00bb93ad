// The message filter's test over the library's message records, and the
// filter's date rules.  Qt-free: the desktop filter and the command-line tool
// narrow a folder's messages with the very same code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/include/kavrinw.h"

namespace wkavrin {

// A calendar date of the filter, the year in full (1900 ...).
struct FilterDate {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const FilterDate &, const FilterDate &) = default;
};

// Reads a date as the filter dialog does: "M/D/Y" with digits only (an empty
// part reads 0), or six digits MMDDYY, or eight digits MMDDYYYY.  Refused:
// anything else, a day outside 1..31, a month outside 1..12, a year from 100
// to 1899 or above 9999.  A year below 100 becomes that year plus 1900.
std::optional<FilterDate> readFilterDate(std::string_view text);

// "%02d/%02d/%04d": the form in which the filter keeps a date.
std::string formatFilterDate(const FilterDate &date);

// YYYYMMDD as a number, so that dates compare in calendar order.
uint32_t dateKey(const FilterDate &date);

// The calendar fields of a record's time, as the library made it: the
// creation date read as local time with daylight saving off (mktime with
// tm_isdst = 0), the 32 bits taken as a signed time_t.
struct CreationTime {
    int year = 0;  // in full
    int month = 0; // 1..12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
CreationTime creationTime(uint32_t time);

// The five file types of the filter, in the order of its type list.
inline constexpr std::array<uint16_t, 5> kFilterTypes = {KindEMail, KindForumMessage, KindForumThread,
                                                        KindDisplayArticle, KindNewsStory};

// The criteria: an empty list sets no condition, neither do five type flags
// that are all off.  Dates are kept as "MM/DD/YYYY" texts.
struct MessageFilter {
    std::vector<std::string> senders;
    bool senderIds = false;  // compare the sender ID instead of the name
    std::vector<std::string> recipients;
    bool recipientIds = false;
    std::vector<std::string> sections;
    bool dateOn = false;
    std::string fromDate, toDate;
    std::array<bool, kFilterTypes.size()> types{};  // e-mail, forum message, forum thread, article, story
};

// True when the record passes every criterion.  Names, IDs and sections
// match ignoring the case of a-z.  The date test compares the record's
// creation date with the inclusive range, so messages from 2000 on pass or
// fail by their real dates; it fails while either stored date is not a
// 10-character "MM/DD/YYYY".
bool passesFilter(const MessageFilter &filter, const MessageListRecord &record);

}  // namespace wkavrin
