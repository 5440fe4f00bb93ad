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

#include "library/include/kavrin/library.h"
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

// What an empty date field of the filter stands for: no lower and no upper
// bound.  A field left empty reads as one of these.
inline constexpr std::string_view kNoEarlierDate = "01/01/1900";
inline constexpr std::string_view kNoLaterDate = "12/31/9999";

// The filter dialog's check of its two date fields: each is read (an empty
// one as its bound above) and rewritten "MM/DD/YYYY".
struct FilterDateCheck {
    bool readable = false;   // false: a field holds no date (nothing else is set)
    std::string from, to;    // the rewritten texts
    bool inverted = false;   // the to date lies before the from date
};
FilterDateCheck checkFilterDates(std::string_view fromText, std::string_view toText);

// The calendar date of a record's date text: month, day and the year minus
// 1900, "%02d/%02d/%02d" as the message list writes it (03/05/95, and
// 03/05/101 for 2001).  Nothing when the text is no real date (month 0,
// 31 April, 29 February of a common year, ...).
std::optional<FilterDate> recordDate(const MessageListRecord &record);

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
// match ignoring the case of a-z.  The date test compares the calendar date
// of the record's date text with the inclusive range, so that every year a
// cabinet can hold (1970 to 2225) passes or fails by its real date; the
// 32-bit time is not used, it wraps after 2038.  It fails for a date text
// that is no real date, and while either stored date is not a 10-character
// "MM/DD/YYYY".
bool passesFilter(const MessageFilter &filter, const MessageListRecord &record);
// The same test for a summary of the library's C++ face, whose date test
// takes the stored creation date: one that is no real date, in its day or
// in its time of day, never passes.
bool passesFilter(const MessageFilter &filter, const kavrin::MessageSummary &summary);

// The calendar date of a stored date; nothing when it is no real date.
std::optional<FilterDate> storedCalendarDate(const kavrin::StoredDate &date);

// A summary of the library's C++ face as the record of its C interface, for
// the tests above; the record points into the summary, which must stay.
MessageListRecord recordOf(const kavrin::MessageSummary &summary);

}  // namespace wkavrin
