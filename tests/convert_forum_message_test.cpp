// The forum message converter end to end: every format at every header
// level, the forum name fallback and the message text limits.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "convert_test_support.h"

namespace w = kavrin::writer;
using namespace kavrin::test;

namespace {

constexpr uint16_t kAnsiText = AnsiCharset | MessageText;

// Reflowed: the soft break is joined, the break before an indented line stays.
const char kPrinterText[] = "My printer\r\nprints nothing.\r\n  Ann\r\n";
// Only the break after "printer" becomes a space inside the text. The final line end is joined as
// well, so the result closes with "Ann" and one space, and the database and TAPCIS expectations
// below carry that trailing space too.
const char kPrinterTextOut[] = "My printer prints nothing.\r\n  Ann ";

// The common and message headers disagree in subject and dates, so a field
// taken from the wrong record shows.
w::ForumMessageFile printerMessage() {
    w::ForumMessageFile f;
    // This time, 14:03:09, is the one the minimum and standard headers, the database row and the
    // TAPCIS record must show. The 14:00:00 of the message record may appear only in the maximum
    // dump.
    f.common.created = w::cimDate(1995, 3, 5, 14, 3, 9);
    f.common.received = w::cimDate(1995, 3, 6, 8, 0, 0);
    f.common.presentationSize = 20;
    // Without the question mark this subject can be told from the one in the message record.
    // TAPCIS output must take this one; the minimum header and the database row must take "Printer
    // trouble?".
    f.common.subject = "Printer trouble";
    f.common.creatorName = "Ann Author";
    f.common.creatorAddress = "70000,1";
    f.common.serviceName = "HOBBY";
    f.commonMessage.created = w::cimDate(1995, 3, 5, 14, 0, 0);
    f.commonMessage.received = w::cimDate(1995, 3, 5, 15, 0, 0);
    f.commonMessage.subject = "Printer trouble?";
    f.commonMessage.authorName = "Ann Author";
    f.commonMessage.authorAddress = "70000,1";
    f.commonMessage.recipientName = "Bob Brown";
    f.commonMessage.recipientAddress = "70000,2";
    // Small values make the zero padding of the dump visible: the options must come out as eight
    // hex digits, 00000100, and the flags below as four, 0003.
    f.commonMessage.options = 0x100;
    f.commonMessage.flags = 0x0003;
    f.forumMessage.messageId = 1234;
    f.forumMessage.parentId = 1200;
    f.forumMessage.nextSiblingId = 1240;
    f.forumMessage.firstChildId = 1250;
    f.forumMessage.replies = 2;
    f.forumMessage.sectionId = 4;
    f.forumMessage.sectionName = "Printers";
    f.forumMessage.serviceName = "HOBBY";
    f.forumMessage.flags = 0x21;
    f.forumMessage.threadId = 1100;
    f.forumMessage.forumName = w::PString("Hobby Forum");
    f.text = kPrinterText;
    return f;
}

// The path enters only fileLines and databaseRows, so a test that needs just minimumHeader may
// pass an empty one. The values are written out by hand, not formatted from printerMessage(), so a
// change there has to be repeated here.
ExpectedParts printerParts(const std::string &path) {
    ExpectedParts p;
    p.fileLines = "File       : '" + path + "'\r\nType       : Forum message file\r\n";
    p.minimumHeader =
        "Forum      : Hobby Forum\r\n"
        "Section    : Printers\r\n"
        "Subject    : Printer trouble?\r\n"
        "\r\n"
        "To         : Bob Brown                   70000,2\r\n"
        "From       : Ann Author                  70000,1\r\n"
        "Created    : 05-Mar-1995 , 14:03:09\r\n";
    p.standardHeader = p.minimumHeader + "Message ID : 1234\r\n";
    // IDs are dumped as eight hex digits and again in decimal, for example 000004D2 = 1234.
    // printerMessage() sets no message size; the expected 36 is the length of kPrinterText with
    // its line ends, 12 + 17 + 7 bytes.
    p.maximumHeader =
        "Common Header info:\r\n"
        "File Header        = VIS000\r\n"
        "Creation Date      = 05-Mar-1995 , 14:03:09\r\n"
        "Receipt  Date      = 06-Mar-1995 , 08:00:00\r\n"
        "Presentation Size  = 20\r\n"
        "'Not read'Bit      = 0\r\n"
        "Subject            = Printer trouble\r\n"
        "Creator Name       = Ann Author\r\n"
        "Creator Address    = 70000,1\r\n"
        "Service Name       = HOBBY\r\n"
        "\r\n"
        "Common Message Header info:\r\n"
        "Creation Date      = 05-Mar-1995 , 14:00:00\r\n"
        "Receipt  Date      = 05-Mar-1995 , 15:00:00\r\n"
        "Subject            = Printer trouble?\r\n"
        "Author Name        = Ann Author\r\n"
        "Author Address     = 70000,1\r\n"
        "Recipient Name     = Bob Brown\r\n"
        "Recipient Address  = 70000,2\r\n"
        "Options            = 00000100\r\n"
        "Flags              = 0003\r\n"
        "\r\n"
        "Forum Message Header info:\r\n"
        "This Message ID    = 000004D2 = 1234\r\n"
        "Parent ID          = 000004B0 = 1200\r\n"
        "Next Sibling ID    = 000004D8 = 1240\r\n"
        "First Child ID     = 000004E2 = 1250\r\n"
        "Number of Replies  = 2\r\n"
        "Section Name       = Printers, ID = 4\r\n"
        "Service Name       = HOBBY\r\n"
        "Forum Name         = Hobby Forum\r\n"
        "Flags              = 21\r\n"
        "Thread ID          = 0000044C = 1100\r\n"
        "Message Size       = 36\r\n";
    p.body = bodyBlock(kPrinterTextOut);
    p.databaseRows = "\"" + path +
                     "\",\"Forum message\",\"Hobby Forum\",\"Printers\",\"1234\",\"1200\",\"Printer trouble?\","
                     "\"Bob Brown\",\"70000,2\",\"Ann Author\",\"70000,1\",\"03/05/95\",\"14:03:09\",\"" +
                     kPrinterTextOut + "\"\r\n";
    // A parent other than 0 is put before the subject as "#1200-". The trailing space of the text
    // stays in front of the line end, and an empty line closes the record.
    p.tapcis = std::string("#: 1234 S4/Printers\r\n"
                           "    05-Mar-95  14:03:09\r\n"
                           "Sb: #1200-Printer trouble\r\n"
                           "Fm: Ann Author 70000,1\r\n"
                           "To: Bob Brown 70000,2\r\n"
                           "\r\n") +
               kPrinterTextOut + "\r\n\r\n";
    return p;
}

class ForumMessageFormats : public ::testing::TestWithParam<std::tuple<Format, Level>> {};

TEST_P(ForumMessageFormats, WholeOutputMatchesFormatAndHeaderLevel) {
    const auto [format, level] = GetParam();
    Converter c;
    const std::string path = c.put("PRINTER.MSG", printerMessage());
    expectWholeOutput(c, path, format, level, kAnsiText, printerParts(path));
}

// Combine crosses both lists, so each format runs at each header level, and a value added to
// either list is covered without a new test.
INSTANTIATE_TEST_SUITE_P(AllFormats, ForumMessageFormats,
                         ::testing::Combine(::testing::ValuesIn(kAllFormats), ::testing::ValuesIn(kAllLevels)),
                         formatLevelName);

TEST(ForumMessageConverter, MaximumHeaderLinesAllCarryTheMargin) {
    Converter c;
    const std::string path = c.put("PRINTER.MSG", printerMessage());
    const Conversion run = c.convert(path, Header | MaximumHeader | kAnsiText | LineWrap, RunSettings{.leftMargin = 4});
    ASSERT_EQ(run.result(), 0);
    // The expected text is built without a margin and then indented by four blanks as a whole, so
    // a dump line that skips the margin shows up as a difference.
    EXPECT_EQ(run.output, withMargin(expectedOutput(printerParts(path), Format::Line, Level::Maximum), "    "));
}

TEST(ForumMessageConverter, MissingForumNameFallsBackToServiceName) {
    Converter c;
    w::ForumMessageFile f = printerMessage();
    f.forumMessage.forumName.reset();
    const std::string path = c.put("A.MSG", f);
    const Conversion line = c.convert(path, Header | MinimumHeader | AnsiCharset | NoSeparators);
    // With position 0, rfind can match only at the very start, which makes this a prefix test. It
    // relies on NoSeparators above, since a separator line would otherwise come first.
    EXPECT_EQ(line.output.rfind("Forum      : HOBBY\r\nSection    : Printers\r\n", 0), 0u) << line.output;
    const Conversion db = c.convert(path, kAnsiText | DatabaseExport);
    EXPECT_NE(db.output.find("\",\"Forum message\",\"HOBBY\",\"Printers\","), std::string::npos) << db.output;
}

TEST(ForumMessageConverter, AbsentMessageFlagsLeaveOutTheirLine) {
    Converter c;
    w::ForumMessageFile f = printerMessage();
    f.commonMessage.flags.reset();
    const Conversion run = c.convert(c.put("A.MSG", f), Header | MaximumHeader | AnsiCharset | NoSeparators);
    // The options line must be followed directly by the empty line before the next record. A flags
    // line with a zero or blank value would break this match.
    EXPECT_NE(run.output.find("Options            = 00000100\r\n\r\nForum Message Header info:\r\n"),
              std::string::npos)
        << run.output;
}

TEST(ForumMessageConverter, TopMessageHasPlainSubjectAndParentZero) {
    Converter c;
    w::ForumMessageFile f = printerMessage();
    f.forumMessage.parentId = 0;
    const std::string path = c.put("A.MSG", f);
    const Conversion tapcis = c.convert(path, kAnsiText | TapcisFormat);
    // With parent 0 the "#1200-" prefix has to vanish completely, not turn into "#0-". The
    // database row below keeps its parent column and writes "0" there.
    EXPECT_NE(tapcis.output.find("\r\nSb: Printer trouble\r\nFm: "), std::string::npos) << tapcis.output;
    const Conversion db = c.convert(path, kAnsiText | DatabaseExport);
    EXPECT_NE(db.output.find(",\"1234\",\"0\",\"Printer trouble?\","), std::string::npos) << db.output;
}

// ---- Unreadable texts ----------------------------------------------------------

struct TextCase {
    const char *name;
    // This overrides the size stored in the message header independently of the text, so header
    // and file contents can contradict each other.
    uint32_t messageSize;
    const char *text;
};

class ForumMessageUnreadableText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ForumMessageUnreadableText, LineFormatKeepsHeaderAndSeparatorWithoutBlock) {
    const TextCase &k = GetParam();
    Converter c;
    w::ForumMessageFile f = printerMessage();
    f.forumMessage.messageSize = k.messageSize;
    f.text = k.text;
    const std::string path = c.put("A.MSG", f);
    const Conversion run = c.convert(path, Header | MinimumHeader | kAnsiText);
    EXPECT_EQ(run.result(), ResultTextUnreadable);
    // The two line ends around the header are part of the file frame. Neither the rule line nor
    // the empty lines of a text block may appear, although the header itself is still written in
    // full.
    EXPECT_EQ(run.output, separatorLine() + "\r\n" + printerParts(path).minimumHeader + "\r\n" + separatorLine());
}

TEST_P(ForumMessageUnreadableText, RecordFormatsGetReadErrorText) {
    const TextCase &k = GetParam();
    Converter c;
    w::ForumMessageFile f = printerMessage();
    f.forumMessage.messageSize = k.messageSize;
    f.text = k.text;
    const std::string path = c.put("A.MSG", f);
    const Conversion tapcis = c.convert(path, kAnsiText | TapcisFormat);
    EXPECT_EQ(tapcis.result(), ResultTextUnreadable);
    // In the record formats the replacement text stands where the message text would be, and the
    // rest of the record stays complete. The run still reports ResultTextUnreadable.
    EXPECT_EQ(tapcis.output,
              "#: 1234 S4/Printers\r\n"
              "    05-Mar-95  14:03:09\r\n"
              "Sb: #1200-Printer trouble\r\n"
              "Fm: Ann Author 70000,1\r\n"
              "To: Bob Brown 70000,2\r\n"
              "\r\n<Read error in message body>\r\n\r\n");
    const Conversion db = c.convert(path, kAnsiText | DatabaseExport);
    EXPECT_EQ(db.result(), ResultTextUnreadable);
    EXPECT_EQ(db.output, std::string(kDatabaseHeader) + "\"" + path +
                             "\",\"Forum message\",\"Hobby Forum\",\"Printers\",\"1234\",\"1200\","
                             "\"Printer trouble?\",\"Bob Brown\",\"70000,2\",\"Ann Author\",\"70000,1\","
                             "\"03/05/95\",\"14:03:09\",\"<Read error in message body>\"\r\n");
}

// The limit is exclusive: a size equal to KAVRINW_BUFFER_SIZE already fails, while
// LargestTextBelowBufferSizeConverts covers one byte less. The last case has an acceptable size of
// 20 but no text byte in the file.
INSTANTIATE_TEST_SUITE_P(Texts, ForumMessageUnreadableText,
                         ::testing::Values(TextCase{"SizeZero", 0, "Text that is never read.\r\n"},
                                           TextCase{"SizeAboveBuffer", 70000, "Text that is never read.\r\n"},
                                           TextCase{"SizeAtBuffer", KAVRINW_BUFFER_SIZE, "Never read.\r\n"},
                                           TextCase{"NoTextInFile", 20, ""}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(ForumMessageConverter, TextShorterThanItsSizeConvertsWhatIsThere) {
    Converter c;
    w::ForumMessageFile f = printerMessage();
    // The header promises 1000 bytes and the file ends after 6. That counts as success with the 6
    // bytes converted, unlike NoTextInFile above, where not a single byte is left.
    f.forumMessage.messageSize = 1000;
    f.text = "Short.";
    const Conversion run = c.convert(c.put("A.MSG", f), kAnsiText | NoSeparators | Header | MinimumHeader);
    EXPECT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, printerParts("").minimumHeader + bodyBlock("Short."));
}

TEST(ForumMessageConverter, LargestTextBelowBufferSizeConverts) {
    Converter c;
    w::ForumMessageFile f = printerMessage();
    // The text has no line break and LineWrap is not set, so it must come out as one unbroken
    // line, identical to the input.
    f.text = std::string(KAVRINW_BUFFER_SIZE - 1, 'x');
    const Conversion run = c.convert(c.put("A.MSG", f), kAnsiText | NoSeparators | Header | MinimumHeader);
    EXPECT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, printerParts("").minimumHeader + bodyBlock(f.text));
}

}  // namespace
