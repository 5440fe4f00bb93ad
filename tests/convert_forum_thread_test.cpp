// The forum thread converter end to end through kavrin::Library: the message
// loop in every format and header level, the duplicate analysis, the message
// map, the table capacities and damaged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "convert_test_support.h"
#include "kavrin/library.h"
#include "testing/cim_writer.h"

namespace kavrin::test {
namespace {

namespace w = kavrin::writer;

constexpr uint32_t kBufferSize = KAVRINW_BUFFER_SIZE;
constexpr uint32_t kFallbackSize = KAVRINW_BUFFER_SIZE_FALLBACK;

// ---- Expected pieces of the line format (L = 80 unless given) ------------------------

char fileRuleChar(bool oem) { return oem ? '\xCD' : '='; }
// Text blocks use a single rule and the file and message separators a double one, so the two
// helpers must not be swapped: in OEM output the characters are 0xC4 here and 0xCD there.
char textRuleChar(bool oem) { return oem ? '\xC4' : '-'; }

// The frame of a file in line format around the file's own output.
std::string framed(const std::string &core, bool oem = false) {
    // A rule is one character shorter than the line length, so L = 80 gives 79 characters. The
    // same separator opens and closes the file, with one line end of distance on each side of the
    // core.
    const std::string separator = repeat(fileRuleChar(oem), 79) + "\r\n";
    return separator + "\r\n" + core + "\r\n" + separator;
}

// A message text block: empty line, rule line, empty line, the text.
std::string block(const std::string &text, bool oem = false) {
    return "\r\n" + repeat(textRuleChar(oem), 79) + "\r\n\r\n" + text + "\r\n";
}

// The separator of message n, with the line end before it, for L = 80 and a
// subject short enough to leave room for fill (the fill itself is pinned
// down by the separator table below).
std::string messageSeparator(unsigned n, const std::string &subject, bool oem = false) {
    const std::string eq(4, fileRuleChar(oem));
    char number[16];
    // The number is right-aligned in three columns, so message 1 appears as two blanks and "1".
    // That fixed width is part of the 23 characters counted below.
    std::snprintf(number, sizeof number, "%3u", n);
    std::string line = "\r\n" + eq + " Message " + number + " " + eq + " " + subject + " ";
    // The fixed parts take 4 + 9 + 3 + 1 + 4 + 1 + 1 = 23 characters. "Modem trouble" has 13,
    // which leaves 79 - 36 = 43 fill characters. The subject must not exceed 56 characters,
    // because the unsigned difference would wrap around.
    return line + repeat(fileRuleChar(oem), 79 - (subject.size() + 23)) + "\r\n";
}

std::string replace(std::string text, const std::string &from, const std::string &to) {
    // The search goes on behind the inserted text, so a replacement that contains the pattern is
    // not replaced again. The pattern must not be empty, since an empty one matches at every
    // position and the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// ---- The sample thread ------------------------------------------------------------------------

w::ForumThreadMessage message(uint32_t id, uint32_t parent, std::string author, std::string text) {
    w::ForumThreadMessage m;
    m.header.messageId = id;
    m.header.parentId = parent;
    m.header.authorName = std::move(author);
    // The address is derived from the ID, so message 5 has "70000,5". Dates, replies and the
    // recipient's address keep the writer's defaults; the tests below expect those dates as 1
    // January 1995, 12:00:00.
    m.header.authorAddress = "70000," + std::to_string(id);
    m.header.recipientName = "All";
    m.text = std::move(text);
    return m;
}

// Three messages: a question with two replies below it, the first reply with
// one.  The CommonHeader's two dates differ so that swapping them shows.
w::ForumThreadFile sampleThread() {
    w::ForumThreadFile f;
    f.common.created = w::cimDate(1995, 3, 4, 18, 30, 5);   // last update
    f.common.received = w::cimDate(1995, 3, 2, 9, 15, 0);   // thread created
    f.common.presentationSize = 0;
    f.common.subject = "Modem trouble";
    f.common.creatorName = "Alice Adams";
    f.common.creatorAddress = "70000,1";
    f.common.serviceName = "MODEMS";
    f.thread.sectionId = 4;
    f.thread.serviceName = "MODEMS";
    // The value has different hex and decimal forms, so the maximum dump must show both: 00012345
    // = 74565.
    f.thread.threadId = 0x12345;
    f.thread.sectionName = "Hardware";
    f.thread.forumName = "Modem Forum";
    f.thread.subject = "Modem trouble";
    f.thread.highWaterMark = 0x2A;

    w::ForumThreadMessage a = message(100, 0, "Alice Adams", "Is my modem broken?");
    a.header.firstChildId = 101;
    // The count covers everything below the message, not just direct children: b and c are both
    // counted, though only b names this message as its parent.
    a.header.replies = 2;
    a.header.created = w::cimDate(1995, 3, 2, 9, 15, 0);
    a.header.received = w::cimDate(1995, 3, 2, 10, 0, 0);
    a.header.authorAddress = "70000,1";
    // The empty address leaves the padding after "All" at the end of the "To" line. The expected
    // strings keep these trailing blanks, so an editor that strips them from the literals breaks
    // the tests.
    a.header.recipientAddress = "";

    w::ForumThreadMessage b = message(101, 100, "Bob Brown", "Try another cable.");
    b.header.firstChildId = 102;
    b.header.replies = 1;
    b.header.created = w::cimDate(1995, 3, 3, 11, 20, 30);
    b.header.received = w::cimDate(1995, 3, 3, 12, 0, 0);
    b.header.authorAddress = "70000,2";
    b.header.recipientName = "Alice Adams";
    b.header.recipientAddress = "70000,1";
    // This is the one message with flags set, so the dump must print 41 for it and 00 for the
    // other two. Flags carried over from one message to the next would show.
    b.header.flags = 0x41;

    w::ForumThreadMessage c = message(102, 101, "Carol Clark", "It worked.");
    c.header.created = w::cimDate(1995, 3, 4, 18, 30, 5);
    c.header.received = w::cimDate(1995, 3, 4, 19, 0, 0);
    c.header.authorAddress = "70000,3";
    c.header.recipientName = "Bob Brown";
    c.header.recipientAddress = "70000,2";

    f.messages = {a, b, c};
    return f;
}

const std::string kSampleSubject = "Modem trouble";

std::string sampleTexts(bool oem = false) {
    return block("Is my modem broken?", oem) + block("Try another cable.", oem) + block("It worked.", oem);
}

// The placeholder {path} stands for the path, which is known only once the file has been written;
// expectFramed() fills it in. "Created" shows the received date of the common header and "Last
// update" its created date.
std::string sampleStandardThreadHeader() {
    return "File       : '{path}'\r\n"
           "Type       : Forum thread file\r\n"
           "\r\n"
           "Forum      : Modem Forum\r\n"
           "Section    : Hardware\r\n"
           "Subject    : Modem trouble\r\n"
           "\r\n"
           "Created    : 02-Mar-1995 , 09:15:00\r\n"
           "Last update: 04-Mar-1995 , 18:30:05\r\n";
}

// The reply count follows the date as "2 replies", "1 reply" or nothing at all. For the third
// message the padding after the date still remains, so that line ends in blanks.
std::string sampleStandard(bool oem = false) {
    return sampleStandardThreadHeader() +
           messageSeparator(1, kSampleSubject, oem) +
           "\r\n"
           "To         : All                         \r\n"
           "From       : Alice Adams                 70000,1\r\n"
           "Created    : 02-Mar-1995 , 09:15:00      2 replies\r\n"
           "Message ID : 100\r\n" +
           block("Is my modem broken?", oem) +
           messageSeparator(2, kSampleSubject, oem) +
           "\r\n"
           "To         : Alice Adams                 70000,1\r\n"
           "From       : Bob Brown                   70000,2\r\n"
           "Created    : 03-Mar-1995 , 11:20:30      1 reply\r\n"
           "Message ID : 101\r\n" +
           block("Try another cable.", oem) +
           messageSeparator(3, kSampleSubject, oem) +
           "\r\n"
           "To         : Bob Brown                   70000,2\r\n"
           "From       : Carol Clark                 70000,3\r\n"
           "Created    : 04-Mar-1995 , 18:30:05      \r\n"
           "Message ID : 102\r\n" +
           block("It worked.", oem);
}

// The thread loses its file and type lines and both dates, and the messages lose their IDs. The
// date and reply count of each message stay, so this is not simply the standard output without its
// first lines.
std::string sampleMinimum() {
    return "Forum      : Modem Forum\r\n"
           "Section    : Hardware\r\n"
           "Subject    : Modem trouble\r\n" +
           messageSeparator(1, kSampleSubject) +
           "\r\n"
           "To         : All                         \r\n"
           "From       : Alice Adams                 70000,1\r\n"
           "Created    : 02-Mar-1995 , 09:15:00      2 replies\r\n" +
           block("Is my modem broken?") +
           messageSeparator(2, kSampleSubject) +
           "\r\n"
           "To         : Alice Adams                 70000,1\r\n"
           "From       : Bob Brown                   70000,2\r\n"
           "Created    : 03-Mar-1995 , 11:20:30      1 reply\r\n" +
           block("Try another cable.") +
           messageSeparator(3, kSampleSubject) +
           "\r\n"
           "To         : Bob Brown                   70000,2\r\n"
           "From       : Carol Clark                 70000,3\r\n"
           "Created    : 04-Mar-1995 , 18:30:05      \r\n" +
           block("It worked.");
}

// The dump shows the two dates of the common header under their field names, not exchanged as in
// the standard header: 4 March is the creation date here and 2 March the receipt date. Message
// sizes are the text lengths, 19, 18 and 10.
std::string sampleMaximum() {
    return "File       : '{path}'\r\n"
           "Type       : Forum thread file\r\n"
           "\r\n"
           "Common Header info:\r\n"
           "File Header        = VIS000\r\n"
           "Creation Date      = 04-Mar-1995 , 18:30:05\r\n"
           "Receipt  Date      = 02-Mar-1995 , 09:15:00\r\n"
           "Presentation Size  = 0\r\n"
           "'Not read'Bit      = 0\r\n"
           "Subject            = Modem trouble\r\n"
           "Creator Name       = Alice Adams\r\n"
           "Creator Address    = 70000,1\r\n"
           "Service Name       = MODEMS\r\n"
           "\r\n"
           "Forum Thread Header info:\r\n"
           "Section Name       = Hardware, ID = 4\r\n"
           "Service Name       = MODEMS\r\n"
           "Forum Name         = Modem Forum\r\n"
           "Thread ID          = 00012345 = 74565\r\n"
           "Number of Messages = 3\r\n"
           "Subject            = Modem trouble\r\n"
           "High Water Mark    = 0000002A\r\n" +
           messageSeparator(1, kSampleSubject) +
           "\r\n"
           "Forum Thread Message Header info:\r\n"
           "This Message ID    = 00000064 = 100\r\n"
           "Parent ID          = 00000000 = 0\r\n"
           "Next Sibling ID    = 00000000 = 0\r\n"
           "First Child ID     = 00000065 = 101\r\n"
           "Number of Replies  = 2\r\n"
           "Creation Date      = 02-Mar-1995 , 09:15:00\r\n"
           "Receipt  Date      = 02-Mar-1995 , 10:00:00\r\n"
           "Author Name        = Alice Adams\r\n"
           "Author Address     = 70000,1\r\n"
           "Recipient Name     = All\r\n"
           "Recipient Address  = \r\n"
           "Flags              = 00\r\n"
           "Message Size       = 19\r\n" +
           block("Is my modem broken?") +
           messageSeparator(2, kSampleSubject) +
           "\r\n"
           "Forum Thread Message Header info:\r\n"
           "This Message ID    = 00000065 = 101\r\n"
           "Parent ID          = 00000064 = 100\r\n"
           "Next Sibling ID    = 00000000 = 0\r\n"
           "First Child ID     = 00000066 = 102\r\n"
           "Number of Replies  = 1\r\n"
           "Creation Date      = 03-Mar-1995 , 11:20:30\r\n"
           "Receipt  Date      = 03-Mar-1995 , 12:00:00\r\n"
           "Author Name        = Bob Brown\r\n"
           "Author Address     = 70000,2\r\n"
           "Recipient Name     = Alice Adams\r\n"
           "Recipient Address  = 70000,1\r\n"
           "Flags              = 41\r\n"
           "Message Size       = 18\r\n" +
           block("Try another cable.") +
           messageSeparator(3, kSampleSubject) +
           "\r\n"
           "Forum Thread Message Header info:\r\n"
           "This Message ID    = 00000066 = 102\r\n"
           "Parent ID          = 00000065 = 101\r\n"
           "Next Sibling ID    = 00000000 = 0\r\n"
           "First Child ID     = 00000000 = 0\r\n"
           "Number of Replies  = 0\r\n"
           "Creation Date      = 04-Mar-1995 , 18:30:05\r\n"
           "Receipt  Date      = 04-Mar-1995 , 19:00:00\r\n"
           "Author Name        = Carol Clark\r\n"
           "Author Address     = 70000,3\r\n"
           "Recipient Name     = Bob Brown\r\n"
           "Recipient Address  = 70000,2\r\n"
           "Flags              = 00\r\n"
           "Message Size       = 10\r\n" +
           block("It worked.");
}

// Without a header level the message separators disappear along with the headers. Just the rule
// line of each text block keeps the messages apart.
std::string sampleNoHeader() {
    return "File       : '{path}'\r\n"
           "Type       : Forum thread file\r\n" +
           sampleTexts();
}

// Each message gives one row, and the forum, section and subject of the thread are repeated in it.
// The parent column holds 0 for the first message instead of being empty.
std::string sampleDatabase() {
    return std::string(kDatabaseHeader) +
           "\"{path}\",\"Forum thread\",\"Modem Forum\",\"Hardware\",\"100\",\"0\",\"Modem trouble\",\"All\",\"\","
           "\"Alice Adams\",\"70000,1\",\"03/02/95\",\"09:15:00\",\"Is my modem broken?\"\r\n"
           "\"{path}\",\"Forum thread\",\"Modem Forum\",\"Hardware\",\"101\",\"100\",\"Modem trouble\","
           "\"Alice Adams\",\"70000,1\",\"Bob Brown\",\"70000,2\",\"03/03/95\",\"11:20:30\",\"Try another cable.\"\r\n"
           "\"{path}\",\"Forum thread\",\"Modem Forum\",\"Hardware\",\"102\",\"101\",\"Modem trouble\","
           "\"Bob Brown\",\"70000,2\",\"Carol Clark\",\"70000,3\",\"03/04/95\",\"18:30:05\",\"It worked.\"\r\n";
}

// "Number of Replies" follows the text only when the count is not 0, so the third record goes
// without it. The "#100-" before the subject likewise depends on a parent other than 0.
std::string sampleTapcis() {
    return "#: 100 S4/Hardware\r\n"
           "    02-Mar-95  09:15:00\r\n"
           "Sb: Modem trouble\r\n"
           "Fm: Alice Adams 70000,1\r\n"
           "To: All \r\n"
           "\r\n"
           "Is my modem broken?\r\n"
           "\r\n"
           "Number of Replies: 2\r\n"
           "\r\n"
           "#: 101 S4/Hardware\r\n"
           "    03-Mar-95  11:20:30\r\n"
           "Sb: #100-Modem trouble\r\n"
           "Fm: Bob Brown 70000,2\r\n"
           "To: Alice Adams 70000,1\r\n"
           "\r\n"
           "Try another cable.\r\n"
           "\r\n"
           "Number of Replies: 1\r\n"
           "\r\n"
           "#: 102 S4/Hardware\r\n"
           "    04-Mar-95  18:30:05\r\n"
           "Sb: #101-Modem trouble\r\n"
           "Fm: Carol Clark 70000,3\r\n"
           "To: Bob Brown 70000,2\r\n"
           "\r\n"
           "It worked.\r\n"
           "\r\n";
}

// Reproducible random numbers for the table and damage rounds.
struct Random {
    explicit Random(uint32_t seed) : engine(seed) {}
    // The standard fixes the number sequence of mt19937 but not the results of its distributions,
    // so a plain remainder gives the same test data with every library. n must not be 0.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(engine() % n); }
    std::mt19937 engine;
};

// Test names of the parameter tables.
struct CaseName {
    // As a template this one functor names the cases of each parameter table whose struct has a
    // name member. GoogleTest accepts only letters, digits and underscores there, and the names
    // within a table must differ.
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &param) const {
        return param.param.name;
    }
};

// ---- Formats and header levels ----------------------------------------------------------------

enum class Frame { Line, Formfeed, None };  // Formfeed: the file twice

struct FormatCase {
    const char *name;
    uint16_t flags;
    Frame frame;  // how the expected core is framed
    // A function lets named builders and lambdas with an argument share one table. Its text may
    // contain {path}, which the test replaces later.
    std::function<std::string()> expected;
};

std::string expectFramed(const FormatCase &c, const std::string &path) {
    // The path is filled in before framing, so in the formfeed case both copies of the core name
    // the same file.
    std::string core = replace(c.expected(), "{path}", path);
    // OEM is not a flag of its own but the absence of AnsiCharset. It decides the character of the
    // outer frame, while the expected core must already have been built for the same character
    // set.
    const bool oem = (c.flags & AnsiCharset) == 0;
    switch (c.frame) {
    case Frame::Line: return framed(core, oem);
    // A single formfeed stands between the two files and none after the last. Converting one file
    // alone would therefore not show it at all.
    case Frame::Formfeed: return core + "\f" + core;
    case Frame::None: break;
    }
    return core;
}

class ThreadFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ThreadFormatTest, WritesTheWholeThreadInTheFormatAndHeaderLevel) {
    const FormatCase &c = GetParam();
    Converter cv;
    ASSERT_EQ(cv.initCode(), 0);
    const std::string path = cv.put("sample.thd", sampleThread());
    // Twice in the formfeed format, so that the formfeed between them shows.
    const Conversion run = cv.convert(c.frame == Frame::Formfeed ? std::vector<std::string>{path, path}
                                                                : std::vector<std::string>{path},
                                      c.flags);
    ASSERT_EQ(run.runCode, 0);
    for (const Reported &report : run.reports) EXPECT_EQ(report.code, 0);
    EXPECT_EQ(run.output, expectFramed(c, path));
}

constexpr uint16_t kAnsiText = AnsiCharset | MessageText;

// Pairs of flags here pin down precedence: maximum beats minimum, the map replaces the message
// texts, and the database and TAPCIS formats ignore header levels. With TAPCIS and database
// together the records are TAPCIS, but the database header line still comes first.
INSTANTIATE_TEST_SUITE_P(
    Formats, ThreadFormatTest,
    ::testing::Values(
        FormatCase{"LineNoHeaderTextsFollowWithOnlyRuleLines", kAnsiText, Frame::Line, sampleNoHeader},
        FormatCase{"LineMinimumHeaderDropsFileTypeIdsAndDates", kAnsiText | MinimumHeader, Frame::Line,
                   sampleMinimum},
        FormatCase{"LineStandardHeaderCreatedIsReceiptDateLastUpdateIsCreationDate", kAnsiText | Header,
                   Frame::Line, [] { return sampleStandard(); }},
        FormatCase{"LineMaximumHeaderDumpsEveryRecord", kAnsiText | MaximumHeader, Frame::Line, sampleMaximum},
        FormatCase{"LineMaximumWinsOverMinimum", kAnsiText | MaximumHeader | MinimumHeader, Frame::Line,
                   sampleMaximum},
        FormatCase{"LineStandardHeaderOemUsesBoxCharacters", MessageText | Header, Frame::Line,
                   [] { return sampleStandard(true); }},
        FormatCase{"FormfeedNoHeader", kAnsiText | FormfeedSeparated, Frame::Formfeed, sampleNoHeader},
        FormatCase{"FormfeedMinimumHeader", kAnsiText | FormfeedSeparated | MinimumHeader, Frame::Formfeed,
                   sampleMinimum},
        FormatCase{"FormfeedStandardHeader", kAnsiText | FormfeedSeparated | Header, Frame::Formfeed,
                   [] { return sampleStandard(); }},
        FormatCase{"FormfeedMaximumHeader", kAnsiText | FormfeedSeparated | MaximumHeader, Frame::Formfeed,
                   sampleMaximum},
        FormatCase{"DatabaseNoHeader", kAnsiText | DatabaseExport, Frame::None, sampleDatabase},
        FormatCase{"DatabaseMinimumHeaderChangesNothing", kAnsiText | DatabaseExport | MinimumHeader, Frame::None,
                   sampleDatabase},
        FormatCase{"DatabaseStandardHeaderChangesNothing", kAnsiText | DatabaseExport | Header, Frame::None,
                   sampleDatabase},
        FormatCase{"DatabaseMaximumHeaderChangesNothing", kAnsiText | DatabaseExport | MaximumHeader, Frame::None,
                   sampleDatabase},
        FormatCase{"DatabaseIgnoresTheMessageMap", kAnsiText | DatabaseExport | MessageMap, Frame::None,
                   sampleDatabase},
        FormatCase{"TapcisNoHeader", kAnsiText | TapcisFormat, Frame::None, sampleTapcis},
        FormatCase{"TapcisMinimumHeaderChangesNothing", kAnsiText | TapcisFormat | MinimumHeader, Frame::None,
                   sampleTapcis},
        FormatCase{"TapcisStandardHeaderChangesNothing", kAnsiText | TapcisFormat | Header, Frame::None,
                   sampleTapcis},
        FormatCase{"TapcisMaximumHeaderChangesNothing", kAnsiText | TapcisFormat | MaximumHeader, Frame::None,
                   sampleTapcis},
        FormatCase{"TapcisWinsOverDatabase", kAnsiText | TapcisFormat | DatabaseExport, Frame::None,
                   [] { return std::string(kDatabaseHeader) + sampleTapcis(); }},
        FormatCase{"MapWithMessageTextWritesOnlyTheMap", kAnsiText | Header | MessageMap, Frame::Line,
                   [] {
                       // The count is followed by one line per author, each level indented by one
                       // more column. Neither message headers nor texts appear, even though
                       // MessageText is set.
                       return sampleStandardThreadHeader() +
                              "\r\n3 messages in map\r\n\r\n"
                              "Alice Adams\r\n"
                              "+Bob Brown\r\n"
                              " +Carol Clark\r\n";
                   }},
        FormatCase{"HeaderWithoutTextWritesOnlyHeaders", AnsiCharset | Header | NoSeparators, Frame::None,
                   [] {
                       // NoSeparators removes only the frame around the file. The separators
                       // between messages belong to the headers and stay, and without MessageText
                       // no rule lines are written.
                       return sampleStandardThreadHeader() + messageSeparator(1, kSampleSubject) +
                              "\r\n"
                              "To         : All                         \r\n"
                              "From       : Alice Adams                 70000,1\r\n"
                              "Created    : 02-Mar-1995 , 09:15:00      2 replies\r\n"
                              "Message ID : 100\r\n" +
                              messageSeparator(2, kSampleSubject) +
                              "\r\n"
                              "To         : Alice Adams                 70000,1\r\n"
                              "From       : Bob Brown                   70000,2\r\n"
                              "Created    : 03-Mar-1995 , 11:20:30      1 reply\r\n"
                              "Message ID : 101\r\n" +
                              messageSeparator(3, kSampleSubject) +
                              "\r\n"
                              "To         : Bob Brown                   70000,2\r\n"
                              "From       : Carol Clark                 70000,3\r\n"
                              "Created    : 04-Mar-1995 , 18:30:05      \r\n"
                              "Message ID : 102\r\n";
                   }}),
    CaseName());

TEST(ThreadDatabase, TextQuotesAreDoubledOnceInTheRow) {
    w::ForumThreadFile f;
    // Subject and text both contain quotes, so the doubling is checked in two columns. Doubling a
    // field twice would give four quotes in place of two.
    f.thread.subject = "A \"big\" one";
    f.messages = {message(5, 0, "A", "He said \"go\".")};
    Converter cv;
    const std::string path = cv.put("quotes.thd", f);
    // MessageText is not among the flags, yet the row must contain the text: the database format
    // writes it regardless.
    const Conversion run = cv.convert(path, AnsiCharset | DatabaseExport);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, std::string(kDatabaseHeader) + "\"" + path +
                              "\",\"Forum thread\",\"\",\"\",\"5\",\"0\",\"A \"\"big\"\" one\",\"All\",\"\",\"A\","
                              "\"70000,5\",\"01/01/95\",\"12:00:00\",\"He said \"\"go\"\".\"\r\n");
}

TEST(ThreadTapcis, OemConvertsTheHeaderAndTextOfEveryMessage) {
    w::ForumThreadFile f;
    // The names and texts use Windows characters whose OEM codes differ: F6 becomes 94, FC becomes
    // 81, DF becomes E1 and E4 becomes 84. Two messages are needed to show that the conversion
    // reaches beyond the first.
    f.messages = {message(1, 0, "J\xF6rg", "Gr\xFC\xDF"), message(2, 1, "A", "\xE4")};
    Converter cv;
    const std::string path = cv.put("oem.thd", f);
    const Conversion run = cv.convert(path, TapcisFormat);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output,
              "#: 1 S1/\r\n    01-Jan-95  12:00:00\r\nSb: \r\nFm: J\x94rg 70000,1\r\nTo: All \r\n\r\nGr\x81\xE1\r\n\r\n"
              "#: 2 S1/\r\n    01-Jan-95  12:00:00\r\nSb: #1-\r\nFm: A 70000,2\r\nTo: All \r\n\r\n\x84\r\n\r\n");
}

// ---- The message separator ---------------------------------------------------------------------

struct SeparatorCase {
    const char *name;
    // A PString can carry a NUL inside the subject, which one of the cases below needs.
    w::PString subject;
    uint16_t flags;
    int16_t margin, lineLength;
    std::string expected;  // the separator line without its leading line end
};

class ThreadSeparatorTest : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(ThreadSeparatorTest, SeparatorIsFilledUpToTheLineLength) {
    const SeparatorCase &c = GetParam();
    w::ForumThreadFile f;
    f.thread.subject = c.subject;
    f.messages = {message(1, 0, "A", "x")};
    Converter cv;
    const std::string path = cv.put("s.thd", f);
    const Conversion run = cv.convert(path, static_cast<uint16_t>(c.flags | MinimumHeader | NoSeparators),
                                      {c.margin, c.lineLength, 8});
    ASSERT_EQ(run.result(), 0);
    // With the minimum header the separator follows the three thread lines.
    const size_t at = run.output.find("\r\n", run.output.find("Subject    : ")) + 2;
    // The position found lies behind the line end of the "Subject" line. The next two characters
    // must be the line end that belongs to the separator, so the separator proper starts at +2.
    ASSERT_EQ(run.output.substr(at, 2), "\r\n");
    // Comparing two characters more than the expected line includes its line end, so surplus fill
    // characters are noticed as well as missing ones.
    EXPECT_EQ(run.output.substr(at + 2, c.expected.size() + 2), c.expected + "\r\n");
}

std::string ansiSeparator(const std::string &subjectShown, size_t fill) {
    // The fill is passed as a number and not calculated, so that the table states each result on
    // its own instead of repeating the formula of messageSeparator().
    return "==== Message   1 ==== " + subjectShown + " " + std::string(fill, '=');
}

// The fill is L - 1 - 23 minus the full subject length, and not below 0. A subject of 50 is shown
// cut to 40 but leaves 79 - 73 = 6; 56 leaves exactly 0. The margin does not reduce the fill: L =
// 65 and "Hi" give 64 - 25 = 39 behind three blanks. A NUL ends the subject, so "ab" counts 2 and
// leaves 54.
INSTANTIATE_TEST_SUITE_P(
    Subjects, ThreadSeparatorTest,
    ::testing::Values(
        SeparatorCase{"EmptySubjectFillsTo79Columns", "", AnsiCharset, 0, 80, ansiSeparator("", 56)},
        SeparatorCase{"FortyCharactersFillTo79Columns", std::string(40, 's'), AnsiCharset, 0, 80,
                      ansiSeparator(std::string(40, 's'), 16)},
        SeparatorCase{"LongSubjectIsCutAt40ButCountsWhole", std::string(50, 's'), AnsiCharset, 0, 80,
                      ansiSeparator(std::string(40, 's'), 6)},
        SeparatorCase{"SubjectReachingColumn78LeavesNoFill", std::string(56, 's'), AnsiCharset, 0, 80,
                      ansiSeparator(std::string(40, 's'), 0)},
        SeparatorCase{"SubjectPastTheLineWritesNoFill", std::string(70, 's'), AnsiCharset, 0, 80,
                      ansiSeparator(std::string(40, 's'), 0)},
        SeparatorCase{"NulInsideSubjectEndsItForTheFill", w::PString(std::string("ab\0cdef", 7)), AnsiCharset, 0,
                      80, ansiSeparator("ab", 54)},
        SeparatorCase{"MarginComesFirstAndLineLengthDecidesTheFill", "Hi", AnsiCharset | LineWrap, 3, 65,
                      "   " + ansiSeparator("Hi", 39)},
        SeparatorCase{"OemUsesDoubleLines", "Hi", 0, 0, 80,
                      "\xCD\xCD\xCD\xCD Message   1 \xCD\xCD\xCD\xCD Hi " + std::string(54, '\xCD')}),
    CaseName());

// ---- Duplicates ---------------------------------------------------------------------------------

// The file and type lines of a thread written with NoSeparators.
std::string leadIn(const std::string &path) {
    return "File       : '" + path + "'\r\nType       : Forum thread file\r\n";
}

constexpr uint16_t kTextsOnly = AnsiCharset | MessageText | NoSeparators;

TEST(ThreadDuplicates, SecondCopyAfterAReplyIsSkippedAndTheFirstConverted) {
    w::ForumThreadFile f;
    // Message 8 names 7 as its parent and stands before the second copy of 7. That earlier reply
    // is what makes the analysis keep the first copy and skip the second.
    f.messages = {message(7, 0, "A", "seven first"), message(8, 7, "B", "reply to seven"),
                  message(7, 0, "A", "seven again")};
    Converter cv;
    const std::string path = cv.put("dup.thd", f);
    const Conversion run = cv.convert(path, kTextsOnly);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, leadIn(path) + block("seven first") + block("reply to seven"));
}

TEST(ThreadDuplicates, WithoutAReplyBeforeTheSecondCopyOnlyTheLastIsConverted) {
    w::ForumThreadFile f;
    // The reply to 7 now comes after both copies. When the second copy is examined, no earlier
    // record answers it, so the first copy is the one to go, and the output starts with "other".
    f.messages = {message(7, 0, "A", "seven first"), message(9, 0, "B", "other"),
                  message(7, 0, "A", "seven again"), message(8, 7, "C", "reply after both")};
    Converter cv;
    const std::string path = cv.put("dup.thd", f);
    const Conversion run = cv.convert(path, kTextsOnly);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, leadIn(path) + block("other") + block("seven again") + block("reply after both"));
}

TEST(ThreadDuplicates, SkippedCopiesDoNotCountInTheMessageNumbers) {
    w::ForumThreadFile f;
    f.thread.subject = "S";
    f.messages = {message(7, 0, "A", "one"), message(7, 0, "A", "two")};
    Converter cv;
    const std::string path = cv.put("dup.thd", f);
    const Conversion run = cv.convert(path, AnsiCharset | MinimumHeader | NoSeparators);
    ASSERT_EQ(run.result(), 0);
    // The first copy is skipped, and the remaining message must be number 1, not 2. The number
    // therefore counts converted messages, not records read.
    EXPECT_EQ(run.output, "Forum      : \r\nSection    : \r\nSubject    : S\r\n" + messageSeparator(1, "S") +
                              "\r\n"
                              "To         : All                         \r\n"
                              "From       : A                           70000,7\r\n"
                              "Created    : 01-Jan-1995 , 12:00:00      \r\n");
}

// The analysis exactly as stated: from the last entry to the first, compare
// with the earlier entries that have an ID (not 0) and are not skipped.  A
// record without an ID is never a copy, and is converted.
std::vector<bool> literalKept(const std::vector<std::pair<uint32_t, uint32_t>> &table) {
    std::vector<bool> skipped(table.size(), false);
    // The lambda reads the skip marks as they are at the moment of the call. An entry skipped
    // while a later one was examined thus drops out of all following comparisons, which is why the
    // direction of the loop matters.
    const auto counted = [&](size_t k) { return table[k].first != 0 && !skipped[k]; };
    for (size_t e = table.size(); e-- > 0;) {
        if (!counted(e)) continue;
        bool sameId = false, answered = false;
        for (size_t k = 0; k < e; ++k) {
            if (!counted(k)) continue;
            if (table[k].first == table[e].first) sameId = true;
            // An answer is any earlier counted entry whose parent is this ID. It need not stand
            // between the two copies; being before the later one is enough.
            if (table[k].second == table[e].first) answered = true;
        }
        // Both conditions together drop the later copy. In the other branch the earlier copies are
        // dropped, which does nothing when there are none. For (7,0), (8,7), (7,0) the last entry
        // goes; for (7,0), (9,0), (7,0) the first one goes.
        if (sameId && answered) {
            skipped[e] = true;
        } else {
            for (size_t k = 0; k < e; ++k)
                if (counted(k) && table[k].first == table[e].first) skipped[k] = true;
        }
    }
    std::vector<bool> kept;
    for (size_t i = 0; i < table.size(); ++i) kept.push_back(!skipped[i]);
    return kept;
}

// A record whose message ID is 0 (a damaged header) has nothing to be a
// copy by: it is converted where it stands, not dropped.
TEST(ThreadDuplicates, RecordsWithoutAnIdAreConverted) {
    w::ForumThreadFile f;
    // The third record names 7 as its parent but has no ID, so it does not count as an answer. The
    // second copy of 7 therefore wins over the first, and "seven" is missing from the expected
    // output.
    f.messages = {message(0, 0, "A", "no id"), message(7, 0, "B", "seven"), message(0, 7, "C", "no id, a reply"),
                  message(7, 0, "B", "seven again"), message(0, 0, "D", "no id at the end")};
    Converter cv;
    const std::string path = cv.put("noid.thd", f);
    const Conversion run = cv.convert(path, kTextsOnly);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, leadIn(path) + block("no id") + block("no id, a reply") + block("seven again") +
                              block("no id at the end"));
}

TEST(ThreadDuplicates, RandomTablesKeepExactlyTheCopiesOfTheLiteralAnalysis) {
    Random rng(20240611);
    Converter cv;
    for (int round = 0; round < 300; ++round) {
        // The first 250 rounds stay small, up to 40 records, and the last 50 go up to 1500, so
        // long tables are covered without making each round slow.
        const size_t count = 1 + rng.below(round < 250 ? 40 : 1500);
        // Few IDs for many records force copies. In a third of the rounds there are at most four
        // IDs besides 0, which gives many copies of the same message.
        const uint32_t ids = 1 + rng.below(round % 3 == 0 ? 4 : 25);
        w::ForumThreadFile f;
        std::vector<std::pair<uint32_t, uint32_t>> table;
        for (size_t i = 0; i < count; ++i) {
            // ID 0 now and then: such a record never counts as a copy.
            const uint32_t id = rng.below(ids + 1);
            const uint32_t parent = rng.below(ids + 1);
            // Each text carries its position in the file, so the output tells which copy was
            // converted and not merely that one of them was.
            f.messages.push_back(message(id, parent, "A", "r" + std::to_string(i)));
            table.emplace_back(id, parent);
        }
        const std::string path = cv.put("random.thd", f);
        std::string expected = leadIn(path);
        const std::vector<bool> kept = literalKept(table);
        for (size_t i = 0; i < count; ++i)
            if (kept[i]) expected += block("r" + std::to_string(i));
        const Conversion run = cv.convert(path, kTextsOnly);
        ASSERT_EQ(run.result(), 0) << "round " << round;
        ASSERT_EQ(run.output, expected) << "round " << round;
    }
}

// ---- Message map -------------------------------------------------------------------------------

constexpr uint16_t kMapOnly = MessageMap | NoSeparators;

// A with replies B and C, B with reply D, and an orphan O whose parent is not
// in the file; B comes twice.
w::ForumThreadFile mapThread() {
    w::ForumThreadFile f;
    // The second record with ID 2 must not add a line or raise the count, so the six records give
    // five messages. Parent 77 does not exist, which puts O at the top level.
    f.messages = {message(1, 0, "A", "a"), message(2, 1, "B", "b"), message(3, 1, "C", "c"),
                  message(2, 1, "B", "b again"), message(4, 2, "D", "d"), message(9, 77, "O", "o")};
    return f;
}

struct MapCase {
    const char *name;
    uint16_t flags;
    int16_t margin;
    std::string expectedMap;
};

class ThreadMapOutputTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(ThreadMapOutputTest, DrawsTheTreeWithTheCharacterSetsGraphics) {
    const MapCase &c = GetParam();
    Converter cv;
    const std::string path = cv.put("map.thd", mapThread());
    const Conversion run = cv.convert(path, c.flags, {c.margin, 80, 8});
    ASSERT_EQ(run.result(), 0);
    const std::string m(static_cast<size_t>(c.margin), ' ');
    // The expected map of each case already contains its margin, so only the two lines before it
    // get the margin here.
    EXPECT_EQ(run.output, m + "File       : '" + path + "'\r\n" + m + "Type       : Forum thread file\r\n" + c.expectedMap);
}

// B has the sibling C below it, so it gets a tee in OEM, and the column left of D keeps a bar; D
// and C are last and get corners. "\xC3" and "B" are separate literals because B is a hex digit
// and would be taken into the escape. The margin case shows that empty lines get no margin.
INSTANTIATE_TEST_SUITE_P(
    Graphics, ThreadMapOutputTest,
    ::testing::Values(
        MapCase{"AnsiPlusAndBarOrphanAtTop", kMapOnly | AnsiCharset, 0,
                "\r\n5 messages in map\r\n\r\nA\r\n+B\r\n|+D\r\n+C\r\nO\r\n"},
        MapCase{"OemTeeForASiblingCornerForTheLast", kMapOnly, 0,
                "\r\n5 messages in map\r\n\r\nA\r\n\xC3" "B\r\n\xB3\xC0" "D\r\n\xC0" "C\r\nO\r\n"},
        MapCase{"MarginBeforeEveryLine", kMapOnly | AnsiCharset | LineWrap, 2,
                "\r\n  5 messages in map\r\n\r\n  A\r\n  +B\r\n  |+D\r\n  +C\r\n  O\r\n"}),
    CaseName());

TEST(ThreadMap, OemMapConvertsAuthorNamesAndCutsThemAt26) {
    w::ForumThreadFile f;
    // The second name has 30 characters and must be cut to 26. The first must shrink by nothing
    // and only change its character set, from F6 to 94.
    f.messages = {message(1, 0, "J\xF6rg", "a"), message(2, 1, std::string(30, 'n'), "b")};
    Converter cv;
    const std::string path = cv.put("names.thd", f);
    const Conversion run = cv.convert(path, kMapOnly);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, leadIn(path) + "\r\n2 messages in map\r\n\r\nJ\x94rg\r\n\xC0" + std::string(26, 'n') + "\r\n");
}

TEST(ThreadMap, ChainOf70LevelsShowsItsFirst65) {
    Converter cv;
    const std::string path = cv.put("deep.thd", w::replyChainThread(70));
    const Conversion run = cv.convert(path, kMapOnly | AnsiCharset);
    ASSERT_EQ(run.result(), 0);
    std::string expected = leadIn(path) + "\r\n70 messages in map\r\n\r\nAuthor 1\r\n";
    // Level 2 has no blank before its plus sign and level 65 has 63. A chain has no siblings, so
    // the columns hold blanks and no bars. The count line still says 70, as it covers messages
    // that are not drawn.
    for (size_t level = 2; level <= 65; ++level)
        expected += std::string(level - 2, ' ') + "+Author " + std::to_string(level) + "\r\n";
    EXPECT_EQ(run.output, expected);
}

TEST(ThreadMap, LaterCopySuppliesTheParentTheFirstLacked) {
    w::ForumThreadFile f;
    // The first record with ID 2 has parent 0, so the second may supply parent 1. The third comes
    // with parent 3 too late: a parent other than 0 is kept, and B stays below A.
    f.messages = {message(1, 0, "A", "a"), message(2, 0, "B", "b"), message(2, 1, "B", "b"),
                  message(2, 3, "B", "b")};
    Converter cv;
    const std::string path = cv.put("parent.thd", f);
    const Conversion run = cv.convert(path, kMapOnly | AnsiCharset);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, leadIn(path) + "\r\n2 messages in map\r\n\r\nA\r\n+B\r\n");
}

// The map exactly as stated, step by step with linear searches.
struct RefEntry {
    std::string text;
    // The links are message IDs and not positions, and 0 stands for none. A message whose ID is 0
    // can thus be in the table but cannot be reached through child or next.
    uint32_t id = 0, parent = 0, next = 0, child = 0;
};

class LiteralMap {
public:
    LiteralMap(const w::ForumThreadFile &f, size_t capacity, bool ansi) : ansi_(ansi) {
        for (const w::ForumThreadMessage &m : f.messages) {
            // The capacity is tested before the search for the ID, so a full table ends the
            // reading even for a copy that would need no new entry.
            // FullMapTableReadsNoFurtherCopies checks the same order.
            if (table_.size() >= capacity) break;
            // The pointer is looked up afresh for each message and not kept, because push_back may
            // move the entries of the vector.
            RefEntry *entry = find(m.header.messageId);
            if (!entry)
                table_.push_back({m.header.authorName.text.substr(0, 26), m.header.messageId, m.header.parentId});
            else if (entry->parent == 0)
                entry->parent = m.header.parentId;
        }
        for (size_t j = 0; j < table_.size(); ++j) {
            RefEntry &e = table_[j];
            // A parent missing from the table makes the entry top-level. Entries further down
            // still have their old parent at this point, so splitting this pass into separate
            // loops could change which child an entry with ID 0 finds.
            if (e.parent != 0 && !find(e.parent)) e.parent = 0;
            e.child = 0;
            // The child is the first entry in table order that names this ID as its parent,
            // whatever the header said. For an entry with ID 0 this matches top-level entries:
            // after message 5 with parent 0, it gets 5 as its child, and 5 is drawn twice.
            for (const RefEntry &k : table_)
                if (k.parent == e.id) {
                    e.child = k.id;
                    break;
                }
            e.next = 0;
            // Top-level entries get no sibling link, because text() walks them itself; a link here
            // would draw them repeatedly. The others link to the next later entry with the same
            // parent, so a chain of siblings runs forward through the table and ends.
            if (e.parent != 0)
                for (size_t k = j + 1; k < table_.size(); ++k)
                    if (table_[k].parent == e.parent) {
                        e.next = table_[k].id;
                        break;
                    }
        }
    }

    std::string text() {
        // The number is the size of the table, not the number of lines drawn. Messages that are
        // their own parent or form a cycle have a parent in the table, so they are counted but not
        // reached from the top.
        out_ = "\r\n" + std::to_string(table_.size()) + " messages in map\r\n\r\n";
        for (RefEntry &e : table_)
            if (e.parent == 0) tree(&e, 1);
        return out_;
    }

private:
    RefEntry *find(uint32_t id) {
        for (RefEntry &e : table_)
            if (e.id == id) return &e;
        return nullptr;
    }
    // Siblings are handled by the loop and children by recursion, so d grows with the depth of the
    // tree and not with the number of replies.
    void tree(RefEntry *e, int d) {
        while (e) {
            // This records whether more siblings follow at this depth. The lines of all deeper
            // entries read it to decide between a bar and a blank in that column, so it has to be
            // set before the children are drawn.
            flags_[d] = e->next != 0;
            // Columns start at level 2, because top-level entries have no connector. An entry at
            // level 3 gets one bar or blank for level 2 and then its own sign.
            for (int k = 2; k <= d; ++k) {
                if (k == d)
                    out_ += ansi_ ? '+' : (e->next != 0 ? '\xC3' : '\xC0');
                else
                    out_ += flags_[k] ? (ansi_ ? '|' : '\xB3') : ' ';
            }
            out_ += e->text + "\r\n";
            // An entry at level 64 may still open level 65, the last one drawn. This limit also
            // keeps the index into flags_ at 65 or less, so it must change together with the size
            // of that array.
            if (e->child != 0 && d <= 64) {
                if (RefEntry *c = find(e->child)) tree(c, d + 1);
            }
            e = e->next != 0 ? find(e->next) : nullptr;
        }
    }

    bool ansi_;
    std::vector<RefEntry> table_;
    bool flags_[66] = {};
    std::string out_;
};

TEST(ThreadMap, RandomThreadsGiveExactlyTheLiteralTableOrderMap) {
    Random rng(424242);
    Converter cv;
    for (int round = 0; round < 300; ++round) {
        const size_t count = 1 + rng.below(60);
        // Few IDs make copies, orphans, self-parents, cycles and an ID of 0.
        const uint32_t ids = 1 + rng.below(30);
        w::ForumThreadFile f;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t id = rng.below(ids + 1);
            // A quarter of the records is forced to parent 0 to give the map enough starting
            // points. The others reach up to ids + 2, two more than the highest ID, which produces
            // parents that cannot be in the file.
            const uint32_t parent = rng.below(4) == 0 ? 0 : rng.below(ids + 3);
            f.messages.push_back(message(id, parent, "a" + std::to_string(i), "t"));
        }
        const bool ansi = round % 2 == 0;
        const std::string path = cv.put("random.thd", f);
        const Conversion run = cv.convert(path, static_cast<uint16_t>(kMapOnly | (ansi ? AnsiCharset : 0)));
        ASSERT_EQ(run.result(), 0) << "round " << round;
        // The capacity passed to the reference follows the rule of 43 bytes per entry that the
        // capacity tests below check at its edge. Author names are numbered by record, so a line
        // shows which copy supplied it.
        ASSERT_EQ(run.output, leadIn(path) + LiteralMap(f, kBufferSize / 43, ansi).text()) << "round " << round;
    }
}

// ---- Capacities ---------------------------------------------------------------------------------

struct CapacityCase {
    const char *name;
    // This limit goes in through LibraryOptions, and bufferSize is what the library must settle
    // on. The tests derive their table capacities from the latter.
    uint32_t maxBufferBytes;
    uint32_t bufferSize;
};

class ThreadCapacityTest : public ::testing::TestWithParam<CapacityCase> {};

// capacity + 1 records: the last one is a copy of the first that would make
// the first one skipped, had the table room for it.
TEST_P(ThreadCapacityTest, DuplicateTableReachesBufferSizeOver8Records) {
    const CapacityCase &c = GetParam();
    const size_t capacity = c.bufferSize / 8;
    Converter cv(LibraryOptions{c.maxBufferBytes});
    ASSERT_EQ(cv.initCode(), 0);
    // The check stops the test if the library chose another buffer size, since all record counts
    // below would then miss the edge they are meant to hit.
    ASSERT_EQ(cv.library().bufferSize(), c.bufferSize);
    w::ForumThreadFile f;
    for (size_t i = 0; i < capacity; ++i)
        f.messages.push_back(message(static_cast<uint32_t>(i + 1), 0, "A", "m" + std::to_string(i + 1)));
    f.messages.push_back(message(1, 0, "A", "beyond"));
    const std::string path = cv.put("big.thd", f);
    std::string expected = leadIn(path);
    // "m1" must be there and "beyond" must not. With one more place in the table the last record
    // would have been seen as a copy of message 1, without an earlier reply, and "m1" would have
    // been skipped.
    for (size_t i = 0; i < capacity; ++i) expected += block("m" + std::to_string(i + 1));
    const Conversion run = cv.convert(path, kTextsOnly);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, expected);
}

TEST_P(ThreadCapacityTest, MapTableReachesBufferSizeOver43Entries) {
    const CapacityCase &c = GetParam();
    // The division rounds down, so a rest of fewer than 43 bytes gives no entry. The file gets one
    // record more, which must be missing from the list as well as from the count.
    const size_t capacity = c.bufferSize / 43;
    Converter cv(LibraryOptions{c.maxBufferBytes});
    ASSERT_EQ(cv.library().bufferSize(), c.bufferSize);
    w::ForumThreadFile f;
    for (size_t i = 0; i < capacity + 1; ++i)
        f.messages.push_back(message(static_cast<uint32_t>(i + 1), 0, "a" + std::to_string(i + 1), "t"));
    const std::string path = cv.put("big.thd", f);
    std::string expected = leadIn(path) + "\r\n" + std::to_string(capacity) + " messages in map\r\n\r\n";
    for (size_t i = 0; i < capacity; ++i) expected += "a" + std::to_string(i + 1) + "\r\n";
    const Conversion run = cv.convert(path, kMapOnly | AnsiCharset);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, expected);
}

// A full map table ends the reading, even for a record that would only give
// a known message its parent.
TEST_P(ThreadCapacityTest, FullMapTableReadsNoFurtherCopies) {
    const CapacityCase &c = GetParam();
    const size_t capacity = c.bufferSize / 43;
    // With one place left the extra record is still read and gives a1 its parent. With no place
    // left it is not read, and a1 stays at the top.
    for (size_t distinct : {capacity - 1, capacity}) {
        Converter cv(LibraryOptions{c.maxBufferBytes});
        w::ForumThreadFile f;
        for (size_t i = 0; i < distinct; ++i)
            f.messages.push_back(message(static_cast<uint32_t>(i + 1), 0, "a" + std::to_string(i + 1), "t"));
        f.messages.push_back(message(1, 2, "a1", "t"));  // makes a1 a reply to a2
        const std::string path = cv.put("big.thd", f);
        const Conversion run = cv.convert(path, kMapOnly | AnsiCharset);
        ASSERT_EQ(run.result(), 0);
        const bool linked = distinct < capacity;
        // Once linked, a1 loses its place at the head of the list and appears below a2. The
        // comparison stops after three names, enough to tell the two cases apart.
        const std::string want = leadIn(path) + "\r\n" + std::to_string(distinct) + " messages in map\r\n\r\n" +
                                 (linked ? "a2\r\n+a1\r\na3\r\n" : "a1\r\na2\r\na3\r\n");
        EXPECT_EQ(run.output.substr(0, want.size()), want) << distinct;
    }
}

TEST_P(ThreadCapacityTest, TextNotBelowTheBufferSizeIsUnreadable) {
    const CapacityCase &c = GetParam();
    Converter cv(LibraryOptions{c.maxBufferBytes});
    // The two sizes lie on either side of the limit: one byte less than the buffer converts,
    // exactly the buffer size does not.
    for (uint32_t size : {c.bufferSize - 1, c.bufferSize}) {
        w::ForumThreadFile f;
        w::ForumThreadMessage big = message(1, 0, "A", std::string(size, 'x'));
        f.messages = {message(2, 0, "B", "before"), big, message(3, 0, "C", "after")};
        const std::string path = cv.put("size.thd", f);
        const Conversion run = cv.convert(path, kTextsOnly);
        if (size < c.bufferSize) {
            EXPECT_EQ(run.result(), 0);
            EXPECT_EQ(run.output, leadIn(path) + block("before") + block(std::string(size, 'x')) + block("after"));
        } else {
            EXPECT_EQ(run.result(), ResultTextUnreadable);
            // An unreadable text ends the whole thread: "before" has already been written and
            // stays, while "after" is not converted although it is intact in the file.
            EXPECT_EQ(run.output, leadIn(path) + block("before"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Buffers, ThreadCapacityTest,
                         ::testing::Values(CapacityCase{"Normal", kBufferSize, kBufferSize},
                                           CapacityCase{"Fallback", 60000, kFallbackSize}),
                         CaseName());

// ---- Damaged files ------------------------------------------------------------------------------

TEST(ThreadDamage, EmptyTextEndsTheThreadWith105AndKeepsTheEndSeparator) {
    w::ForumThreadFile f;
    // The empty text sits in the middle, with a good message on each side, so the test shows both
    // what was written earlier and that reading does not resume.
    f.messages = {message(1, 0, "A", "first"), message(2, 1, "B", ""), message(3, 1, "C", "third")};
    Converter cv;
    const std::string path = cv.put("empty.thd", f);
    const Conversion line = cv.convert(path, AnsiCharset | MessageText);
    EXPECT_EQ(line.result(), ResultTextUnreadable);
    EXPECT_EQ(line.output, framed(leadIn(path) + block("first")));
    const Conversion db = cv.convert(path, AnsiCharset | MessageText | DatabaseExport);
    EXPECT_EQ(db.result(), ResultTextUnreadable);
    // The failing message gets no row at all. This differs from a single forum message, where the
    // database format writes a row with a read error text.
    EXPECT_EQ(db.output, std::string(kDatabaseHeader) + "\"" + path +
                             "\",\"Forum thread\",\"\",\"\",\"1\",\"0\",\"\",\"All\",\"\",\"A\",\"70000,1\","
                             "\"01/01/95\",\"12:00:00\",\"first\"\r\n");
}

TEST(ThreadDamage, ThreadWithoutMessagesGives105AndWritesNothing) {
    w::ForumThreadFile f;
    Converter cv;
    const std::string path = cv.put("none.thd", f);
    // The casts give all three values one type, which the braced list needs. The database format
    // is left out because its header line is written even when nothing could be read, as the
    // truncation test shows.
    for (uint16_t flags : {uint16_t(Header | MessageText), uint16_t(MessageMap), uint16_t(TapcisFormat)}) {
        const Conversion run = cv.convert(path, flags);
        EXPECT_EQ(run.result(), ResultTextUnreadable) << flags;
        EXPECT_FALSE(run.outputExists) << flags;
    }
}

struct DamageMode {
    const char *name;
    uint16_t flags;
};

// The modes cover each way through the converter. "maximum" and "map" go without AnsiCharset, so
// their closing separators are checked with the OEM character.
const DamageMode kDamageModes[] = {
    {"line", AnsiCharset | Header | MessageText},
    {"maximum", MaximumHeader | MessageText},
    {"map", Header | MessageMap},
    {"database", MessageText | DatabaseExport},
    {"tapcis", MessageText | TapcisFormat},
};

// What a cut after `size` bytes must give: the probe and leading records
// fail first, then the messages count as far as their headers are whole.
int expectedCodeForPrefix(const w::Layout &layout, size_t messages, size_t size, bool map) {
    if (size < 10) return 102;
    // As long as one of the leading records is incomplete, the thread header counts as unreadable.
    // A cut exactly at the end of the thread record passes here and fails below for want of a
    // message.
    if (size < layout.end("thread")) return 104;
    size_t whole = 0;
    while (whole < messages && layout.offset("messages[" + std::to_string(whole) + "].text") <= size) ++whole;
    // A message counts once the cut lies at or behind the start of its text, because its header is
    // whole then. A cut inside a later header just ends the thread there and is no error.
    if (whole == 0) return 105;
    const size_t lastText = layout.offset("messages[" + std::to_string(whole - 1) + "].text");
    // The map does not need the texts, so it succeeds here. One byte further the other formats
    // succeed too, because a shortened text is converted as far as it goes.
    if (!map && size == lastText) return 105;  // the last text has no byte left
    return 0;
}

TEST(ThreadDamage, EveryTruncationGivesTheCodeOfWhereItCut) {
    const w::ForumThreadFile f = sampleThread();
    w::Layout layout;
    const w::Bytes bytes = w::encode(f, &layout);
    Converter cv;
    // The upper limit is included, so the last round converts the undamaged file and expects 0 in
    // all modes.
    for (size_t size = 0; size <= bytes.size(); ++size) {
        const std::string path = cv.putBytes("cut.thd", w::truncated(bytes, size));
        for (const DamageMode &mode : kDamageModes) {
            // The map flag has no effect in the database and TAPCIS formats, so those are judged
            // by the rules for message texts even if the flag is set.
            const bool map = (mode.flags & MessageMap) && !(mode.flags & (DatabaseExport | TapcisFormat));
            const int expected = expectedCodeForPrefix(layout, f.messages.size(), size, map);
            const Conversion run = cv.convert(path, mode.flags);
            ASSERT_EQ(run.result(), expected) << mode.name << " cut at " << size;
            // Output is due as soon as the first message header is whole, even if its text then
            // fails with 105. Before that point no output file may exist, except in the database
            // format.
            const bool wroteMessages = expected == 0 || size >= layout.offset("messages[0].text");
            if (mode.flags & DatabaseExport) {
                // The header line must be there for every cut, down to an empty file. No read
                // error text may appear either, because a failing thread message is left out
                // instead.
                EXPECT_TRUE(run.output.starts_with(kDatabaseHeader)) << size;
                EXPECT_EQ(run.output.find("<Read error"), std::string::npos) << size;
            } else if (!wroteMessages) {
                EXPECT_FALSE(run.outputExists) << mode.name << " cut at " << size;
            } else if (!(mode.flags & TapcisFormat)) {
                const std::string separator = repeat(fileRuleChar(!(mode.flags & AnsiCharset)), 79) + "\r\n";
                // A thread that breaks off after output has begun must still be closed with its
                // separator, so that the frame stays complete.
                EXPECT_TRUE(run.output.ends_with("\r\n" + separator)) << mode.name << " cut at " << size;
            }
        }
    }
}

TEST(ThreadDamage, RandomlyPatchedBytesNeverCrashAndGiveAThreadCode) {
    const w::Bytes bytes = w::encode(sampleThread());
    Random rng(77);
    Converter cv;
    for (int round = 0; round < 400; ++round) {
        w::Bytes damaged = bytes;
        // One to six bytes are changed, and the same position or the same value may come up again,
        // so a round can also leave the file as it was. Success is therefore a valid result below.
        const int patches = 1 + static_cast<int>(rng.below(6));
        for (int p = 0; p < patches; ++p) {
            // Keep the mark and kind so that the thread converter gets the file.
            const size_t at = 10 + rng.below(static_cast<uint32_t>(damaged.size() - 10));
            w::patchByte(damaged, at, static_cast<uint8_t>(rng.below(256)));
        }
        const std::string path = cv.putBytes("patched.thd", damaged);
        for (const DamageMode &mode : kDamageModes) {
            const int code = cv.convert(path, mode.flags).result();
            // The values are random, so no exact code can be predicted. Allowed are success, an
            // unreadable header and an unreadable text; a code from the probe would mean that the
            // file did not reach the thread converter.
            EXPECT_TRUE(code == ResultConverted || code == ResultHeaderUnreadable || code == ResultTextUnreadable) << mode.name << " round " << round << " " << code;
        }
    }
}

}  // namespace
}  // namespace kavrin::test
