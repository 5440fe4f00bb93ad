// The message filter: reading its dates, and its test over a record's
// sender, recipient, section, type and creation date.
#include <gtest/gtest.h>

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

TEST_P(ReadFilterDate, AcceptsTheDialogsFormsOnly) {
    const DateCase &c = GetParam();
    EXPECT_EQ(readFilterDate(c.text), c.expected) << "'" << c.text << "'";
}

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
    EXPECT_LT(wkavrin::dateKey({1999, 12, 31}), wkavrin::dateKey({2000, 1, 1}));
}

// A record with its texts kept alive beside it.
struct Message {
    std::string senderName = "Smith", senderId = "7007,12", recipientName = "Jones", recipientId = "70000,1";
    std::string section = "Layout Design";
    uint16_t type = KindForumMessage;
    uint32_t time = 0;
    MessageListRecord record{};

    Message &bind() {
        record.senderName = senderName.data();
        record.senderId = senderId.data();
        record.recipientName = recipientName.data();
        record.recipientId = recipientId.data();
        record.section = section.data();
        record.type = type;
        record.time = time;
        return *this;
    }
};

// The time the library gives a creation date.
uint32_t created(int year, int month, int day, int hour = 12) {
    return kavrin::platform::localTimeToEpoch(year - 1900, month - 1, day, hour, 0, 0);
}

TEST(MessageFilterTest, EmptyCriteriaLetEveryRecordPass) {
    Message m;
    EXPECT_TRUE(passesFilter(MessageFilter{}, m.bind().record));
}

TEST(MessageFilterTest, SenderMatchesNameOrIdWithoutCase) {
    Message m;
    m.bind();
    MessageFilter f;
    f.senders = {"nobody", "SMITH"};
    EXPECT_TRUE(passesFilter(f, m.record));
    f.senders = {"Smit"};
    EXPECT_FALSE(passesFilter(f, m.record));
    f.senders = {"7007,12"};
    EXPECT_FALSE(passesFilter(f, m.record));  // names are compared unless IDs are asked for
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
    f.recipientIds = true;
    EXPECT_FALSE(passesFilter(f, m.record));
    f.recipients = {"70000,1"};
    EXPECT_TRUE(passesFilter(f, m.record));
    f.sections = {"Other"};
    EXPECT_FALSE(passesFilter(f, m.record));
}

TEST(MessageFilterTest, TypeFlagsAllowTheirTypesOnly) {
    Message mail;
    mail.type = KindEMail;
    mail.bind();
    Message odd;
    odd.type = 4;
    odd.bind();
    MessageFilter f;
    EXPECT_TRUE(passesFilter(f, odd.record));
    f.types[2] = true;  // forum threads
    EXPECT_FALSE(passesFilter(f, mail.record));
    EXPECT_FALSE(passesFilter(f, odd.record));
    f.types[0] = true;  // e-mail
    EXPECT_TRUE(passesFilter(f, mail.record));
}

MessageFilter between(const char *from, const char *to) {
    MessageFilter f;
    f.dateOn = true;
    f.fromDate = from;
    f.toDate = to;
    return f;
}

TEST(MessageFilterTest, DateRangeIncludesBothEnds) {
    const MessageFilter january = between("01/01/1995", "01/31/1995");
    Message last, after, first;
    last.time = created(1995, 1, 31, 23);
    after.time = created(1995, 2, 1, 0);
    first.time = created(1995, 1, 1, 0);
    EXPECT_TRUE(passesFilter(january, last.bind().record));
    EXPECT_TRUE(passesFilter(january, first.bind().record));
    EXPECT_FALSE(passesFilter(january, after.bind().record));
}

TEST(MessageFilterTest, MessagesFrom2000OnFilterByTheirRealDates) {
    Message y2k, later;
    y2k.time = created(2000, 1, 1, 0);
    later.time = created(2001, 3, 5);
    std::strcpy(later.record.dateText, "03/05/101");  // the list's three-digit year
    EXPECT_TRUE(passesFilter(between("12/31/1999", "01/01/2000"), y2k.bind().record));
    EXPECT_TRUE(passesFilter(between("01/01/2001", "12/31/2001"), later.bind().record));
    EXPECT_FALSE(passesFilter(between("01/01/1995", "12/31/1999"), later.record));
}

TEST(MessageFilterTest, DateTestFailsWhileAStoredDateIsIncomplete) {
    Message m;
    m.time = created(1995, 6, 1);
    m.bind();
    EXPECT_FALSE(passesFilter(between("1/1/95", "12/31/1995"), m.record));
    MessageFilter off = between("1/1/95", "");
    off.dateOn = false;
    EXPECT_TRUE(passesFilter(off, m.record));
}

// The creation date comes back as the library's mktime() made it, also in a
// zone with daylight saving time and for dates before 1970.
class CreationTime : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        const char *old = std::getenv("TZ");
        saved_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        setenv("TZ", GetParam(), 1);
        tzset();
    }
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
    const Fields cases[] = {{1995, 1, 1, 12, 0, 0},  {1995, 7, 15, 2, 30, 0}, {2001, 3, 25, 2, 30, 0},
                            {2001, 10, 28, 2, 30, 9}, {1970, 1, 1, 0, 0, 0},  {2037, 12, 31, 23, 59, 59}};
    for (const Fields &f : cases) {
        const uint32_t t = kavrin::platform::localTimeToEpoch(f.year - 1900, f.month - 1, f.day, f.hour, f.minute, f.second);
        const wkavrin::CreationTime c = wkavrin::creationTime(t);
        EXPECT_EQ((Fields{c.year, c.month, c.day, c.hour, c.minute, c.second}),
                  (Fields{f.year, f.month, f.day, f.hour, f.minute, f.second}))
            << GetParam() << " " << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute;
    }
    // A zeroed date: month 0 and day 0 are normalised to 30 November 1969.
    const wkavrin::CreationTime zero = wkavrin::creationTime(kavrin::platform::localTimeToEpoch(70, -1, 0, 0, 0, 0));
    EXPECT_EQ(zero.year, 1969);
    EXPECT_EQ(zero.month, 11);
    EXPECT_EQ(zero.day, 30);
}

INSTANTIATE_TEST_SUITE_P(Zones, CreationTime,
                         ::testing::Values("UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "JST-9"),
                         [](const ::testing::TestParamInfo<const char *> &param) {
                             return std::string("zone") + std::to_string(param.index);
                         });

}  // namespace
