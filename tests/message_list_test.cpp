// The message list of a folder: one summary per CIM file, the caller's two
// areas and their accounting, progress every ten files, stop answers and
// areas that the caller moves while the list is made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine.h"
#include "queries.h"
#include "testing/cim_writer.h"

namespace fs = std::filesystem;
namespace w = kavrin::writer;
using kavrin::Engine;

namespace {

// Size of one record slot in bytes; the records area is sized and accounted in this unit, and the
// terminator takes one slot like a record does.
constexpr size_t kSlot = sizeof(MessageListRecord);

// A record as the caller sees it.
struct Listed {
    std::string path;
    uint16_t type = 0;
    std::string senderName, senderId, recipientName, recipientId, subject, forum, section;
    uint32_t time = 0;
    std::string dateText;
    bool operator==(const Listed &) const = default;
};

// Lets gtest print whole records when a comparison fails, instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Listed &r) {
    return os << "{" << r.path << ", type " << r.type << ", from '" << r.senderName << "' <" << r.senderId
              << ">, to '" << r.recipientName << "' <" << r.recipientId << ">, '" << r.subject << "', forum '"
              << r.forum << "', section '" << r.section << "', " << r.time << ", " << r.dateText << "}";
}

// The strings a record takes: its eight texts with their NULs.
size_t stringNeed(const Listed &r) {
    // The date text is left out because it lies inside the record itself. For messageRecord(0) the
    // seven texts after the path need 7 + 8 + 4 + 8 + 8 + 12 + 8 = 55 bytes, plus the path and its
    // NUL.
    size_t need = 0;
    for (const std::string *s : {&r.path, &r.senderName, &r.senderId, &r.recipientName, &r.recipientId, &r.subject,
                                 &r.forum, &r.section})
        need += s->size() + 1;
    return need;
}

// Reads the list back the way the caller does, checking on the way that
// every text lies in the used part of the strings area, the fixed fields are
// as the library must leave them and the terminator closes the used slots.
std::vector<Listed> readList(const MessageListBuffers &b) {
    std::vector<Listed> out;
    const char *const lo = b.stringsStart;
    const char *const hi = b.stringsStart + b.stringsUsed;
    // The NUL is searched only up to the end of the used bytes, so a text that starts inside but
    // runs on past stringsUsed fails too. An empty text must still point at a counted NUL.
    auto text = [&](const char *s) -> std::string {
        const void *nul = s >= lo && s < hi ? std::memchr(s, '\0', static_cast<size_t>(hi - s)) : nullptr;
        if (nul == nullptr) {
            ADD_FAILURE() << "a text pointer lies outside the used strings";
            return "<outside>";
        }
        return std::string(s);
    };
    // The used slots include the terminator, so a list of n records must show n + 1 here.
    const size_t slots = b.recordsUsed / kSlot;
    EXPECT_EQ(b.recordsUsed % kSlot, 0u);
    EXPECT_GE(slots, 1u) << "no terminator";
    const auto *records = static_cast<const MessageListRecord *>(b.recordsStart);
    for (size_t i = 0; i < slots; ++i) {
        const MessageListRecord &r = records[i];
        // A NULL path is what marks the terminator; its other fields are not looked at.
        if (r.path == nullptr) {
            EXPECT_EQ(i + 1, slots) << "the terminator is not the last used slot";
            return out;
        }
        EXPECT_EQ(r.mark, 0);
        EXPECT_EQ(std::vector<uint8_t>(r.reserved, r.reserved + sizeof r.reserved), std::vector<uint8_t>(14, 0));
        // This check does not end the function, so the length below is taken with strnlen, which
        // stays inside the field even when the NUL is missing.
        EXPECT_NE(std::memchr(r.dateText, '\0', sizeof r.dateText), nullptr);
        out.push_back(Listed{text(r.path), r.type, text(r.senderName), text(r.senderId), text(r.recipientName),
                             text(r.recipientId), text(r.subject), text(r.forum), text(r.section), r.time,
                             std::string(r.dateText, strnlen(r.dateText, sizeof r.dateText))});
    }
    ADD_FAILURE() << "no terminator in the used slots";
    return out;
}

// Caller areas of a given size, in vectors the library must stay inside
// (the sanitizer build sees any write past them).
struct Areas {
    // The vector holds whole slots, so the byte count is rounded up, while recordsSize below
    // passes on the exact figure. With 3 * kSlot - 1 bytes there are three elements, but the
    // library is told of one byte less.
    Areas(size_t recordBytes, size_t stringBytes)
        : records((recordBytes + kSlot - 1) / kSlot), strings(stringBytes) {
        // The filling makes a field that the library fails to set differ from zero, which readList
        // notices for the mark and the reserved bytes.
        std::memset(records.data(), 0x5A, records.size() * kSlot);
        b.recordsStart = records.data();
        b.recordsSize = static_cast<uint32_t>(recordBytes);
        b.stringsStart = strings.data();
        b.stringsSize = static_cast<uint32_t>(stringBytes);
    }
    std::vector<MessageListRecord> records;
    std::vector<char> strings;
    // Points into the two vectors above, so they must not be resized, and a copy of Areas would
    // still refer to the vectors of the original. The braces start both used counts at zero.
    MessageListBuffers b{};
};

// A forum message whose summary fields are all set (so each takes bytes).
w::ForumMessageFile forumMessage(const std::string &subject = "Subject") {
    // The creation date stays at the writer's default, and the service name differs from the forum
    // name so that a test can tell which of the two was listed.
    w::ForumMessageFile f;
    f.common.subject = subject;
    f.commonMessage.authorName = "Poster";
    f.commonMessage.authorAddress = "70000,1";
    f.commonMessage.recipientName = "All";
    f.commonMessage.recipientAddress = "70000,2";
    f.forumMessage.sectionName = "General";
    f.forumMessage.serviceName = "HOBBY";
    f.forumMessage.forumName = w::PString("Hobby Forum");
    return f;
}

// Gives each test its own folder on disk and an initialised engine; the helpers write files into
// the folder and list it through getMessageList.
class MessageListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's folders.
        root = fs::temp_directory_path() / ("kavrin_messages_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run that was cut short may have left files under the same name, and they
        // would be listed too.
        fs::remove_all(root);
        folder = root / "FOLDER01.FLD";
        fs::create_directories(folder);
        // A fatal failure here keeps the test body from running with an engine that is not ready.
        ASSERT_EQ(lib.init(), KAVRIN_OK);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string dir() const { return folder.string(); }
    std::string pathOf(const std::string &name) const { return dir() + "/" + name; }

    // m00.msg, m01.msg, ...: names of equal length, so equal string needs.
    static std::string messageName(size_t i) {
        // For 7 the name "m7.msg" becomes "m07.msg". The equal length holds for indexes below 100,
        // and the padding also makes name order the same as index order, on which the record
        // comparisons rely.
        std::string name = "m" + std::to_string(i) + ".msg";
        return i < 10 ? "m0" + name.substr(1) : name;
    }
    // count forum messages with the same summary fields.
    void writeMessages(size_t count) {
        for (size_t i = 0; i < count; ++i) w::write(folder / messageName(i), forumMessage());
    }
    // What the list must hold for file i of writeMessages. 788961600 is noon UTC on 1 January
    // 1995, the date forumMessage() leaves in place.
    Listed messageRecord(size_t i) const {
        return {pathOf(messageName(i)), 2, "Poster", "70000,1", "All", "70000,2", "Subject", "Hobby Forum", "General",
                788961600, "01/01/95"};
    }

    uint16_t list(MessageListBuffers &b, const kavrin::ProgressSink &sink = {}) {
        return kavrin::getMessageList(lib, dir(), b, sink);
    }
    // The record of a folder that holds only this message.
    Listed listOnly(const w::ForumMessageFile &f) {
        // The name is fixed, so a second call in one test replaces the first file rather than
        // adding one.
        w::write(folder / "a.msg", f);
        const std::vector<Listed> got = listAll();
        EXPECT_EQ(got.size(), 1u);
        // The size check above does not stop the test, so an empty list must not be indexed here.
        return got.empty() ? Listed{} : got[0];
    }
    // The whole folder in areas large enough for it.
    std::vector<Listed> listAll() {
        // Room for 63 records and the terminator; a test with more files needs its own areas.
        Areas a(64 * kSlot, 16 * 1024);
        EXPECT_EQ(list(a.b), KAVRIN_QUERY_OK);
        return readList(a.b);
    }

    fs::path root, folder;
    Engine lib;
};

TEST_F(MessageListTest, EveryFileKindFillsItsPersonFields) {
    w::EMailFile mail;
    mail.common.subject = "Mail subject";
    mail.common.created = w::cimDate(1995, 3, 5, 14, 3, 9);
    mail.message.created = w::cimDate(1990, 1, 1);  // the CommonHeader's date counts
    mail.message.authorName = "Ann Sender";
    mail.message.authorAddress = "70000,10";
    // Only the first entry may be listed; the second is there to show up if the wrong one is
    // taken.
    mail.message.primary = {w::recipient("Bob Reader", "70000,11"), w::recipient("Second", "70000,12")};
    w::write(folder / "a.plx", mail);

    w::ForumMessageFile msg = forumMessage("Forum subject");
    w::write(folder / "b.msg", msg);

    w::ForumThreadFile thread;
    thread.common.subject = "Thread subject";
    thread.thread.forumName = "Thread Forum";
    thread.thread.sectionName = "Help";
    thread.thread.serviceName = "SERVICE";
    // Two messages with different people: sender and recipient must come from the first one, while
    // subject and forum come from the thread's own parts.
    thread.messages.resize(2);
    w::ForumThreadMessageHeader &first = thread.messages[0].header;
    first.authorName = "Eve First";
    first.authorAddress = "70000,20";
    first.recipientName = "Fred";
    first.recipientAddress = "70000,21";
    w::ForumThreadMessageHeader &second = thread.messages[1].header;
    second.messageId = 2;
    second.parentId = 1;
    second.authorName = "Later";
    second.authorAddress = "x";
    second.recipientName = "Eve First";
    w::write(folder / "c.thd", thread);

    w::DisplayArticleFile art;
    art.common.subject = "Article";
    art.common.serviceName = "ARTICLES";
    // For an article the service name is listed as the sender, so neither of these creator fields
    // may appear in the record.
    art.common.creatorName = "Not the sender";
    art.common.creatorAddress = "nor this";
    w::write(folder / "d.art", art);

    w::NewsStoryFile news;
    news.common.subject = "Story";
    news.common.creatorName = "Wire Desk";
    // A news story lists the creator's name as sender but leaves the sender id empty, so this
    // address must not show up.
    news.common.creatorAddress = "not listed";
    news.common.serviceName = "ENS";
    w::write(folder / "e.nws", news);

    // The files are named a to e so that directory order matches this table. The second value is
    // the type: 1, 2, 3, 5 and 6 for the five kinds.
    const std::vector<Listed> expected = {
        {pathOf("a.plx"), 1, "Ann Sender", "70000,10", "Bob Reader", "70000,11", "Mail subject", "", "", 794412189,
         "03/05/95"},
        {pathOf("b.msg"), 2, "Poster", "70000,1", "All", "70000,2", "Forum subject", "Hobby Forum", "General",
         788961600, "01/01/95"},
        {pathOf("c.thd"), 3, "Eve First", "70000,20", "Fred", "70000,21", "Thread subject", "Thread Forum", "Help",
         788961600, "01/01/95"},
        {pathOf("d.art"), 5, "ARTICLES", "", "", "", "Article", "", "", 788961600, "01/01/95"},
        {pathOf("e.nws"), 6, "Wire Desk", "", "", "", "Story", "", "", 788961600, "01/01/95"},
    };
    EXPECT_EQ(listAll(), expected);
}

// The recipient is the first entry of the primary list, else of the further
// primary list.
TEST_F(MessageListTest, EMailRecipientIsFirstOfThePrimaryLists) {
    struct Case {
        const char *name;
        std::vector<w::RecipientEntry> primary;
        // No value means the further list is absent, which is a different file from one with a
        // list of no entries; cases a and b cover both and expect empty recipient texts.
        std::optional<std::vector<w::RecipientEntry>> further;
        const char *recipientName, *recipientId;
    };
    // The names ascend, so got[i] belongs to cases[i] in the loop at the end.
    const std::vector<Case> cases = {
        {"a.plx", {}, std::nullopt, "", ""},
        {"b.plx", {}, std::vector<w::RecipientEntry>{}, "", ""},
        {"c.plx", {}, std::vector{w::recipient("Further One", "1,1"), w::recipient("Further Two", "1,2")},
         "Further One", "1,1"},
        {"d.plx", {w::recipient("Primary", "2,1")}, std::vector{w::recipient("Further", "2,2")}, "Primary", "2,1"},
    };
    for (const Case &tc : cases) {
        w::EMailFile f;
        f.message.authorName = "From";
        f.message.authorAddress = "0,0";
        f.message.primary = tc.primary;
        f.message.furtherPrimary = tc.further;
        w::write(folder / tc.name, f);
    }
    const std::vector<Listed> got = listAll();
    ASSERT_EQ(got.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(got[i].recipientName, cases[i].recipientName);
        EXPECT_EQ(got[i].recipientId, cases[i].recipientId);
    }
}

TEST_F(MessageListTest, ForumWithoutItsOwnNameListsTheServiceName) {
    w::ForumMessageFile f = forumMessage();
    // With no forum name of its own, the message must list its service name, which forumMessage()
    // sets to "HOBBY".
    f.forumMessage.forumName.reset();
    const Listed got = listOnly(f);
    EXPECT_EQ(got.forum, "HOBBY");
}

TEST_F(MessageListTest, TextsAreListedAsStoredWithoutCharsetConversion) {
    // The literal is split because a hex escape takes every hex digit that follows, and the "e"
    // would become part of it. The bytes are not valid UTF-8, so a conversion would change them.
    w::ForumMessageFile f = forumMessage("Gr\xFC\xDF" "e");
    f.commonMessage.authorName = "J\xE4ger";
    const Listed got = listOnly(f);
    EXPECT_EQ(got.subject, "Gr\xFC\xDF" "e");
    EXPECT_EQ(got.senderName, "J\xE4ger");
}

// Seconds from the local-time conversion (TZ=UTC in the tests) and the
// month/day/year text whose year field is year byte + 70.
TEST_F(MessageListTest, CreationDateGivesTimeAndDateTextBeforeAndAfter2000) {
    struct Case {
        w::CimDate date;
        uint32_t time;
        const char *text;
    };
    // The year is not reduced to two digits: 2001 is stored as 31 and gives 31 + 70 = 101. The
    // last time is one more than a signed 32-bit value can hold, so it must be treated as
    // unsigned.
    const std::vector<Case> cases = {
        {w::cimDate(1995, 3, 5, 14, 3, 9), 794412189, "03/05/95"},
        {w::cimDate(2001, 3, 5), 983750400, "03/05/101"},
        {w::cimDate(1970, 1, 1), 0, "01/01/70"},
        {w::cimDate(1999, 12, 31, 23, 59, 59), 946684799, "12/31/99"},
        {w::cimDate(2000, 1, 1), 946684800, "01/01/100"},
        {w::cimDate(2038, 1, 19, 3, 14, 8), 2147483648u, "01/19/138"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        w::ForumMessageFile f = forumMessage();
        f.common.created = cases[i].date;
        // The index in the name keeps the listed order equal to the order of the cases.
        w::write(folder / ("d" + std::to_string(i) + ".msg"), f);
    }
    const std::vector<Listed> got = listAll();
    ASSERT_EQ(got.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(got[i].time, cases[i].time);
        EXPECT_EQ(got[i].dateText, cases[i].text);
    }
}

// A damaged date is cut to the date field (9 characters and the NUL) instead
// of running into the mark and the reserved bytes (readList checks those).
TEST_F(MessageListTest, DamagedDateTextStaysInsideItsField) {
    w::ForumMessageFile f = forumMessage();
    // Month 150, day 200 and year byte 255 would give "150/200/325", since 255 + 70 = 325. That is
    // eleven characters, of which the first nine remain.
    f.common.created = w::CimDate{0, 0, 0, 200, 150, 255};
    const Listed got = listOnly(f);
    EXPECT_EQ(got.dateText, "150/200/3");
}

TEST_F(MessageListTest, FilesThatDoNotQualifyAreSkippedSilently) {
    w::write(folder / "ok.msg", forumMessage());

    // From here on each file breaks one condition, starting from content that would otherwise be
    // listed where possible, so that a single missing check adds a record.
    w::ForumMessageFile wrongMark = forumMessage();
    wrongMark.common.markPart2 = "001";
    w::write(folder / "mark001.msg", wrongMark);
    w::ForumMessageFile lowerMark = forumMessage();
    lowerMark.common.markPart1 = "vis";
    w::write(folder / "lowermark.msg", lowerMark);
    // Kind 4 lies between the listed kinds 3 and 5, so a plain range check from 1 to 6 would let
    // it through.
    w::ForumMessageFile kind4 = forumMessage();
    kind4.common.kind = 4;
    w::write(folder / "kind4.msg", kind4);
    w::writeBytes(folder / "plain.msg", "Just some text, not a CIM file.\r\n");
    w::writeBytes(folder / "empty.msg", "");
    w::writeBytes(folder / "cut.msg", w::truncated(w::encode(forumMessage()), 30));
    w::ForumMessageFile twoRecipients = forumMessage();
    twoRecipients.commonMessage.recipientCount = 2;
    w::write(folder / "tworcpt.msg", twoRecipients);
    w::Layout layout;
    const w::Bytes forum = w::encode(forumMessage(), &layout);
    // The cut falls right before the section name: the common header is complete, and only the
    // reading of the forum part can find that the file ends too early.
    w::writeBytes(folder / "cutforum.msg", w::truncated(forum, layout.offset("forumMessage.sectionName")));
    // A thread without messages has no first message from which sender and recipient could be
    // taken.
    w::ForumThreadFile noMessages;
    w::write(folder / "nomsg.thd", noMessages);
    w::EMailFile tooManyRecipients;
    // One recipient more than the 126 that the next test expects to be listed.
    tooManyRecipients.message.primary.assign(127, w::recipient("Someone", "70000,1"));
    w::write(folder / "toomany.plx", tooManyRecipients);
    const w::Bytes mail = w::encode(w::EMailFile{}, &layout);
    w::writeBytes(folder / "cutmail.plx", w::truncated(mail, layout.offset("message") + 10));
    w::write(folder / ".hidden.msg", forumMessage());
    // A directory whose name ends like a message file must neither be listed nor be searched for
    // files.
    w::write(folder / "subdir.msg" / "inner.msg", forumMessage());

    int notifications = 0;
    Areas a(32 * kSlot, 8192);
    // The folder holds more than ten files but only one that qualifies. If skipped files were
    // counted as well, the sink would be called, so zero notifications shows that they are not.
    EXPECT_EQ(list(a.b, [&](uint16_t, uint32_t) { return ++notifications, true; }), KAVRIN_QUERY_OK);
    const std::vector<Listed> got = readList(a.b);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, pathOf("ok.msg"));
    EXPECT_EQ(notifications, 0);
}

// The 126 recipients that fit the work buffer still list.
TEST_F(MessageListTest, EMailWithAsManyRecipientsAsFitIsListed) {
    w::EMailFile f;
    f.message.primary.assign(126, w::recipient("Someone", "70000,1"));
    w::write(folder / "a.plx", f);
    EXPECT_EQ(listAll().size(), 1u);
}

TEST_F(MessageListTest, MissingOrEmptyFolderGivesOnlyTheTerminator) {
    // SetUp has created the first folder without files and the second does not exist; both must
    // give the same successful, empty list.
    for (const std::string &path : {dir(), (root / "missing").string()}) {
        SCOPED_TRACE(path);
        Areas a(3 * kSlot, 64);
        EXPECT_EQ(kavrin::getMessageList(lib, path, a.b, {}), KAVRIN_QUERY_OK);
        EXPECT_EQ(a.b.recordsUsed, kSlot);
        EXPECT_EQ(a.b.stringsUsed, 0u);
        EXPECT_TRUE(readList(a.b).empty());
    }
}

TEST_F(MessageListTest, PathsFollowDirectoryOrderAndKeepTheNamesAsFound) {
    // Created in the order b, A, c to differ from the expected order. The ending matches in either
    // case, and the listed path keeps the upper-case letters.
    for (const char *name : {"b.MSG", "A.msg", "c.msg"}) w::write(folder / name, forumMessage());
    std::vector<std::string> paths;
    for (const Listed &r : listAll()) paths.push_back(r.path);
    EXPECT_EQ(paths, (std::vector<std::string>{pathOf("A.msg"), pathOf("b.MSG"), pathOf("c.msg")}));
}

// Every record needs its own slot and one kept for the terminator.
TEST_F(MessageListTest, RecordSlotsKeepOneForTheTerminator) {
    struct Case {
        size_t files, areaBytes;
        uint16_t code;
        size_t listed;
    };
    // An area of n whole slots lists n - 1 files. Three files in three slots give two records and
    // "full"; with one byte less than three slots only two are usable, so just one of two files is
    // listed.
    const std::vector<Case> cases = {
        {0, 3 * kSlot, KAVRIN_QUERY_OK, 0},
        {3, 3 * kSlot, KAVRIN_QUERY_FULL, 2},
        {2, 3 * kSlot, KAVRIN_QUERY_OK, 2},
        {1, 2 * kSlot, KAVRIN_QUERY_OK, 1},
        {2, 3 * kSlot - 1, KAVRIN_QUERY_FULL, 1},
        {1, 2 * kSlot - 1, KAVRIN_QUERY_FULL, 0},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(std::to_string(tc.files) + " files, " + std::to_string(tc.areaBytes) + " bytes");
        // Files of the case before would otherwise stay and be listed, as when three files are
        // followed by two.
        fs::remove_all(folder);
        fs::create_directories(folder);
        writeMessages(tc.files);
        Areas a(tc.areaBytes, 4096);
        EXPECT_EQ(list(a.b), tc.code);
        EXPECT_EQ(a.b.recordsUsed, (tc.listed + 1) * kSlot);
        const std::vector<Listed> got = readList(a.b);
        ASSERT_EQ(got.size(), tc.listed);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], messageRecord(i));
        // A file that finds no free slot must not leave texts behind, so the count covers the
        // listed records alone, even when the result is "full".
        EXPECT_EQ(a.b.stringsUsed, tc.listed * stringNeed(messageRecord(0)));
    }
}

// A records area that cannot hold even the terminator is left as it was.
TEST_F(MessageListTest, RecordsAreaBelowOneSlotIsNotWritten) {
    writeMessages(1);
    Areas a(kSlot - 1, 4096);
    EXPECT_EQ(list(a.b), KAVRIN_QUERY_FULL);
    EXPECT_EQ(a.b.recordsUsed, 0u);
    // Areas rounds kSlot - 1 up to one whole slot of filling, so the full slot can be compared,
    // including the byte beyond the size given to the library.
    const auto *bytes = reinterpret_cast<const unsigned char *>(a.records.data());
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + kSlot), std::vector<unsigned char>(kSlot, 0x5A));
}

// Strings may fill the area to its last byte; a text that would end beyond
// it fails the record, and the texts copied before stay counted.
TEST_F(MessageListTest, StringsFillTheAreaExactlyAndPartialCopiesStayCounted) {
    writeMessages(2);
    const Listed second = messageRecord(1);
    const size_t needTwo = stringNeed(messageRecord(0)) + stringNeed(second);

    Areas exact(8 * kSlot, needTwo);
    EXPECT_EQ(list(exact.b), KAVRIN_QUERY_OK);
    EXPECT_EQ(exact.b.stringsUsed, needTwo);
    EXPECT_EQ(readList(exact.b).size(), 2u);

    Areas shortByOne(8 * kSlot, needTwo - 1);
    EXPECT_EQ(list(shortByOne.b), KAVRIN_QUERY_FULL);
    // The section is the last text copied. "General" with its NUL needs 8 bytes and only 7 are
    // left, so the other seven texts of the second record stay counted although the record itself
    // is not listed.
    EXPECT_EQ(shortByOne.b.stringsUsed, needTwo - (second.section.size() + 1));
    // One slot for the first record and one for the terminator, which takes the place of the
    // record that failed.
    EXPECT_EQ(shortByOne.b.recordsUsed, 2 * kSlot);
    const std::vector<Listed> got = readList(shortByOne.b);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], messageRecord(0));
}

TEST_F(MessageListTest, ProgressArrivesAfterEveryTenthListedFile) {
    struct Case {
        size_t files;
        std::vector<uint16_t> counts;
    };
    const std::vector<Case> cases = {{9, {}}, {10, {10}}, {25, {10, 20}}, {30, {10, 20, 30}}};
    const uint32_t need = static_cast<uint32_t>(stringNeed(messageRecord(0)));
    for (const Case &tc : cases) {
        SCOPED_TRACE(std::to_string(tc.files) + " files");
        fs::remove_all(folder);
        fs::create_directories(folder);
        writeMessages(tc.files);
        // Sorts between m05.msg and m06.msg, within the first ten. If it were counted, nine
        // messages would already cause a notification and the others would come one file early.
        w::writeBytes(folder / "m05x.msg", "not a CIM file, not counted");
        Areas a(40 * kSlot, 40 * need);
        std::vector<uint16_t> counts;
        auto sink = [&](uint16_t count, uint32_t stringsUsed) {
            counts.push_back(count);
            // The caller's descriptor must be up to date when the sink runs, since a handler may
            // use it to move the areas.
            EXPECT_EQ(stringsUsed, a.b.stringsUsed);
            EXPECT_EQ(stringsUsed, count * need);
            // No slot is counted for the terminator yet; it is added when the list ends, so ten
            // files show 10 slots here and 11 in a finished list.
            EXPECT_EQ(a.b.recordsUsed, count * kSlot) << "the notified file is already recorded";
            return true;
        };
        EXPECT_EQ(list(a.b, sink), KAVRIN_QUERY_OK);
        EXPECT_EQ(counts, tc.counts);
        EXPECT_EQ(readList(a.b).size(), tc.files);
    }
}

TEST_F(MessageListTest, ZeroAnswerStopsAfterTheNotifiedFileWithResultZero) {
    writeMessages(25);
    for (uint16_t stopAt : {uint16_t{10}, uint16_t{20}}) {
        SCOPED_TRACE(stopAt);
        Areas a(40 * kSlot, 8192);
        std::vector<uint16_t> counts;
        // The comma expression notes the count first and then answers false only at stopAt.
        // Stopping is reported as success, and the list is still closed with its terminator.
        EXPECT_EQ(list(a.b, [&](uint16_t count, uint32_t) { return counts.push_back(count), count != stopAt; }),
                  KAVRIN_QUERY_OK);
        const std::vector<Listed> got = readList(a.b);
        EXPECT_EQ(got.size(), stopAt);
        EXPECT_EQ(counts.back(), stopAt);
        EXPECT_EQ(got.back(), messageRecord(stopAt - 1u));
    }
}

// The caller's handler replaces both areas by larger copies and poisons the
// old blocks (kept alive, so a later write into them shows as well as a
// pointer left behind).
class AreaMover {
public:
    // Allocates the first blocks itself, so that it owns every area the descriptor ever points to.
    // The descriptor must outlive the mover's calls, as only a reference is kept.
    AreaMover(MessageListBuffers &b, size_t recordBytes, size_t stringBytes) : b_(b) {
        b_.recordsStart = adopt(recordBytes);
        b_.recordsSize = static_cast<uint32_t>(recordBytes);
        b_.stringsStart = reinterpret_cast<char *>(adopt(stringBytes));
        b_.stringsSize = static_cast<uint32_t>(stringBytes);
    }

    // The records are copied byte for byte, so their text pointers still lead into the old strings
    // block afterwards; the library has to shift them once the handler returns.
    bool operator()(uint16_t, uint32_t) {
        b_.recordsStart = moveToLarger(b_.recordsStart, b_.recordsSize, b_.recordsUsed);
        b_.stringsStart = reinterpret_cast<char *>(moveToLarger(b_.stringsStart, b_.stringsSize, b_.stringsUsed));
        ++moves;
        return true;
    }

    // True when no byte of a replaced block changed after its poisoning.
    bool oldBlocksUntouched() const {
        for (const Block &blk : old_)
            for (size_t i = 0; i < blk.size; ++i)
                if (blk.bytes[i] != kPoison) return false;
        return true;
    }

    int moves = 0;

private:
    static constexpr unsigned char kPoison = 0xAA;
    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        size_t size;
    };

    // The vector owns the block and the caller gets a plain pointer. It stays valid when the
    // vector grows, because only the owning pointers move, not the bytes.
    void *adopt(size_t size) {
        current_.push_back(Block{std::make_unique<unsigned char[]>(size), size});
        return current_.back().bytes.get();
    }
    // The size is taken by reference and doubled in the descriptor. Only the used bytes are
    // copied, and this must happen before the old block is poisoned.
    void *moveToLarger(void *start, uint32_t &size, uint32_t used) {
        void *bigger = adopt(size_t{size} * 2);
        std::memcpy(bigger, start, used);
        for (auto it = current_.begin(); it != current_.end(); ++it) {
            if (it->bytes.get() != start) continue;
            std::memset(it->bytes.get(), kPoison, it->size);
            // The block changes owner before its emptied entry is erased. Erasing invalidates the
            // iterator, so the loop must end right after it.
            old_.push_back(std::move(*it));
            current_.erase(it);
            break;
        }
        size *= 2;
        return bigger;
    }

    MessageListBuffers &b_;
    std::vector<Block> current_, old_;
};

TEST_F(MessageListTest, HandlerThatMovesBothAreasFindsEveryStringPointerMoved) {
    writeMessages(25);
    const size_t need = stringNeed(messageRecord(0));
    MessageListBuffers b{};
    // Exactly room for ten files: the eleventh fits only in the enlarged areas.
    AreaMover mover(b, 12 * kSlot, 10 * need);
    // The reference wrapper makes the library call this very object, so the move count and the old
    // blocks can be checked below.
    EXPECT_EQ(kavrin::getMessageList(lib, dir(), b, std::ref(mover)), KAVRIN_QUERY_OK);
    EXPECT_EQ(mover.moves, 2);
    EXPECT_TRUE(mover.oldBlocksUntouched());
    // The areas belong to the mover, so it must still exist while the list is read.
    const std::vector<Listed> got = readList(b);
    ASSERT_EQ(got.size(), 25u);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], messageRecord(i)) << "record " << i;
}

TEST_F(MessageListTest, UninitialisedLibraryLeavesDescriptorAndAreasUntouched) {
    writeMessages(2);
    // This engine is deliberately not initialised, unlike the fixture's own.
    Engine fresh;
    Areas a(4 * kSlot, 256);
    // The strings vector starts as zeros, which would hide a written NUL; the records are already
    // filled by the constructor.
    std::memset(a.strings.data(), 0x5A, a.strings.size());
    const MessageListBuffers before = a.b;
    EXPECT_EQ(kavrin::getMessageList(fresh, dir(), a.b, {}), KAVRIN_NOT_INITIALISED);
    // Compares the pointers, sizes and used counts in one go, so even resetting a count to another
    // value would be noticed.
    EXPECT_EQ(std::memcmp(&before, &a.b, sizeof before), 0);
    const auto *bytes = reinterpret_cast<const unsigned char *>(a.records.data());
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + a.records.size() * kSlot),
              std::vector<unsigned char>(a.records.size() * kSlot, 0x5A));
    EXPECT_EQ(a.strings, std::vector<char>(a.strings.size(), 0x5A));
}

}  // namespace
