// The cabinet inspector's seven sort keys: the folded text comparison, the ID
// key, the date rule that never answers 0, and the order sortMessages()
// gives compared with the list box placing one item after another.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/core/message_filter.h"
#include "app/core/sort_keys.h"

namespace {

using wkavrin::compareFolded;
using wkavrin::compareMessages;
using wkavrin::idKey;
using wkavrin::SortKey;

// Reduces a comparison result to -1, 0 or 1: compareFolded() returns a byte difference, so 'C' -
// 'E' = -2 becomes (0) - (1) = -1. Tests that care only about direction go through here; those
// that check the exact number do not.
int sign(int v) { return (v > 0) - (v < 0); }

// A record with its texts kept alive beside it.
struct Message {
    // These strings own the characters; the record holds only pointers into them. A copied or
    // moved Message therefore carries pointers into the strings of the object it came from until
    // bind() is called on it.
    std::string senderName, senderId, recipientName, recipientId, section, subject;
    uint32_t time = 0;
    MessageListRecord record{};

    // Call this after the last change to the strings or the time, and once the object is where it
    // will stay. A later assignment may move the characters and leave the record pointing at freed
    // or stale memory, and the time is copied, so a later change to it is not seen.
    void bind() {
        record.senderName = senderName.data();
        record.senderId = senderId.data();
        record.recipientName = recipientName.data();
        record.recipientId = recipientId.data();
        record.section = section.data();
        record.subject = subject.data();
        record.time = time;
    }
};

struct TextCase {
    const char *a;
    const char *b;
    int expectedSign;
};

class FoldedComparison : public ::testing::TestWithParam<TextCase> {};

// Each pair is compared both ways round, and the swapped call must give the opposite sign. A fold
// applied to one argument only would show up here; for equal texts the expected sign is 0 both
// ways.
TEST_P(FoldedComparison, OrdersByUpperCaseFoldAndUnsignedBytes) {
    const TextCase &c = GetParam();
    EXPECT_EQ(sign(compareFolded(c.a, c.b)), c.expectedSign) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(compareFolded(c.b, c.a)), -c.expectedSign) << c.b << " vs " << c.a;
}

// The fold goes to upper case, which decides where punctuation lands: in "SmithJ" against
// "Smith_J" the bytes are 'J' (0x4A) and '_' (0x5F), so the first sorts lower, while folding to
// lower case would give 'j' (0x6A) and turn the order round. Likewise 0xE9 counts as 233 against
// 'Z' at 90; as a signed char it would be -23 and sort first.
INSTANTIATE_TEST_SUITE_P(
    Cases, FoldedComparison,
    ::testing::Values(TextCase{"smith", "SMITH", 0}, TextCase{"SmithJ", "Smith_J", -1},  // '_' above folded letters
                      TextCase{"abc", "abd", -1}, TextCase{"ab", "abc", -1},             // a prefix goes first
                      TextCase{"", "", 0}, TextCase{"[", "a", 1},                       // '[' above 'A'
                      TextCase{"\xE9t\xE9", "zoo", 1},                                   // high bytes are unsigned
                      TextCase{"\xC9", "\xE9", -1}));                                   // only a-z fold

// The end of a text counts as a zero byte, so "ab" against "abc" gives 0 - 'C' = -67. The third
// line fixes that a null pointer compares as an empty text.
TEST(FoldedComparison, DifferenceOfTheFirstDifferingFoldedBytes) {
    EXPECT_EQ(compareFolded("abc", "ABE"), 'C' - 'E');
    EXPECT_EQ(compareFolded("ab", "abc"), -'C');
    EXPECT_EQ(compareFolded(nullptr, ""), 0);
}

struct IdCase {
    const char *id;
    const char *key;
};

class IdKey : public ::testing::TestWithParam<IdCase> {};

// The part before the first comma is filled with zeros on the left to ten characters, the comma is
// dropped and the rest follows as it stands: "7007,12" gives "0000007007" and then "12". Only the
// first comma goes, so "1,2,3" keeps its second one. A part already ten characters or longer, such
// as "12345678901", is neither padded nor cut.
TEST_P(IdKey, PadsTheNumberBeforeTheCommaToTenDigits) { EXPECT_EQ(idKey(GetParam().id), GetParam().key); }

INSTANTIATE_TEST_SUITE_P(Cases, IdKey,
                         ::testing::Values(IdCase{"7007,12", "000000700712"}, IdCase{"7007,3", "00000070073"},
                                           IdCase{"76543,2101", "00000765432101"}, IdCase{"INTERNET:a@b", "INTERNET:a@b"},
                                           IdCase{"12345", "0000012345"}, IdCase{"", "0000000000"},
                                           IdCase{"12345678901,5", "123456789015"}, IdCase{"1,2,3", "00000000012,3"}));

// Both keys begin with "0000007007", so the first character after it decides: '3' is above '1',
// which puts 7007,3 after 7007,12 although 3 is the smaller number. The part after the comma is
// not padded. The last check shows that the reverse flag turns the sign.
TEST(SortKeys, SenderIdOfSameNumberSortsByTheTextAfterTheComma) {
    Message a, b;
    a.senderId = "7007,3";
    b.senderId = "7007,12";
    a.bind();
    b.bind();
    EXPECT_GT(compareMessages(a.record, b.record, SortKey::SenderId, false), 0);
    EXPECT_LT(compareMessages(b.record, a.record, SortKey::SenderId, false), 0);
    EXPECT_LT(compareMessages(a.record, b.record, SortKey::SenderId, true), 0);
}

// As plain text "999,1" would sort after "1000,1", because '9' is above '1'. With padding the keys
// start "0000000999" and "0000001000" and differ at the seventh character, 0 against 1, so the
// smaller number comes first.
TEST(SortKeys, IdKeyOrdersByTheNumberNotByItsText) {
    Message a, b;
    a.recipientId = "999,1";
    b.recipientId = "1000,1";
    a.bind();
    b.bind();
    EXPECT_LT(compareMessages(a.record, b.record, SortKey::RecipientId, false), 0);
}

// Equal times give -1, or 1 in reverse, whichever record is passed first. The comparison is
// therefore no strict weak ordering, and std::sort must not be given it directly. In the list box
// rule it means that a new item goes above those of the same time, or below them in reverse.
TEST(SortKeys, DateOfEqualTimesNeverComparesEqual) {
    Message noon, eleven, again;
    noon.time = again.time = 12 * 3600;
    eleven.time = 11 * 3600;
    noon.bind();
    eleven.bind();
    again.bind();
    EXPECT_EQ(compareMessages(noon.record, eleven.record, SortKey::Date, false), -1);  // newest above
    EXPECT_EQ(compareMessages(noon.record, eleven.record, SortKey::Date, true), 1);
    EXPECT_EQ(compareMessages(eleven.record, noon.record, SortKey::Date, false), 1);
    EXPECT_EQ(compareMessages(noon.record, again.record, SortKey::Date, false), -1);
    EXPECT_EQ(compareMessages(noon.record, again.record, SortKey::Date, true), 1);
}

// The cast wraps -86400 to 4294880896. Read as unsigned, that would be far later than 86400 and
// count as the newest; read as signed, it is one day before 1970 and stays the older of the two.
TEST(SortKeys, DateReadsTheTimeAsSignedSoDatesBefore1970AreOldest) {
    Message before, after;
    before.time = static_cast<uint32_t>(-86400);
    after.time = 86400;
    before.bind();
    after.bind();
    EXPECT_EQ(compareMessages(after.record, before.record, SortKey::Date, false), -1);
}

// For each key k only the field at index k differs, and then all four keys are compared: key k
// must see "a" before "b", and the other three must see equal texts. A key that reads a
// neighbour's field fails in two places, once for its own field and once for the neighbour's.
TEST(SortKeys, EachTextKeyReadsItsOwnField) {
    const SortKey keys[] = {SortKey::SenderName, SortKey::RecipientName, SortKey::Section, SortKey::Subject};
    for (size_t k = 0; k < std::size(keys); ++k) {
        Message a;
        a.senderName = a.recipientName = a.section = a.subject = "x";
        a.senderId = a.recipientId = "1,1";
        // The copy is made before either object is bound, so no pointer into a's strings is
        // carried over. Both are bound below, after their fields have their final texts.
        Message b = a;
        // The order must match that of keys above, since index k picks both the key and the field.
        std::string *fieldsA[] = {&a.senderName, &a.recipientName, &a.section, &a.subject};
        std::string *fieldsB[] = {&b.senderName, &b.recipientName, &b.section, &b.subject};
        *fieldsA[k] = "a";
        *fieldsB[k] = "b";
        a.bind();
        b.bind();
        for (size_t other = 0; other < std::size(keys); ++other)
            EXPECT_EQ(sign(compareMessages(a.record, b.record, keys[other], false)), other == k ? -1 : 0)
                << "key " << other << " with field " << k << " different";
    }
}

// The result is an optional: 0 to 6 give a key, and anything outside gives none. The loops further
// down dereference it unchecked, which holds because they stay below kSortKeyCount.
TEST(SortKeys, IndexesOutsideTheComboBoxHaveNoKey) {
    EXPECT_EQ(wkavrin::sortKeyFromIndex(0), SortKey::Date);
    EXPECT_EQ(wkavrin::sortKeyFromIndex(6), SortKey::Subject);
    EXPECT_FALSE(wkavrin::sortKeyFromIndex(7));
    EXPECT_FALSE(wkavrin::sortKeyFromIndex(-1));
}

// The list box: each new item goes above the first item it compares below
// zero with, else at the end.
std::vector<const MessageListRecord *> insertOneByOne(const std::vector<Message> &messages, SortKey key, bool reverse) {
    std::vector<const MessageListRecord *> list;
    for (const Message &m : messages) {
        // A result of 0 moves on, so a text tie puts the new item below the ones already there.
        // The date key never gives 0, so its ties land above in forward order and below in
        // reverse.
        auto at = list.begin();
        while (at != list.end() && compareMessages(m.record, **at, key, reverse) >= 0) ++at;
        list.insert(at, &m.record);
    }
    return list;
}

TEST(SortMessages, GivesTheListBoxOrderForEveryKeyWithTies) {
    // A fixed seed makes the generator give the same sequence on every run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    const char *names[] = {"smith", "SMITH", "Jones", "jones_a", "Brown", ""};
    const char *ids[] = {"7007,12", "7007,3", "70000,1", "INTERNET:x@y", "", "999"};
    // The vector gets its full size before any record is bound. Growing it later would move the
    // strings and leave the records' pointers dangling.
    std::vector<Message> messages(60);
    for (Message &m : messages) {
        auto pick = [&](const char *const *from, size_t n) { return std::string(from[random() % n]); };
        m.senderName = pick(names, std::size(names));
        m.recipientName = pick(names, std::size(names));
        m.senderId = pick(ids, std::size(ids));
        m.recipientId = pick(ids, std::size(ids));
        m.section = pick(names, std::size(names));
        m.subject = pick(names, std::size(names));
        m.time = static_cast<uint32_t>(random() % 4) * 3600;  // many equal times
        m.bind();
    }
    for (int k = 0; k < wkavrin::kSortKeyCount; ++k) {
        for (bool reverse : {false, true}) {
            const SortKey key = *wkavrin::sortKeyFromIndex(k);
            std::vector<const MessageListRecord *> sorted;
            // The list is built afresh in message order for every key and direction, because the
            // place of ties depends on the order in which items arrive. Starting from the previous
            // result would give sortMessages() another input than insertOneByOne() sees.
            for (const Message &m : messages) sorted.push_back(&m.record);
            wkavrin::sortMessages(sorted, key, reverse);
            EXPECT_EQ(sorted, insertOneByOne(messages, key, reverse)) << "key " << k << " reverse " << reverse;
        }
    }
}

}  // namespace

namespace {

// The year is kept as one byte counted from 1970, so 1995 is stored as 25 and 2225 as 255, the
// last year that fits. The valid flag checks ranges only, not the length of the month: 31 February
// at noon would pass, while hour 25 does not.
kavrin::StoredDate storedDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    kavrin::StoredDate d;
    d.year = static_cast<uint8_t>(year - 1970);
    d.month = static_cast<uint8_t>(month);
    d.day = static_cast<uint8_t>(day);
    d.hour = static_cast<uint8_t>(hour);
    d.minute = static_cast<uint8_t>(minute);
    d.second = static_cast<uint8_t>(second);
    d.valid = month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour < 24 && minute < 60 && second < 60;
    return d;
}

// The summaries of the C++ face sort exactly as their records do, by every
// key, ties and all, while their stored dates and times agree.
TEST(SummaryOrder, IsTheOrderOfTheirRecords) {
    std::mt19937 random(7);
    std::vector<kavrin::MessageSummary> summaries(40);
    const char *const names[] = {"smith", "Smith", "jones", "Jones_A", ""};
    const char *const ids[] = {"7007,3", "999,1", "7007,12", "70000,1", ""};
    for (kavrin::MessageSummary &s : summaries) {
        s.senderName = names[random() % 5];
        s.recipientName = names[random() % 5];
        s.senderId = ids[random() % 5];
        s.recipientId = ids[random() % 5];
        s.section = names[random() % 5];
        s.subject = names[random() % 5];
        const uint32_t hours = static_cast<uint32_t>(random() % 4);
        s.time = 788961600u + hours * 3600u;  // 1 January 1995, 12:00 UTC
        // The hour here moves in step with the seconds above, from 12 to 15, so the stored date
        // and the 32-bit time put the summaries in the same order. Only then can both sorts be
        // expected to agree by date.
        s.created = storedDate(1995, 1, 1, 12 + static_cast<int>(hours));
    }
    for (int key = 0; key < wkavrin::kSortKeyCount; ++key) {
        for (const bool reverse : {false, true}) {
            std::vector<MessageListRecord> records;
            for (const kavrin::MessageSummary &s : summaries) records.push_back(wkavrin::recordOf(s));
            std::vector<const MessageListRecord *> byRecord;
            // Pointers are taken only after the vector is filled, since a push_back in between
            // could move the records.
            for (const MessageListRecord &r : records) byRecord.push_back(&r);
            std::vector<const kavrin::MessageSummary *> bySummary;
            for (const kavrin::MessageSummary &s : summaries) bySummary.push_back(&s);
            const SortKey k = *wkavrin::sortKeyFromIndex(key);
            wkavrin::sortMessages(byRecord, k, reverse);
            wkavrin::sortMessages(bySummary, k, reverse);
            // The two lists point to different types, so positions in the source vectors are
            // compared instead. Record i was made from summary i, so equal offsets mean the same
            // message, ties included.
            for (size_t i = 0; i < summaries.size(); ++i)
                EXPECT_EQ(bySummary[i] - summaries.data(), byRecord[i] - records.data()) << key << " " << i;
        }
    }
}

// By date, summaries follow their stored dates, where the records' 32-bit
// time has wrapped (2040 before 1995) or rolled a damaged date into another
// (31 February as 3 March): newest first, and a damaged date next to the
// real ones by the numbers it holds.
TEST(SummaryOrder, ByDateFollowsTheStoredCalendarDate) {
    std::vector<kavrin::MessageSummary> summaries(5);
    summaries[0].created = storedDate(1995, 3, 5, 12);
    summaries[1].created = storedDate(2040, 7, 4, 9);
    summaries[2].created = storedDate(1996, 2, 31, 25, 99, 99);
    summaries[3].created = storedDate(1996, 3, 1);
    summaries[4].created = storedDate(2225, 12, 31, 23, 59, 59);
    // What the 32-bit times say: 2040 and 2225 wrapped below 1995.
    summaries[0].time = 794404800u;
    // Read as signed 32-bit numbers, this time and the one for 2225 are negative. Sorting by these
    // times, newest first, would give 2, 3, 0, 4, 1; the stored dates give 4, 1, 3, 2, 0, so the
    // test tells the two sources apart.
    summaries[1].time = 2225000000u;
    summaries[2].time = 825984000u + 86400u * 3;
    summaries[3].time = 825638400u;
    summaries[4].time = 4000000000u;
    std::vector<const kavrin::MessageSummary *> order;
    for (const kavrin::MessageSummary &s : summaries) order.push_back(&s);
    const auto indexes = [&] {
        std::vector<long> out;
        for (const kavrin::MessageSummary *s : order) out.push_back(s - summaries.data());
        return out;
    };
    wkavrin::sortMessages(order, SortKey::Date, false);
    EXPECT_EQ(indexes(), (std::vector<long>{4, 1, 3, 2, 0}));
    wkavrin::sortMessages(order, SortKey::Date, true);
    EXPECT_EQ(indexes(), (std::vector<long>{0, 2, 3, 1, 4}));
}

}  // namespace
