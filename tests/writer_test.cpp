// The CIM writer against bytes worked out by hand.
#include "testing/cim_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace w = kavrin::writer;
using namespace std::string_literals;

namespace {

// ---- Fixture values ------------------------------------------------------------

const w::CimDate kD1 = w::cimDate(1995, 3, 5, 14, 3, 9);   // 09 03 0E 05 03 19
const w::CimDate kD2 = w::cimDate(1995, 3, 6, 8, 30, 0);   // 00 1E 08 06 03 19
// Least significant part first: second, minute, hour, day, month, then the year counted from 1970,
// so 1995 becomes 25 = 0x19. The month and day are written as they are, March as 3, not
// zero-based.
const std::string kD1Bytes = "\x09\x03\x0E\x05\x03\x19"s;
// The s suffix matters here: the first byte is NUL, and building the string from a plain char
// pointer would stop there and leave it empty.
const std::string kD2Bytes = "\x00\x1E\x08\x06\x03\x19"s;
// The default CimDate: 1 January 1995, 12:00:00.
const std::string kDefaultDate = "\x00\x00\x0C\x01\x01\x19"s;

// Sets neither the kind nor the presentation size. The file tests below still expect 1, 2, 3, 5 or
// 6 at offset 9 and the length of the text at offset 22, so encoding a whole file has to supply
// both.
w::CommonHeader fixtureCommon() {
    w::CommonHeader c;
    c.created = kD1;
    c.received = kD2;
    c.subject = "Hi";
    c.creatorName = "Ann Fry";
    c.creatorAddress = "70000,1";
    c.serviceName = "TRAINS";
    return c;
}

// The CommonHeader of fixtureCommon(), written out: kind byte and the
// presentation dword vary.
std::string fixtureCommonBytes(char kind, const std::string &presentation) {
    // The length bytes are kept in literals of their own because a hex escape takes every hex
    // digit that follows: "\x07Ann" would be read as the single character 0x7A and then "nn". The
    // leading std::string turns the plus signs into string concatenation.
    return "VIS"s                 // 0  mark part 1
           + "000"                // 3  mark part 2
           + "\x00"s              // 6  not interpreted
           + "\x00\x00"s          // 7  not interpreted
           + kind                 // 9  kind
           + kD1Bytes             // 10 creation date
           + kD2Bytes             // 16 receipt date
           + presentation         // 22 presentation size | not-read bit
           + "\x02" "Hi"          // 26 subject
           + "\x07" "Ann Fry"     //    creator name
           + "\x07" "70000,1"     //    creator address
           + "\x06" "TRAINS";     //    service name
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened yields an empty string
// rather than an error, so a missing file shows up as a failed comparison in the calling test.
std::string readAll(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh directory below the system's temporary directory.
class TempDir {
public:
    // mkdtemp replaces the six X characters in place, hence the writable copy in pattern; path_
    // may be set only afterwards, when the real name is known. If it fails, the exception leaves
    // the constructor and the destructor does not run, so nothing is removed.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavrin-writer-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // Removes the directory with everything the test put in it. The error_code overload is used
    // because an exception leaving a destructor would end the test program; a failed removal is
    // ignored.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

// ---- Whole files of each kind ------------------------------------------------------

TEST(WriterFiles, ForumMessageMatchesHandWorkedBytes) {
    w::ForumMessageFile f;
    f.common = fixtureCommon();
    // The not-read state shares the dword with the presentation size, as its top bit: size 8
    // becomes 0x80000008, stored as 08 00 00 80.
    f.common.notRead = true;
    f.commonMessage.created = kD1;
    f.commonMessage.received = kD2;
    f.commonMessage.subject = "Hi";
    f.commonMessage.authorName = "Ann Fry";
    f.commonMessage.authorAddress = "70000,1";
    f.commonMessage.recipientName = "All";
    // Four different bytes make the byte order visible: a writer with the wrong order could not
    // produce 04 03 02 01.
    f.commonMessage.options = 0x01020304;
    f.forumMessage.messageId = 0x1234;
    f.forumMessage.sectionId = 3;
    f.forumMessage.sectionName = "Steam";
    f.forumMessage.serviceName = "TRAINS";
    f.forumMessage.threadId = 0x1234;
    f.forumMessage.forumName = "Model Trains";
    // These 8 bytes are the source of two fields that the test leaves unset: the presentation size
    // in the common header and the message size in the ForumMessageHeader.
    f.text = "Hello.\r\n";

    // Each header length leaves out its own two bytes. The first is 12 for the dates, 3 + 8 + 8
    // for the strings, 1 for the count, 4 + 1 for the recipient and 4 for the options, 41 in all.
    // The second is 40 up to and including the message size, plus 13 for the forum name, which
    // gives 53.
    const std::string expected =
        fixtureCommonBytes('\x02', "\x08\x00\x00\x80"s)  // size 8, not read
        // CommonMessageHeader
        + "\x29\x00"s                        // length 41
        + kD1Bytes + kD2Bytes                // creation, receipt
        + "\x02" "Hi"                        // subject
        + "\x07" "Ann Fry" "\x07" "70000,1"  // author name, address
        + "\x01"                             // recipient count
        + "\x03" "All" + "\x00"s             // recipient name, empty address
        + "\x04\x03\x02\x01"                 // options
        // ForumMessageHeader
        + "\x35\x00"s                        // length 53
        + "\x34\x12\x00\x00"s                // this message ID
        + "\x00\x00\x00\x00"s                // parent
        + "\x00\x00\x00\x00"s                // next sibling
        + "\x00\x00\x00\x00"s                // first child
        + "\x00"s                            // replies
        + "\x03"                             // section ID
        + "\x05" "Steam" + "\x06" "TRAINS"   // section, service
        + "\x00"s                            // flags
        + "\x34\x12\x00\x00"s                // thread ID
        + "\x08\x00\x00\x00"s                // message size
        + "\x0C" "Model Trains"              // forum name (optional tail)
        + "Hello.\r\n";
    EXPECT_EQ(w::encode(f), expected);
}

// Covers the kind with the most nesting: three recipient lists, two contents items and a text
// block behind the headers. The counts are never set here, so the expected 01, 01, 01 and 02 must
// come from the sizes of the lists.
TEST(WriterFiles, EMailMatchesHandWorkedBytes) {
    w::EMailFile f;
    f.common = fixtureCommon();
    f.message.created = kD1;
    f.message.received = kD2;
    f.message.subject = "Hi";
    f.message.authorName = "Ann Fry";
    f.message.authorAddress = "70000,1";
    // The third argument ends up as the dword after the address, 01 00 00 00. The copies and blind
    // copies below leave it out and get zero.
    f.message.primary = {w::recipient("Bob", "70001,2", 1)};
    f.email.emailType = w::kEMailReceivedCabinet;
    f.email.copies = {w::recipient("Cy", "70002,3")};
    f.email.blinds = {w::recipient("Di", "70003,4")};
    f.email.messageId = "M1";
    f.email.options = 0x10;
    f.email.sendOptions1 = 0x02;
    f.email.releaseDate = kD1;
    // Without a time of day cimDate gives midnight, so the first three bytes are zero. This
    // differs from a default CimDate, which stands at noon.
    f.email.expirationDate = w::cimDate(1995, 4, 5);
    // The two helpers fill different fields: the text item has a subject but no file name or path,
    // the file item the reverse. The size is not passed in either case.
    f.email.contents = {w::textItem("Hi"), w::fileItem(w::kItemTextFile, "A.TXT", "C:\\A.TXT")};
    f.email.contents[0].id = 1;
    f.email.contents[1].id = 2;
    // Matched to the text items in order, so these 9 bytes become the size of item 1, while the
    // file item keeps size 0.
    f.texts = {"Hi Bob.\r\n"};

    // The e-mail header length adds up as 1 for the type, 16 for each of the two recipient lists
    // with its count, 3 + 4 + 1 for ID, options and send options, 12 for the dates, 1 + 1 for
    // reply and contents count, then 15 and 26 for the two items: 96 = 0x60.
    const std::string expected =
        fixtureCommonBytes('\x01', "\x09\x00\x00\x00"s)  // size 9 (the texts)
        // MessageHeader
        + "\x30\x00"s                                   // length 48
        + kD1Bytes + kD2Bytes
        + "\x02" "Hi"
        + "\x07" "Ann Fry" "\x07" "70000,1"
        + "\x01"                                        // primary count
        + "\x03" "Bob" "\x07" "70001,2" "\x01\x00\x00\x00"s
        // EMailHeader
        + "\x60\x00"s                                   // length 96
        + "\x03"                                        // e-mail type
        + "\x01" + "\x02" "Cy" "\x07" "70002,3" + "\x00\x00\x00\x00"s  // copies
        + "\x01" + "\x02" "Di" "\x07" "70003,4" + "\x00\x00\x00\x00"s  // blind copies
        + "\x02" "M1"                                   // message ID
        + "\x10\x00\x00\x00"s                           // options
        + "\x02"                                        // send options 1
        + kD1Bytes                                      // release
        + "\x00\x00\x00\x05\x04\x19"s                   // expiration
        + "\x00"s                                       // in reply to
        + "\x02"                                        // contents count
        + "\x01" "\x09\x00\x00\x00"s                    // item 1: id, size 9
        + "\x02" "Hi" + "\x00"s                         //   subject, no file name
        + "\x00"s + "\x00\x00\x00\x00"s + "\x00"s       //   type 0, directory, path
        + "\x02" + "\x00\x00\x00\x00"s                  // item 2: id, size 0
        + "\x00"s + "\x05" "A.TXT"                      //   subject, file name
        + "\x04" + "\x00\x00\x00\x00"s                  //   type 4, directory
        + "\x08" "C:\\A.TXT"                            //   path name
        + "Hi Bob.\r\n";
    EXPECT_EQ(w::encode(f), expected);
}

// The thread kind has no header length words. A reader can find the next message only by walking
// the strings of the current one and then skipping its text by the message size, so one wrong size
// shifts everything after it.
TEST(WriterFiles, ForumThreadMatchesHandWorkedBytes) {
    w::ForumThreadFile f;
    f.common = fixtureCommon();
    f.thread.sectionId = 3;
    f.thread.serviceName = "TRAINS";
    f.thread.threadId = 0x102;
    f.thread.sectionName = "Steam";
    f.thread.forumName = "Model Trains";
    f.thread.subject = "Hi";
    f.thread.highWaterMark = 10;
    w::ForumThreadMessage root;
    root.header.messageId = 0x101;
    // The links are filled in by hand here; linkThread does the same job for a list in the tests
    // further down.
    root.header.firstChildId = 0x102;
    root.header.replies = 1;
    root.header.created = kD1;
    root.header.received = kD2;
    root.header.authorName = "Ann Fry";
    root.header.authorAddress = "70000,1";
    root.header.recipientName = "All";
    root.text = "Root.\r\n";
    w::ForumThreadMessage reply;
    reply.header.messageId = 0x102;
    reply.header.parentId = 0x101;
    reply.header.created = kD2;
    reply.header.received = kD2;
    reply.header.authorName = "Bob";
    reply.header.authorAddress = "70001,2";
    reply.header.recipientName = "Ann Fry";
    reply.header.recipientAddress = "70000,1";
    reply.header.flags = 1;
    reply.text = "Reply.\r\n";
    // The messages are written in list order, and the message count of 2 is taken from this list.
    f.messages = {root, reply};

    // In a thread message the first child comes before the next sibling, while the
    // ForumMessageHeader above has them the other way round. The root shows it: 02 01 00 00 stands
    // in the first child's place and the sibling is zero. The message size is also narrower here,
    // a word instead of a dword.
    const std::string expected =
        fixtureCommonBytes('\x03', "\x0F\x00\x00\x00"s)  // size 15 (both texts)
        // ForumThreadHeader
        + "\x00\x00"s                       // not interpreted
        + "\x03"                            // section ID
        + "\x06" "TRAINS"                   // service
        + "\x02\x01\x00\x00"s               // thread ID
        + "\x05" "Steam" "\x0C" "Model Trains"
        + "\x02\x00"s                       // number of messages
        + "\x02" "Hi"                       // subject
        + "\x0A\x00\x00\x00"s               // high water mark
        // message 1
        + "\x00\x00"s
        + "\x01\x01\x00\x00"s               // this ID
        + "\x00\x00\x00\x00"s               // parent
        + "\x02\x01\x00\x00"s               // first child
        + "\x00\x00\x00\x00"s               // next sibling
        + "\x01"                            // replies
        + kD1Bytes + kD2Bytes
        + "\x07" "Ann Fry" "\x07" "70000,1" + "\x03" "All" + "\x00"s
        + "\x00"s                           // flags
        + "\x07\x00"s                       // message size
        + "Root.\r\n"
        // message 2
        + "\x00\x00"s
        + "\x02\x01\x00\x00"s
        + "\x01\x01\x00\x00"s
        + "\x00\x00\x00\x00"s
        + "\x00\x00\x00\x00"s
        + "\x00"s
        + kD2Bytes + kD2Bytes
        + "\x03" "Bob" "\x07" "70001,2" "\x07" "Ann Fry" "\x07" "70000,1"
        + "\x01"
        + "\x08\x00"s
        + "Reply.\r\n";
    EXPECT_EQ(w::encode(f), expected);
}

// This kind has no header of its own: the text follows the common header directly, and its 12
// bytes appear only as the presentation size.
TEST(WriterFiles, DisplayArticleMatchesHandWorkedBytes) {
    w::DisplayArticleFile f;
    f.common = fixtureCommon();
    f.text = "Timetable.\r\n";
    EXPECT_EQ(w::encode(f), fixtureCommonBytes('\x05', "\x0C\x00\x00\x00"s) + "Timetable.\r\n");
}

// The 13 bytes of text are counted three times, as presentation size, story size and text length.
// None of the three is set here; DeclaredSizesOverrideRealOnes sets them separately.
TEST(WriterFiles, NewsStoryMatchesHandWorkedBytes) {
    w::NewsStoryFile f;
    f.common = fixtureCommon();
    f.story.storyNumber = 0x12345;
    f.story.created = kD1;
    f.story.wireId = "AP";
    f.story.title = "Rail news";
    f.text = "Trains run.\r\n";
    const std::string expected =
        fixtureCommonBytes('\x06', "\x0D\x00\x00\x00"s)
        // EnsStoryHeader
        + "\x00\x00"s                    // not interpreted
        + "\x45\x23\x01\x00"s            // story number
        + kD1Bytes                       // creation
        + "\x02" "AP" "\x09" "Rail news"
        + "\x0D\x00\x00\x00"s            // story size
        + "\x0D\x00\x00\x00"s            // text length
        + "Trains run.\r\n";
    EXPECT_EQ(w::encode(f), expected);
}

TEST(WriterFiles, CabinetIndexMatchesHandWorkedBytes) {
    w::CabinetIndex idx;
    // Each record takes 30 bytes: 8 for the directory name, 3 for the extension and 19 for the
    // display name, padded with NULs. A value that fills its field has no terminator, so a reader
    // has to stop at the field width too.
    idx.records = {
        {"FOLDER01", "FLD", "Railway club", {}},
        {},                                          // unused slot
        {"GEN", "FL", "Family history 1850", {}},    // 19 characters, no NUL
    };
    idx.trailer = "PART";
    const std::string expected =
        "CIM KEYFILE"s + std::string(9, '\0')
        + "FOLDER01" "FLD" "Railway club" + std::string(7, '\0')
        + std::string(30, '\0')
        + "GEN" + std::string(5, '\0') + "FL" + std::string(1, '\0') + "Family history 1850"
        + "PART";
    w::Layout layout;
    EXPECT_EQ(w::encode(idx, &layout), expected);
    // The 20 bytes of the file header, two whole records of 30, then the 8 + 3 bytes that come
    // before the display name: offset 91. The trailer starts right after the third record, at 20 +
    // 3 * 30.
    EXPECT_EQ(layout.offset("records[2].name"), 20u + 60u + 11u);
    EXPECT_EQ(layout.offset("trailer"), 110u);
}

// ---- Optional tails and declared values ---------------------------------------------

struct RecordCase {
    // Also used as the name of the test instance, so it must be unique in the table and made of
    // letters, digits and underscores only.
    const char *name;
    // A function instead of finished bytes, so that each case can build a different record type
    // and the encoding runs inside the test rather than during static initialisation.
    std::function<w::Bytes()> encode;
    // A std::string because the expected bytes contain NULs, which a comparison of C strings would
    // take for the end.
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RecordCase. Without it a failing case would be shown as a dump of the object's bytes.
void PrintTo(const RecordCase &c, std::ostream *os) { *os << c.name; }

class WriterRecords : public testing::TestWithParam<RecordCase> {};

TEST_P(WriterRecords, EncodesTailsAndOverridesExactly) {
    EXPECT_EQ(GetParam().encode(), GetParam().expected);
}

// A default MessageHeader: dates, three empty strings, count 0 (16 bytes).
const std::string kMessageBody = kDefaultDate + kDefaultDate + "\x00\x00\x00\x00"s;
// A default EMailHeader (23 bytes after its length).
const std::string kEMailBody = "\x00\x00\x00\x00"s + "\x00\x00\x00\x00"s + "\x00"s + kDefaultDate +
                               kDefaultDate + "\x00\x00"s;
// recipient("B", "2")
const std::string kEntryB = "\x01" "B" "\x01" "2" "\x00\x00\x00\x00"s;

// The expected strings are built during static initialisation from kMessageBody, kEMailBody and
// kEntryB, so those constants must stay above this table in the same source file. The tail cases
// share one rule: setting an optional field also writes the optional fields before it, as zero or
// empty, because a reader can tell them apart only by position.
const RecordCase kRecordCases[] = {
    {"MessageHeaderWithoutTail", [] { return w::encode(w::MessageHeader{}); }, "\x10\x00"s + kMessageBody},
    {"MessageHeaderFlagsOnly",
     [] {
         w::MessageHeader r;
         // Two bytes of flags after the 16 of the body make the length 18 = 0x12.
         r.flags = 0x1234;
         return w::encode(r);
     },
     "\x12\x00"s + kMessageBody + "\x34\x12"},
    {"MessageHeaderFurtherListImpliesFlags",
     [] {
         w::MessageHeader r;
         // The flags are not set but must be written as zero, or the list count would be read in
         // their place. The length is 16 + 2 for the flags + 2 for the count + 8 for the entry =
         // 28 = 0x1C. This count is a word, unlike the single byte that counts the primary
         // recipients.
         r.furtherPrimary = std::vector{w::recipient("B", "2")};
         return w::encode(r);
     },
     "\x1C\x00"s + kMessageBody + "\x00\x00"s + "\x01\x00"s + kEntryB},
    {"MessageHeaderExtraBytesCountInLength",
     [] {
         w::MessageHeader r;
         r.flags = 0;
         // Raw bytes behind the known fields. They are part of the declared length, 16 + 2 + 2 =
         // 20, so a reader that goes by the length skips them.
         r.extra = "XY";
         return w::encode(r);
     },
     "\x14\x00"s + kMessageBody + "\x00\x00"s + "XY"},
    {"MessageHeaderLengthAndCountsLie",
     [] {
         w::MessageHeader r;
         // Declared values are written as given and do not change what follows: the one real entry
         // is still there in full, though the length claims 3 bytes and the count claims 5
         // entries.
         r.length = 3;
         r.primaryCount = 5;
         r.primary = {w::recipient("B", "2")};
         return w::encode(r);
     },
     "\x03\x00"s + kDefaultDate + kDefaultDate + "\x00\x00\x00"s + "\x05" + kEntryB},
    {"EMailHeaderWithoutTail", [] { return w::encode(w::EMailHeader{}); }, "\x17\x00"s + kEMailBody},
    {"EMailHeaderSecondSendOptionsOnly",
     [] {
         w::EMailHeader r;
         // A single byte, which takes the length from 23 to 24 = 0x18.
         r.sendOptions2 = 5;
         return w::encode(r);
     },
     "\x18\x00"s + kEMailBody + "\x05"},
    {"EMailHeaderFurtherBlindsImplySendOptionsAndEmptyCopies",
     [] {
         w::EMailHeader r;
         // The blind list is last in the tail, so the second send options and an empty copy list
         // (count word 0) are written before it: 23 + 1 + 2 + 2 + 8 = 36 = 0x24.
         r.furtherBlinds = std::vector{w::recipient("B", "2")};
         return w::encode(r);
     },
     "\x24\x00"s + kEMailBody + "\x00"s + "\x00\x00"s + "\x01\x00"s + kEntryB},
    {"EMailHeaderDeclaredCountsDifferFromLists",
     [] {
         w::EMailHeader r;
         // Only the counts are overridden. The length still follows the bytes really written, 23 +
         // 2 * 8 = 39 = 0x27, and the blind entry appears although its count is 0.
         r.copyCount = 2;
         r.copies = {w::recipient("B", "2")};
         r.blindCount = 0;
         r.blinds = {w::recipient("B", "2")};
         r.contentsCount = 9;
         return w::encode(r);
     },
     "\x27\x00"s + "\x00"s + "\x02" + kEntryB + "\x00"s + kEntryB + "\x00\x00\x00\x00\x00\x00"s +
         kDefaultDate + kDefaultDate + "\x00"s + "\x09"},
    {"CommonMessageHeaderFlagsTail",
     [] {
         w::CommonMessageHeader r;
         // Extends the default record from 22 to 24 bytes. The recipient count in the expected
         // bytes is 1 without being set, since this header holds one recipient directly rather
         // than a list.
         r.flags = 7;
         return w::encode(r);
     },
     "\x18\x00"s + kDefaultDate + kDefaultDate + "\x00\x00\x00"s + "\x01" + "\x00\x00"s +
         "\x00\x00\x00\x00"s + "\x07\x00"s},
    {"CommonMessageHeaderRecipientCountTwo",
     [] {
         w::CommonMessageHeader r;
         // Changes the count byte alone. There is still one name and one address, both empty, so
         // the length stays at 22 = 0x16.
         r.recipientCount = 2;
         return w::encode(r);
     },
     "\x16\x00"s + kDefaultDate + kDefaultDate + "\x00\x00\x00"s + "\x02" + "\x00\x00"s +
         "\x00\x00\x00\x00"s},
    {"ForumMessageHeaderWithoutForumName",
     [] {
         w::ForumMessageHeader r;
         // 70000 is 0x11170, too large for a word, which shows that the size is written as a full
         // dword. The forum name is left unset and is absent altogether, not even an empty string:
         // the length is 29 = 0x1D.
         r.messageSize = 70000;
         return w::encode(r);
     },
     "\x1D\x00"s + "\x01\x00\x00\x00"s + std::string(12, '\0') + "\x00"s + "\x01" + "\x00\x00"s + "\x00"s +
         "\x00\x00\x00\x00"s + "\x70\x11\x01\x00"s},
    {"PStringDeclaredLongerThanText", [] { return w::encode(w::PString("ab", 200)); }, "\xC8" "ab"s},
    {"CommonHeaderKindAndNotReadAsGiven",
     [] {
         w::CommonHeader r;
         r.markPart2 = "001";
         r.kind = 4;
         // The largest size that leaves the top bit free. Together with the not-read bit it sets
         // all 32 bits, so the dword becomes FF FF FF FF.
         r.presentationSize = 0x7FFFFFFF;
         r.notRead = true;
         return w::encode(r);
     },
     "VIS001"s + "\x00\x00\x00\x04"s + kDefaultDate + kDefaultDate + "\xFF\xFF\xFF\xFF" + "\x00\x00\x00\x00"s},
};

// The last argument names each instance after its case, so a failure or a test filter shows the
// case name instead of an index.
INSTANTIATE_TEST_SUITE_P(Cases, WriterRecords, testing::ValuesIn(kRecordCases),
                         [](const testing::TestParamInfo<RecordCase> &c) { return c.param.name; });

TEST(WriterFiles, DeclaredSizesOverrideRealOnes) {
    w::NewsStoryFile news;
    // Three different wrong values for a text of 3 bytes, so a field that took its value from one
    // of the others would be noticed.
    news.story.storySize = 4;
    news.textLength = 100;
    news.common.presentationSize = 1;
    news.text = "abc";
    w::Layout layout;
    const w::Bytes bytes = w::encode(news, &layout);
    EXPECT_EQ(bytes.substr(layout.offset("common.presentation"), 4), "\x01\x00\x00\x00"s);
    EXPECT_EQ(bytes.substr(layout.offset("story.storySize"), 4), "\x04\x00\x00\x00"s);
    // Without a length substr runs to the end, so this also checks that the text follows the field
    // directly and that nothing comes after it. The literal is split because a, b and c are hex
    // digits and would be drawn into the escape.
    EXPECT_EQ(bytes.substr(layout.offset("textLength")), "\x64\x00\x00\x00" "abc"s);

    w::ForumThreadFile thread;
    thread.thread.messageCount = 9;
    // A default message already has a text, the 15 bytes "Message text.\r\n", all of which is
    // written despite the declared size of 2.
    thread.messages.resize(1);
    thread.messages[0].header.messageSize = 2;
    const w::Bytes t = w::encode(thread, &layout);
    EXPECT_EQ(t.substr(layout.offset("thread.messageCount"), 2), "\x09\x00"s);
    EXPECT_EQ(t.substr(layout.offset("messages[0].messageSize")), "\x02\x00"s + "Message text.\r\n");
}

TEST(WriterFiles, EMailItemSizesFollowTextItemsOnly) {
    // The file item takes no text: the second text belongs to the third item.
    w::EMailFile f;
    f.email.contents = {w::textItem(), w::fileItem(w::kItemGif, "A.GIF", "C:\\PIC\\A.GIF"),
                        w::textItem({}, w::kItemTextObject)};
    // One text fewer than there are items. Taking texts by item index would give "three" to the
    // GIF and leave the last item without any.
    f.texts = {"one", "three"};
    w::Layout layout;
    const w::Bytes bytes = w::encode(f, &layout);
    auto size = [&](int i) { return bytes.substr(layout.offset("email.contents[" + std::to_string(i) + "].size"), 4); };
    EXPECT_EQ(size(0), "\x03\x00\x00\x00"s);
    EXPECT_EQ(size(1), "\x00\x00\x00\x00"s);
    EXPECT_EQ(size(2), "\x05\x00\x00\x00"s);
    // The texts are joined with nothing between them, so only the item sizes, 3 and 5, tell a
    // reader where one ends. The presentation size is their sum.
    EXPECT_EQ(bytes.substr(layout.offset("text[0]")), "onethree");
    EXPECT_EQ(bytes.substr(layout.offset("common.presentation"), 4), "\x08\x00\x00\x00"s);
}

TEST(WriterFiles, RefusesValuesTheFileCannotHold) {
    w::ForumMessageFile f;
    // One character more than a length byte can count. Cutting it to 8 bits would silently write
    // 0.
    f.commonMessage.subject = std::string(256, 'x');
    EXPECT_THROW(w::encode(f), std::invalid_argument);
    // An explicit length turns the check off: 0 is written, followed by all 256 characters. The
    // same exception holds for the recipient count and the message size below, so malformed files
    // can be made, but only on purpose.
    f.commonMessage.subject = w::PString(std::string(256, 'x'), 0);  // declared: written as a lie
    EXPECT_NO_THROW(w::encode(f));

    w::MessageHeader m;
    // The count of primary recipients is one byte, so 255 is the most it can state.
    m.primary.resize(256);
    EXPECT_THROW(w::encode(m), std::invalid_argument);
    m.primaryCount = 0;
    EXPECT_NO_THROW(w::encode(m));

    w::ForumThreadFile t;
    t.messages.resize(1);
    // The message size in a thread is a word, so 65535 bytes is the longest text it can describe.
    t.messages[0].text.assign(65536, 'x');
    EXPECT_THROW(w::encode(t), std::invalid_argument);
    t.messages[0].header.messageSize = 0xFFFF;
    EXPECT_NO_THROW(w::encode(t));

    w::CommonHeader c;
    // Fixed-width fields have no declared length to override. A fourth character would shift every
    // later field, just as a 20-character folder name would break the 30-byte record below.
    c.markPart1 = "VISX";
    EXPECT_THROW(w::encode(c), std::invalid_argument);

    w::CabinetIndex idx;
    idx.records = {{"FOLDER", "FLD", std::string(20, 'n'), {}}};
    EXPECT_THROW(w::encode(idx), std::invalid_argument);
    // The year byte counts from 1970, so 1969 would be negative.
    EXPECT_THROW(w::cimDate(1969, 1, 1), std::invalid_argument);
}

// ---- Layout and damage helpers ---------------------------------------------------------

TEST(WriterDamage, LayoutOffsetsFindFieldsForPatching) {
    w::ForumMessageFile f;
    f.text = "0123456789";
    w::Layout layout;
    w::Bytes bytes = w::encode(f, &layout);
    const size_t at = layout.offset("forumMessage.messageSize");
    EXPECT_EQ(bytes.substr(at, 4), "\x0A\x00\x00\x00"s);
    // Sections lie edge to edge: the end of the last header is the first byte of the text.
    EXPECT_EQ(layout.end("forumMessage"), layout.offset("text"));
    EXPECT_EQ(layout.field("text").size, 10u);

    // Patching overwrites bytes in place and never inserts any, so the offsets in the layout stay
    // valid for the patches that follow. The final size check against a new encoding depends on
    // this.
    w::patchDword(bytes, at, 70000);
    EXPECT_EQ(bytes.substr(at, 4), "\x70\x11\x01\x00"s);
    w::patchWord(bytes, layout.offset("commonMessage.length"), 0xBEEF);
    EXPECT_EQ(bytes.substr(layout.offset("commonMessage.length"), 2), "\xEF\xBE"s);
    w::patchByte(bytes, layout.offset("common.kind"), 9);
    EXPECT_EQ(bytes[9], '\x09');
    // Replaces only as many bytes as it is given; the second part of the mark, "000", stays.
    w::patchBytes(bytes, 0, "vis");
    EXPECT_EQ(bytes.substr(0, 6), "vis000");
    EXPECT_EQ(bytes.size(), w::encode(f).size());

    // An unknown name throws instead of returning some offset, so a mistyped field name cannot
    // lead to a patch in the wrong place.
    EXPECT_THROW(layout.offset("forumMessage.nothing"), std::out_of_range);
    EXPECT_NE(w::describe(bytes, layout).find("forumMessage.messageSize"), std::string::npos);
}

TEST(WriterDamage, TruncateAndPatchStayInsideTheBytes) {
    w::Bytes bytes = "0123456789";
    EXPECT_EQ(w::truncated(bytes, 4), "0123");
    // Cutting at the full length is allowed and changes nothing; only 11, beyond the end, is
    // refused. truncated returns a shortened copy, while truncate works on the string itself.
    w::truncate(bytes, 10);
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_THROW(w::truncated(bytes, 11), std::out_of_range);
    // Offset 7 lies inside the 10 bytes, but a dword there would need 7 to 10. The range is
    // checked for the whole value before writing, so the string is unchanged after both failures.
    EXPECT_THROW(w::patchDword(bytes, 7, 0), std::out_of_range);
    EXPECT_THROW(w::patchByte(bytes, 10, 0), std::out_of_range);
    EXPECT_EQ(bytes, "0123456789");
    // Offset 8 is the last place where a word fits. The low byte 0x41 goes first, which gives
    // "AB".
    w::patchWord(bytes, 8, 0x4241);
    EXPECT_EQ(bytes, "01234567AB");
    w::truncate(bytes, 0);
    EXPECT_EQ(bytes, "");
}

// ---- Threads -------------------------------------------------------------------------------

TEST(WriterThreads, ReplyChainLinksEachMessageToTheOneBefore) {
    // The IDs run from 100 to 169. A message counts only its direct answer, so replies is 1 at the
    // root, not 69, and 0 at the end of the chain. The numbers in texts and author names start at
    // 1, so index 69 is "Message 70".
    const auto chain = w::replyChain(70, 100);
    // ASSERT rather than EXPECT, because the lines below index up to 69 and would read past a
    // shorter vector.
    ASSERT_EQ(chain.size(), 70u);
    EXPECT_EQ(chain[0].header.messageId, 100u);
    EXPECT_EQ(chain[0].header.parentId, 0u);
    EXPECT_EQ(chain[0].header.firstChildId, 101u);
    EXPECT_EQ(chain[0].header.replies, 1);
    EXPECT_EQ(chain[69].header.parentId, 168u);
    EXPECT_EQ(chain[69].header.firstChildId, 0u);
    EXPECT_EQ(chain[69].header.replies, 0);
    EXPECT_EQ(chain[69].text, "Message 70\r\n");
    EXPECT_EQ(chain[69].header.authorName.text, "Author 70");
    EXPECT_EQ(chain[69].header.recipientName.text, "Author 69");

    const auto file = w::replyChainThread(3);
    w::Layout layout;
    const w::Bytes bytes = w::encode(file, &layout);
    EXPECT_EQ(bytes.substr(layout.offset("thread.messageCount"), 2), "\x03\x00"s);
    // The last message ends the file: nothing is written after it.
    EXPECT_EQ(layout.end("messages[2]"), bytes.size());
}

TEST(WriterThreads, LinkThreadKeepsDuplicatesAndOrphansAsGiven) {
    auto msg = [](uint32_t id, uint32_t parent) {
        w::ForumThreadMessage m;
        m.header.messageId = id;
        m.header.parentId = parent;
        return m;
    };
    // 1 root; 2 and 3 answer 1; 4 answers 3; 2 again; 9 answers the missing 8.
    std::vector<w::ForumThreadMessage> msgs = {msg(1, 0), msg(2, 1), msg(3, 1), msg(4, 3), msg(2, 1), msg(9, 8)};
    // Works on IDs, not positions. Message 1 gets first child 2 and two replies, since the
    // repeated 2 is not counted again; 2 points to its sibling 3, and 3 to its child 4. Nothing is
    // removed or reordered.
    w::linkThread(msgs);
    // The return type is spelled out because a lambda with a deduced type would return a copy of
    // the header.
    const auto &h = [&](size_t i) -> const w::ForumThreadMessageHeader & { return msgs[i].header; };
    EXPECT_EQ(h(0).firstChildId, 2u);
    EXPECT_EQ(h(0).replies, 2);
    EXPECT_EQ(h(1).nextSiblingId, 3u);
    EXPECT_EQ(h(2).nextSiblingId, 0u);
    EXPECT_EQ(h(2).firstChildId, 4u);
    EXPECT_EQ(h(4).nextSiblingId, 3u);  // the copy carries the links of its first record
    EXPECT_EQ(h(5).parentId, 8u);       // the orphan keeps its parent ID
    // All six records are written, the duplicate and the orphan included: each adds one header and
    // the 15 bytes of the default text.
    EXPECT_EQ(w::encode(w::ForumThreadFile{{}, {}, msgs, {}}).size(),
              w::encode(w::ForumThreadFile{}).size() + 6 * (w::encode(w::ForumThreadMessageHeader{}).size() + 15));
}

// ---- Cabinets on disk -------------------------------------------------------------------

TEST(WriterCabinet, WritesIndexFoldersAndBasketsBesideTheCabinet) {
    TempDir tmp;
    w::Cabinet cab;
    w::ForumMessageFile msg;
    // Each entry holds the index record, the files for its directory and a flag saying whether
    // that directory is created. The four entries cover the ways in which index and disk can agree
    // or differ.
    cab.folders = {
        {{"FOLDER01", "FLD", "Railway club", {}}, {{"00000001.MSG", w::encode(msg)}}, true},
        {{}, {}, true},                                              // unused slot: no directory
        {{"MISSING", "FLD", "Gone", {}}, {}, false},                 // listed, directory absent
        {{"NOEXT", "", "No extension", {}}, {}, true},
    };
    cab.trailer = "xx";
    cab.inBasket = {{"IN1.PLX", "in"}};
    const w::CabinetPaths paths = w::writeCabinet(tmp.path(), cab);

    EXPECT_EQ(paths.index, tmp.path() / "CABINET" / "CABINET.DAT");
    EXPECT_EQ(paths.inBasket, tmp.path() / "BASKET.IN");
    EXPECT_EQ(paths.outBasket, tmp.path() / "BASKET.OUT");
    EXPECT_EQ(readAll(paths.index), w::encode(cab.index()));
    // Every entry takes a slot in the index, even the unused one and the one without a directory:
    // 20 + 120 + 2 = 142 bytes.
    EXPECT_EQ(readAll(paths.index).size(), 20u + 4 * 30u + 2u);
    ASSERT_EQ(paths.folders.size(), 4u);
    EXPECT_EQ(readAll(paths.folders[0] / "00000001.MSG"), w::encode(msg));
    // The unused slot keeps its place as an empty path, so positions in paths.folders match those
    // in cab.folders.
    EXPECT_TRUE(paths.folders[1].empty());
    EXPECT_FALSE(std::filesystem::exists(paths.folders[2]));
    // The dot stays even when the extension is empty.
    EXPECT_EQ(paths.folders[3], tmp.path() / "CABINET" / "NOEXT.");
    EXPECT_TRUE(std::filesystem::is_directory(paths.folders[3]));
    EXPECT_EQ(readAll(paths.inBasket / "IN1.PLX"), "in");
    // No files were given for this basket, yet its directory is created.
    EXPECT_TRUE(std::filesystem::is_directory(paths.outBasket));
}

TEST(WriterCabinet, WithoutIndexOrBasketsWritesNeither) {
    TempDir tmp;
    w::Cabinet cab;
    cab.writeIndex = false;
    cab.createBaskets = false;
    // Neither "deep" nor "root" exists beforehand, so the missing parent directories must be
    // created as well.
    const w::CabinetPaths paths = w::writeCabinet(tmp.path() / "deep" / "root", cab);
    EXPECT_TRUE(std::filesystem::is_directory(paths.cabinetDirectory));
    EXPECT_FALSE(std::filesystem::exists(paths.index));
    EXPECT_FALSE(std::filesystem::exists(paths.inBasket));
}

TEST(WriterCabinet, FolderDirectoryNameCutsAsTheRecordHoldsIt) {
    EXPECT_EQ(w::folderDirectoryName({"FOLDER01", "FLD", "x", {}}), "FOLDER01.FLD");
    w::FolderRecord raw;
    // The name field is the first 8 bytes, "AB\0CDEFG", and the extension the next 3, "XY\0". Each
    // is cut at its first NUL, so what stands behind it is ignored: "AB.XY".
    raw.raw = "AB\0CDEFGXY\0rest"s;
    EXPECT_EQ(w::folderDirectoryName(raw), "AB.XY");
    // No NUL at all: the widths alone cut the 14 characters into 8 and 3, and "LMN" already
    // belongs to the display name.
    raw.raw = "ABCDEFGHIJKLMN"s;
    EXPECT_EQ(w::folderDirectoryName(raw), "ABCDEFGH.IJK");
}

TEST(WriterCabinet, WriteBytesReportsAnUnwritablePath) {
    TempDir tmp;
    w::writeBytes(tmp.path() / "file", "x");
    // "file" is a regular file, so no path below it can be created. The failure has to reach the
    // caller as an exception, or a test could go on without the file it needs.
    EXPECT_THROW(w::writeBytes(tmp.path() / "file" / "below", "y"), std::filesystem::filesystem_error);
}

}  // namespace
