// The message filter: reading and checking its dates, and its test over a
// record's sender, recipient, section, type and date text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "app/core/message_filter.h"
#include "platform/dos_date.h"

namespace {

using wkavrin::FilterDate;
using wkavrin::MessageFilter;
using wkavrin::passesFilter;
using wkavrin::readFilterDate;

struct DateCase {
    const char *text;
    std::optional<FilterDate> expected;
};

class ReadFilterDate : public ::testing::TestWithParam<DateCase> {};

// A refused text yields nullopt, so one comparison covers both the accepted and the rejected
// forms.
TEST_P(ReadFilterDate, AcceptsTheDialogsFormsOnly) {
    const DateCase &c = GetParam();
    EXPECT_EQ(readFilterDate(c.text), c.expected) << "'" << c.text << "'";
}

// With slashes the parts may be short, without them only six or eight digits are read: "030795"
// and "03071995" are both 7 March 1995. A short or blank year counts from 1900, so "1/1/0" and
// "1/1/" give 1900. Seven digits, a leading blank, a trailing slash, the year 1850 and years of
// more than four digits are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFilterDate,
    ::testing::Values(DateCase{"3/7/95", FilterDate{1995, 3, 7}}, DateCase{"030795", FilterDate{1995, 3, 7}},
                      DateCase{"03071995", FilterDate{1995, 3, 7}}, DateCase{"12/31/2001", FilterDate{2001, 12, 31}},
                      DateCase{"1/1/0", FilterDate{1900, 1, 1}}, DateCase{"1/1/", FilterDate{1900, 1, 1}},
                      DateCase{"01/31/1995", FilterDate{1995, 1, 31}}, DateCase{"3/7", std::nullopt},
                      DateCase{"13/01/95", std::nullopt}, DateCase{"03-07-95", std::nullopt},
                      DateCase{"1/1/1850", std::nullopt}, DateCase{"0/1/95", std::nullopt},
                      DateCase{"1/32/95", std::nullopt}, DateCase{"1/0/95", std::nullopt},
                      DateCase{" 1/1/95", std::nullopt}, DateCase{"1/1/95/", std::nullopt},
                      DateCase{"0307955", std::nullopt}, DateCase{"0307a5", std::nullopt},
                      DateCase{"1/1/10000", std::nullopt}, DateCase{"1/1/999999999999", std::nullopt},
                      DateCase{"", std::nullopt}));

TEST(FilterDates, AreKeptAsTenCharacterTexts) {
    EXPECT_EQ(wkavrin::formatFilterDate({1995, 3, 7}), "03/07/1995");
    EXPECT_EQ(wkavrin::formatFilterDate({2001, 12, 31}), "12/31/2001");
    // The keys must order by year before month and day; a key led by the month would put December
    // 1999 after January 2000.
    EXPECT_LT(wkavrin::dateKey({1999, 12, 31}), wkavrin::dateKey({2000, 1, 1}));
}

// A record with its texts kept alive beside it.
struct Message {
    std::string senderName = "Smith", senderId = "7007,12", recipientName = "Jones", recipientId = "70000,1";
    std::string section = "Layout Design";
    uint16_t type = KindForumMessage;
    uint32_t time = 0;
    std::string dateText = "06/01/95";
    MessageListRecord record{};

    // Points the record at this object's own strings. Call it again after changing a field, and do
    // not use the record of a copied or moved Message, since its pointers still lead to the
    // strings of the source object.
    Message &bind() {
        record.senderName = senderName.data();
        record.senderId = senderId.data();
        record.recipientName = recipientName.data();
        record.recipientId = recipientId.data();
        record.section = section.data();
        record.type = type;
        record.time = time;
        // Clearing the field first ends a shorter text with a zero. A longer text is cut to the
        // field's size, and one that fills it leaves no room for a terminator.
        std::memset(record.dateText, 0, sizeof record.dateText);
        std::memcpy(record.dateText, dateText.data(), std::min(dateText.size(), sizeof record.dateText));
        return *this;
    }
};

// A message created on a date, as the message list gives it: the date text
// "%02d/%02d/%02d" of month, day and year - 1900, and the 32-bit time.
Message createdOn(int year, int month, int day, int hour = 12) {
    // The message is returned unbound, so callers run bind() on their own object before they pass
    // its record to the filter.
    Message m;
    char text[40];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", month, day, year - 1900);
    m.dateText = text;
    // Years count from 1900 and months from 0 here, so 5 March 2001 is passed as 101, 2, 5, while
    // its date text is "03/05/101".
    m.time = kavrin::platform::localTimeToEpoch(year - 1900, month - 1, day, hour, 0, 0);
    return m;
}

TEST(MessageFilterTest, EmptyCriteriaLetEveryRecordPass) {
    Message m;
    EXPECT_TRUE(passesFilter(MessageFilter{}, m.bind().record));
}

TEST(MessageFilterTest, SenderMatchesNameOrIdWithoutCase) {
    Message m;
    m.bind();
    MessageFilter f;
    // One match in the list is enough, and it must cover the whole name: "SMITH" passes, "Smit"
    // does not.
    f.senders = {"nobody", "SMITH"};
    EXPECT_TRUE(passesFilter(f, m.record));
    f.senders = {"Smit"};
    EXPECT_FALSE(passesFilter(f, m.record));
    f.senders = {"7007,12"};
    EXPECT_FALSE(passesFilter(f, m.record));  // names are compared unless IDs are asked for
    // The same criterion now is compared with senderId instead of senderName.
    f.senderIds = true;
    EXPECT_TRUE(passesFilter(f, m.record));
}

TEST(MessageFilterTest, RecipientAndSectionAreSeparateConditions) {
    Message m;
    m.bind();
    MessageFilter f;
    f.recipients = {"jones"};
    f.sections = {"layout design"};
    EXPECT_TRUE(passesFilter(f, m.record));
    // "jones" is now compared with the id "70000,1", so the record fails although its name still
    // matches.
    f.recipientIds = true;
    EXPECT_FALSE(passesFilter(f, m.record));
    f.recipients = {"70000,1"};
    EXPECT_TRUE(passesFilter(f, m.record));
    // The recipient still matches, so this shows that one failed condition is enough to reject the
    // record.
    f.sections = {"Other"};
    EXPECT_FALSE(passesFilter(f, m.record));
}

TEST(MessageFilterTest, TypeFlagsAllowTheirTypesOnly) {
    Message mail;
    mail.type = KindEMail;
    mail.bind();
    Message odd;
    // A type that none of the flags used here stands for: it passes while no flag is set and fails
    // as soon as one is.
    odd.type = 4;
    odd.bind();
    MessageFilter f;
    EXPECT_TRUE(passesFilter(f, odd.record));
    f.types[2] = true;  // forum threads
    EXPECT_FALSE(passesFilter(f, mail.record));
    EXPECT_FALSE(passesFilter(f, odd.record));
    // Flags add up: with both set, mail passes as well as threads.
    f.types[0] = true;  // e-mail
    EXPECT_TRUE(passesFilter(f, mail.record));
}

// Stores the two texts as given, without reading or completing them, so a test can also hand the
// filter an incomplete date.
MessageFilter between(const char *from, const char *to) {
    MessageFilter f;
    f.dateOn = true;
    f.fromDate = from;
    f.toDate = to;
    return f;
}

TEST(MessageFilterTest, DateRangeIncludesBothEnds) {
    const MessageFilter january = between("01/01/1995", "01/31/1995");
    // The hours sit at the edges of the days. 23:00 on 31 January still belongs to the range and
    // 00:00 on 1 February does not, so the end date counts as a whole day.
    Message last = createdOn(1995, 1, 31, 23), after = createdOn(1995, 2, 1, 0), first = createdOn(1995, 1, 1, 0);
    EXPECT_TRUE(passesFilter(january, last.bind().record));
    EXPECT_TRUE(passesFilter(january, first.bind().record));
    EXPECT_FALSE(passesFilter(january, after.bind().record));
}

// Every year a cabinet can hold (1970 + 0..255) compares by its calendar
// date, also after 2038, where the 32-bit time has wrapped.
TEST(MessageFilterTest, MessagesFrom2000OnFilterByTheirRealDates) {
    struct Case {
        int year, month, day;
        const char *from, *to;
        bool passes;
    };
    // The ranges lie just beside the dates: 5 March 2001 fails from 6 March on, and 4 July 2040
    // fails from 5 July on. The years 1970 and 2225 are the two ends of what a cabinet can hold.
    const Case cases[] = {
        {2000, 1, 1, "12/31/1999", "01/01/2000", true},  {2001, 3, 5, "01/01/2001", "12/31/2001", true},
        {2001, 3, 5, "01/01/1995", "12/31/1999", false}, {2001, 3, 5, "03/06/2001", "12/31/2001", false},
        {2040, 7, 4, "01/01/2040", "12/31/2040", true},  {2040, 7, 4, "01/01/1970", "12/31/2039", false},
        {2040, 7, 4, "07/05/2040", "12/31/9999", false}, {2040, 7, 4, "01/01/1900", "12/31/9999", true},
        {2225, 12, 31, "01/01/2200", "12/31/9999", true}, {1970, 1, 1, "01/01/1900", "12/31/1969", false},
    };
    for (const Case &c : cases) {
        Message m = createdOn(c.year, c.month, c.day);
        EXPECT_EQ(passesFilter(between(c.from, c.to), m.bind().record), c.passes)
            << m.dateText << " in " << c.from << " - " << c.to;
    }
    // The list's texts: two digits up to 1999, three from 2000 on.
    EXPECT_EQ(createdOn(2001, 3, 5).dateText, "03/05/101");
    EXPECT_EQ(createdOn(2040, 7, 4).dateText, "07/04/140");
}

TEST(MessageFilterTest, ADateTextThatIsNoRealDateNeverPassesARange) {
    // The widest range that the ten-character form can express from 1900 on, so a rejection below
    // comes from the date text itself and not from a bound.
    const MessageFilter all = between("01/01/1900", "12/31/9999");
    // Covers days and months out of range, 29 February in the common year 1995, years of one or
    // four digits, a month without its leading zero, other separators, a letter and an empty text.
    for (const char *text : {"00/05/95", "13/05/95", "04/31/95", "02/29/95", "02/30/96", "03/00/95", "03/05/9",
                             "03/05/1234", "3/05/95", "03-05-95", "03/05/9x", "", "255/255/95"}) {
        Message m;
        m.dateText = text;
        EXPECT_FALSE(passesFilter(all, m.bind().record)) << "'" << text << "'";
    }
    // The year 2000 divides by 400 and so has a 29 February, unlike most full centuries.
    for (const char *text : {"02/29/96", "02/29/100", "12/31/325"}) {  // 1996, 2000, 2225
        Message m;
        m.dateText = text;
        EXPECT_TRUE(passesFilter(all, m.bind().record)) << "'" << text << "'";
    }
    // 2100 is no leap year.
    Message m;
    // 200 + 1900 is 2100, which divides by 100 but not by 400.
    m.dateText = "02/29/200";
    EXPECT_FALSE(passesFilter(all, m.bind().record));
}

TEST(MessageFilterTest, DateTestFailsWhileAStoredDateIsIncomplete) {
    Message m = createdOn(1995, 6, 1);
    m.bind();
    // 1 June 1995 lies within these dates, but "1/1/95" is not the stored ten-character form, so
    // the record fails instead of the bound being dropped.
    EXPECT_FALSE(passesFilter(between("1/1/95", "12/31/1995"), m.record));
    MessageFilter off = between("1/1/95", "");
    // With the date test off the incomplete and empty bounds do not matter.
    off.dateOn = false;
    EXPECT_TRUE(passesFilter(off, m.record));
}

// The dialog's check of its two fields: empty ones are no bound, both are
// rewritten in full, and an inverted range is said so.
TEST(FilterDateCheck, ReadsRewritesAndFindsInvertedRanges) {
    struct Case {
        const char *from, *to;
        bool readable;
        const char *fromOut, *toOut;
        bool inverted;
    };
    // A blank start becomes 01/01/1900 and a blank end 12/31/9999. If either field cannot be read,
    // both results stay empty and inverted stays false, even when the other field is a good date.
    // An inverted range is still readable and is rewritten without swapping its ends, and two
    // equal dates are not inverted.
    const Case cases[] = {
        {"", "", true, "01/01/1900", "12/31/9999", false},
        {"3/7/95", "", true, "03/07/1995", "12/31/9999", false},
        {"", "030795", true, "01/01/1900", "03/07/1995", false},
        {"12/31/1995", "01/01/1995", true, "12/31/1995", "01/01/1995", true},
        {"1/1/0", "01011900", true, "01/01/1900", "01/01/1900", false},
        {"3/7", "12/31/95", false, "", "", false},
        {"01/01/95", "13/01/95", false, "", "", false},
        {"01/01/2040", "12/31/2039", true, "01/01/2040", "12/31/2039", true},
    };
    for (const Case &c : cases) {
        const wkavrin::FilterDateCheck check = wkavrin::checkFilterDates(c.from, c.to);
        EXPECT_EQ(check.readable, c.readable) << c.from << " " << c.to;
        EXPECT_EQ(check.from, c.fromOut) << c.from;
        EXPECT_EQ(check.to, c.toOut) << c.to;
        EXPECT_EQ(check.inverted, c.inverted) << c.from << " " << c.to;
    }
}

// The creation date comes back as the library's mktime() made it, also in a
// zone with daylight saving time and for dates before 1970.
class CreationTime : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        const char *old = std::getenv("TZ");
        // Copied into a string, because the setenv() call below may invalidate the pointer from
        // getenv(). An unset variable is kept apart from an empty one so that TearDown() can unset
        // it again.
        saved_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        setenv("TZ", GetParam(), 1);
        // Makes the C library take up the changed variable before the test converts any time.
        tzset();
    }
    // The zone belongs to the whole process, so it has to be put back or later tests would run in
    // the zone of the last parameter.
    void TearDown() override {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved_;
};

struct Fields {
    int year, month, day, hour, minute, second;
    friend bool operator==(const Fields &, const Fields &) = default;
};

TEST_P(CreationTime, InvertsTheLibrarysLocalTimeConversion) {
    // By the CET rule, 02:30 on 25 March 2001 falls in the hour that is skipped and 02:30 on 28
    // October in the hour that occurs twice; both must still come back with the same fields. East
    // of Greenwich, midnight of 1 January 1970 lies before the epoch, so an unsigned 32-bit time
    // can hold it only by wrapping.
    const Fields cases[] = {{1995, 1, 1, 12, 0, 0},  {1995, 7, 15, 2, 30, 0}, {2001, 3, 25, 2, 30, 0},
                            {2001, 10, 28, 2, 30, 9}, {1970, 1, 1, 0, 0, 0},  {2037, 12, 31, 23, 59, 59}};
    for (const Fields &f : cases) {
        // The conversion takes years from 1900 and months from 0, while creationTime() returns the
        // full year and months from 1, hence the offsets on this side only.
        const uint32_t t = kavrin::platform::localTimeToEpoch(f.year - 1900, f.month - 1, f.day, f.hour, f.minute, f.second);
        const wkavrin::CreationTime c = wkavrin::creationTime(t);
        EXPECT_EQ((Fields{c.year, c.month, c.day, c.hour, c.minute, c.second}),
                  (Fields{f.year, f.month, f.day, f.hour, f.minute, f.second}))
            << GetParam() << " " << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute;
    }
    // A zeroed date: month 0 and day 0 are normalised to 30 November 1969.
    const wkavrin::CreationTime zero = wkavrin::creationTime(kavrin::platform::localTimeToEpoch(70, -1, 0, 0, 0, 0));
    // Month -1 of 1970 is December 1969, and day 0 of December is the last day of November.
    EXPECT_EQ(zero.year, 1969);
    EXPECT_EQ(zero.month, 11);
    EXPECT_EQ(zero.day, 30);
}

INSTANTIATE_TEST_SUITE_P(Zones, CreationTime,
                         ::testing::Values("UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "JST-9"),
                         [](const ::testing::TestParamInfo<const char *> &param) {
                             // Test names may hold only letters, digits and underscores, so the
                             // index stands in for zone texts with commas, dots and slashes.
                             return std::string("zone") + std::to_string(param.index);
                         });

}  // namespace

namespace {

// A summary of the C++ face passes exactly when its record does: every field
// the filter reads reaches the record.
TEST(MessageFilterTest, SummariesPassAsTheirRecordsDo) {
    kavrin::MessageSummary s;
    s.senderName = "Smith";
    s.senderId = "7007,12";
    s.recipientName = "Jones";
    s.recipientId = "70000,1";
    s.section = "Layout Design";
    s.type = KindForumThread;
    s.time = kavrin::platform::localTimeToEpoch(96, 5, 20, 12, 0, 0);
    s.dateText = "06/20/96";
    // The summary is not changed after this, so both forms describe the same message while only
    // the filter varies.
    const MessageListRecord r = wkavrin::recordOf(s);
    EXPECT_STREQ(r.dateText, "06/20/96");
    EXPECT_EQ(r.time, s.time);
    MessageFilter f;
    // Captures by reference and so tests the filter as it stands at each call. It shows only that
    // both forms agree, which is why the expected outcome is also checked directly at several
    // steps.
    const auto same = [&] { EXPECT_EQ(passesFilter(f, s), passesFilter(f, r)); };
    f.senders = {"smith"};
    EXPECT_TRUE(passesFilter(f, s));
    // The criteria pile up from here: each step keeps the earlier ones, so a later pass also needs
    // the sender and the recipient id to match.
    f.recipientIds = true;
    f.recipients = {"70000,1"};
    same();
    f.sections = {"other"};
    EXPECT_FALSE(passesFilter(f, s));
    // An empty list is no condition, which lifts the failed section test before the type is tried.
    f.sections = {};
    f.types[2] = true;  // forum threads
    EXPECT_TRUE(passesFilter(f, s));
    f.dateOn = true;
    // The range starts one day after the message's 20 June 1996, so the date alone makes it fail.
    f.fromDate = "06/21/1996";
    f.toDate = "12/31/1996";
    EXPECT_FALSE(passesFilter(f, s));
    same();
}

}  // namespace
