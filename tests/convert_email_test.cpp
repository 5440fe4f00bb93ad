// The e-mail converter end to end: every format at every header level, the
// contents items and their texts, the recipient lists and their limits.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "convert_test_support.h"

namespace w = kavrin::writer;
using namespace kavrin::test;

namespace {

// The character set flag belongs to each text comparison in ANSI; the OEM test below leaves it out
// on purpose and expects other bytes.
constexpr uint16_t kAnsiText = AnsiCharset | MessageText;

// 45 bytes long (22 + 2 + 19 + 2). The same number appears as presentation size in lunchEmail()
// and as item size in the expected dump, so all three change together.
const char kLunchText[] = "Shall we meet at noon?\r\nAt the usual place.\r\n";
// Equal to the input because a plain text item keeps its line breaks. It is spelled out separately
// so that the expectation does not follow a change to the input by itself.
const char kLunchTextOut[] = "Shall we meet at noon?\r\nAt the usual place.\r\n";

// Month 0 marks a date as not set; the header dump must then show "(undefined)" instead of a
// formatted date.
w::CimDate undefinedDate() {
    w::CimDate d;
    d.month = 0;
    return d;
}

// One text item, one recipient in each list, and the common and message
// headers disagreeing in date and subject so that a field taken from the
// wrong record shows.
w::EMailFile lunchEmail() {
    // The base message for the format tests and for the header tests, which change single fields
    // of a copy. A changed value here affects the literals in those tests as well as lunchParts().
    w::EMailFile f;
    f.common.created = w::cimDate(1995, 3, 5, 14, 3, 9);
    f.common.received = w::cimDate(1995, 3, 6, 8, 0, 0);
    f.common.presentationSize = 45;
    f.common.notRead = true;
    f.common.subject = "Lunch on Friday";
    f.common.creatorName = "Ann Author";
    f.common.creatorAddress = "70000,1";
    f.common.serviceName = "CompuServe Mail";
    f.message.created = w::cimDate(1995, 3, 4, 10, 20, 30);
    f.message.received = w::cimDate(1995, 3, 4, 10, 25, 0);
    f.message.subject = "Lunch";
    f.message.authorName = "Ann Author";
    f.message.authorAddress = "70000,1";
    // The option value 0x10 differs from the default 0 of the other two recipients, so the dump
    // shows whether each recipient gets its own options.
    f.message.primary = {w::recipient("Bob Brown", "70000,2", 0x10)};
    f.message.flags = 0x0001;
    f.email.emailType = w::kEMailReceivedCabinet;
    f.email.copies = {w::recipient("Cy Copy", "70000,3")};
    f.email.blinds = {w::recipient("Di Blind", "70000,4")};
    f.email.messageId = "ABCD1234";
    f.email.options = 0x12;
    // The two bytes hold different values so that their order shows: the dump prints the second
    // byte first, giving 0201.
    f.email.sendOptions1 = 0x01;
    f.email.sendOptions2 = 0x02;
    f.email.releaseDate = undefinedDate();
    f.email.expirationDate = w::cimDate(1995, 4, 1);
    w::ContentsItem item = w::textItem("Lunch");
    item.id = 7;
    // The item size is not set here, yet the dump expects 45, the length of the text. Tests that
    // need a wrong size assign it themselves.
    f.email.contents = {item};
    f.texts = {kLunchText};
    return f;
}

// These lines open the line format when no header is requested. With Header set they are absent
// and the header text comes first.
std::string fileLines(const std::string &path) {
    return "File       : '" + path + "'\r\nType       : E-Mail message file\r\n";
}

ExpectedParts lunchParts(const std::string &path) {
    ExpectedParts p;
    p.fileLines = fileLines(path);
    // The subject is taken from the common header, but the date from the message header: 04-Mar
    // 10:20:30, not 05-Mar 14:03:09. Names are padded so that the addresses line up in one column.
    p.minimumHeader =
        "Subject    : Lunch on Friday\r\n"
        "\r\n"
        "To         : Bob Brown                   70000,2\r\n"
        "Copy to    : Cy Copy                     70000,3\r\n"
        "Blind Copy : Di Blind                    70000,4\r\n"
        "From       : Ann Author                  70000,1\r\n"
        "Created    : 04-Mar-1995 , 10:20:30\r\n";
    p.standardHeader = p.minimumHeader;
    // The three records are dumped one after the other with a blank line between them, so here
    // both subjects and both pairs of dates appear. Recipient options take eight hex digits and
    // the flags four.
    p.maximumHeader =
        "Common Header info:\r\n"
        "File Header        = VIS000\r\n"
        "Creation Date      = 05-Mar-1995 , 14:03:09\r\n"
        "Receipt  Date      = 06-Mar-1995 , 08:00:00\r\n"
        "Presentation Size  = 45\r\n"
        "'Not read'Bit      = 1\r\n"
        "Subject            = Lunch on Friday\r\n"
        "Creator Name       = Ann Author\r\n"
        "Creator Address    = 70000,1\r\n"
        "Service Name       = CompuServe Mail\r\n"
        "\r\n"
        "Message Header info:\r\n"
        "Creation Date      = 04-Mar-1995 , 10:20:30\r\n"
        "Receipt  Date      = 04-Mar-1995 , 10:25:00\r\n"
        "Subject            = Lunch\r\n"
        "Author Name        = Ann Author\r\n"
        "Author Address     = 70000,1\r\n"
        "Primary Recipients = 1 ---------------\r\n"
        " Recipient Name    = Bob Brown\r\n"
        " Recipient Address = 70000,2\r\n"
        " Recipient Options = 00000010\r\n"
        "Flags              = 0001\r\n"
        "\r\n"
        "E-Mail Header info:\r\n"
        "E-Mail type        = 3, received cabinet message\r\n"
        "Copy Recipients    = 1 ---------------\r\n"
        " Recipient Name    = Cy Copy\r\n"
        " Recipient Address = 70000,3\r\n"
        " Recipient Options = 00000000\r\n"
        "Blind Copy Recip.  = 1 ---------------\r\n"
        " Recipient Name    = Di Blind\r\n"
        " Recipient Address = 70000,4\r\n"
        " Recipient Options = 00000000\r\n"
        "Message ID         = ABCD1234\r\n"
        "Options            = 00000012\r\n"
        "Send Options       = 0201\r\n"
        "Release Date       = (undefined)\r\n"
        "Expiration Date    = 01-Apr-1995 , 00:00:00\r\n"
        "In reply to        = \r\n"
        "Number of contents = 1\r\n"
        " Item ID           = 7\r\n"
        " Item Size         = 45\r\n"
        " Subject           = Lunch\r\n"
        " File Name, if file= \r\n"
        " Item Type         = 0, Text message\r\n"
        " Directory ID (MAC)= 0\r\n"
        " Path Name, if file= \r\n";
    p.body = bodyBlock(kLunchTextOut);
    // The export writes one row for each recipient, in the order primary, copy, blind copy.
    // Subject, sender, date and text repeat in each row, and only the two recipient columns
    // differ.
    const std::string rowStart = "\"" + path + "\",\"E-Mail\",\"\",\"\",\"\",\"\",\"Lunch on Friday\",";
    const std::string rowEnd = "\"Ann Author\",\"70000,1\",\"03/04/95\",\"10:20:30\",\"" + std::string(kLunchTextOut) +
                               "\"\r\n";
    p.databaseRows = rowStart + "\"Bob Brown\",\"70000,2\"," + rowEnd +  //
                     rowStart + "\"Cy Copy\",\"70000,3\"," + rowEnd +    //
                     rowStart + "\"Di Blind\",\"70000,4\"," + rowEnd;
    // The number is made from the message ID by dropping its fourth character: ABCD1234 becomes
    // ABC1234. Unlike the line format and the export, this record takes its date from the common
    // header.
    p.tapcis = std::string("#: ABC1234 S0/CompuServe Mail\r\n"
                           "    05-Mar-95  14:03:09\r\n"
                           "Sb: Lunch on Friday\r\n"
                           "Fm: Ann Author 70000,1\r\n"
                           "To: Bob Brown 70000,2\r\n"
                           "Cc: Cy Copy 70000,3\r\n"
                           "Bc: Di Blind 70000,4\r\n"
                           "\r\n") +
               kLunchTextOut + "\r\n\r\n";
    return p;
}

class EmailFormats : public ::testing::TestWithParam<std::tuple<Format, Level>> {};

TEST_P(EmailFormats, WholeOutputMatchesFormatAndHeaderLevel) {
    const auto [format, level] = GetParam();
    Converter c;
    const std::string path = c.put("LUNCH.PLX", lunchEmail());
    // The path is passed twice, once for the conversion and once for the expected parts, because
    // it appears in the file lines and in the export rows.
    expectWholeOutput(c, path, format, level, kAnsiText, lunchParts(path));
}

INSTANTIATE_TEST_SUITE_P(AllFormats, EmailFormats,
                         ::testing::Combine(::testing::ValuesIn(kAllFormats), ::testing::ValuesIn(kAllLevels)),
                         formatLevelName);

TEST(EmailConverter, MaximumHeaderLinesAllCarryTheMargin) {
    Converter c;
    const std::string path = c.put("LUNCH.PLX", lunchEmail());
    const Conversion run =
        c.convert(path, Header | MaximumHeader | kAnsiText | LineWrap, RunSettings{.leftMargin = 3});
    ASSERT_EQ(run.result(), 0);
    // The three blanks must match leftMargin = 3. The margin is applied to the complete expected
    // output, so one header line written without it makes the comparison fail.
    EXPECT_EQ(run.output, withMargin(expectedOutput(lunchParts(path), Format::Line, Level::Maximum), "   "));
}

TEST(EmailConverter, HeaderWithoutTextWritesNoBlockAndConverts) {
    Converter c;
    const std::string path = c.put("LUNCH.PLX", lunchEmail());
    // MessageText is missing from the flags. The message does hold a text, but without the flag it
    // is neither written nor reported as an error.
    const Conversion run = c.convert(path, Header | MinimumHeader | AnsiCharset | NoSeparators);
    EXPECT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, lunchParts(path).minimumHeader);
}

// AnsiCharset is left out, which selects OEM output for header and text alike. In the subject E4
// becomes 84; in the text FC becomes 81 and DF becomes E1, while 80 has no counterpart and turns
// into an underscore. The letter or underscore after each hex escape also ends it; a following hex
// digit would be read as part of the escape.
TEST(EmailConverter, OemOutputConvertsTextAndUsesBoxRules) {
    Converter c;
    w::EMailFile f;
    f.common.subject = "K\xE4se";
    f.email.contents = {w::textItem()};
    f.texts = {"Gr\xFC\xDF\x80"};
    const Conversion run = c.convert(c.put("OEM.PLX", f), Header | MinimumHeader | MessageText);
    ASSERT_EQ(run.result(), 0);
    // In the OEM character set CD is the double horizontal line and C4 the single one. The double
    // rule encloses the output, the single one divides header and text. Both are 79 characters
    // wide.
    const std::string sep = std::string(79, '\xCD') + "\r\n";
    EXPECT_EQ(run.output, sep + "\r\n" +
                              "Subject    : K\x84se\r\n"
                              "\r\n"
                              "From       :                             \r\n"
                              "Created    : 01-Jan-1995 , 12:00:00\r\n"
                              "\r\n" +
                              std::string(79, '\xC4') + "\r\n\r\nGr\x81\xE1_\r\n\r\n" + sep);
}

// ---- Contents items ----------------------------------------------------------

TEST(EmailContents, SingleItemTakesRestOfFileWhateverItsSizeSays) {
    Converter c;
    w::EMailFile f;
    w::ContentsItem item = w::textItem();
    // A size of 3 would leave just "The". With one item in the list the size is not consulted and
    // all 17 bytes up to the end of the file belong to its text.
    item.size = 3;
    f.email.contents = {item};
    f.texts = {"The whole text.\r\n"};
    const std::string path = c.put("A.PLX", f);
    const Conversion run = c.convert(path, kAnsiText | NoSeparators);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, fileLines(path) + bodyBlock("The whole text.\r\n"));
}

TEST(EmailContents, TextItemWithFileNameSwallowsLaterTexts) {
    Converter c;
    w::EMailFile f;
    w::ContentsItem attached = w::textItem();
    // The file name alone changes how the item is read: a text item with a name takes everything
    // up to the end of the file, even though another item follows.
    attached.fileName = "NOTES.TXT";
    f.email.contents = {attached, w::textItem()};
    f.texts = {"First.\r\n", "Second.\r\n"};
    // Separators stay switched on here, unlike in the neighbouring tests, to show that the closing
    // rule is written even after an error.
    const Conversion run = c.convert(c.put("A.PLX", f), kAnsiText);
    EXPECT_EQ(run.result(), ResultTextUnreadable);
    // The first block holds both texts; the second item finds the end of the
    // file; the end separator is still written.
    EXPECT_EQ(run.output, separatorLine() + "\r\n" + fileLines(c.dir().file("A.PLX")) +
                              bodyBlock("First.\r\nSecond.\r\n") + "\r\n" + separatorLine());
}

TEST(EmailContents, TextsOfSeveralItemsComeInFileOrderEachInItsBlock) {
    Converter c;
    w::EMailFile f;
    // The GIF item stands between two text items but has no entry in the texts list, because it
    // stores nothing in the file. Its block shows the full path, not the short file name.
    f.email.contents = {w::textItem(), w::fileItem(w::kItemGif, "A.GIF", "C:\\PIC\\A.GIF"), w::textItem()};
    f.texts = {"One.\r\n", "Two.\r\n"};
    const std::string path = c.put("A.PLX", f);
    const Conversion run = c.convert(path, kAnsiText | NoSeparators);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, fileLines(path) + bodyBlock("One.\r\n") + bodyBlock("GIF file to send: C:\\PIC\\A.GIF") + bodyBlock("Two.\r\n"));
}

// The two strings belong to different outputs: text is the block written in place of a message
// text, typeLine the item type in the maximum header.
struct FileItemCase {
    uint8_t type;
    const char *text;
    const char *typeLine;
};

class EmailFileItems : public ::testing::TestWithParam<FileItemCase> {};

TEST_P(EmailFileItems, FileItemGetsItsLineAndReadsNothing) {
    const FileItemCase &k = GetParam();
    Converter c;
    w::EMailFile f;
    // The text item after the file item is the proof that nothing was read: had the file item
    // consumed any bytes, "After." would come out shortened or not at all.
    f.email.contents = {w::fileItem(k.type, "A.BIN", "C:\\DIR\\A.BIN"), w::textItem()};
    f.texts = {"After.\r\n"};
    const std::string path = c.put("A.PLX", f);
    const Conversion run = c.convert(path, kAnsiText | NoSeparators);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, fileLines(path) + bodyBlock(k.text) + bodyBlock("After.\r\n"));

    // Only one line of the dump is searched for, because the rest is already compared in full by
    // the format tests.
    const Conversion dump = c.convert(path, Header | MaximumHeader | AnsiCharset | NoSeparators);
    EXPECT_NE(dump.output.find(std::string(" Item Type         = ") + k.typeLine + "\r\n"), std::string::npos)
        << dump.output;
}

// Type 1 is unknown in both outputs. Type 255 differs: the dump has a name for it, but the text
// block treats it as unknown. The two outputs must therefore not be assumed to know the same
// types.
INSTANTIATE_TEST_SUITE_P(
    ItemTypes, EmailFileItems,
    ::testing::Values(FileItemCase{2, "GIF file to send: C:\\DIR\\A.BIN", "2, GIF file"},
                      FileItemCase{3, "Binary file to send: C:\\DIR\\A.BIN", "3, Binary file"},
                      FileItemCase{4, "Text file to send: C:\\DIR\\A.BIN", "4, Text file"},
                      FileItemCase{6, "JPEG file to send: C:\\DIR\\A.BIN", "6, JPEG file"},
                      FileItemCase{1, "Unknown item type identifier.", "1, unknown"},
                      FileItemCase{255, "Unknown item type identifier.", "255, MAC binary file"}),
    [](const auto &p) { return "Type" + std::to_string(p.param.type); });

// Both items hold the same bytes, so only the item type can cause the difference. In a text object
// a single CRLF becomes a space, while the double CRLF at the end marks a paragraph and is kept.
TEST(EmailContents, PlainTextKeepsLineBreaksTextObjectJoinsThem) {
    Converter c;
    w::EMailFile f;
    f.email.contents = {w::textItem({}, w::kItemText), w::textItem({}, w::kItemTextObject)};
    f.texts = {"one\r\ntwo\r\n\r\n", "one\r\ntwo\r\n\r\n"};
    const std::string path = c.put("A.PLX", f);
    const Conversion run = c.convert(path, kAnsiText | NoSeparators);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, fileLines(path) + bodyBlock("one\r\ntwo\r\n\r\n") + bodyBlock("one two\r\n\r\n"));
}

TEST(EmailContents, MissingSecondTextStopsWith105AfterFirstBlock) {
    Converter c;
    w::EMailFile f;
    w::ContentsItem second = w::textItem();
    // The size is set by hand because the file holds no text for this item: it announces 10 bytes
    // where none are left. The block already written for the first item stays in the output.
    second.size = 10;
    f.email.contents = {w::textItem(), second};
    f.texts = {"Only.\r\n"};
    const std::string path = c.put("A.PLX", f);
    const Conversion run = c.convert(path, kAnsiText | NoSeparators);
    EXPECT_EQ(run.result(), ResultTextUnreadable);
    EXPECT_EQ(run.output, fileLines(path) + bodyBlock("Only.\r\n"));
}

TEST(EmailContents, ItemSizeAtBufferSizeIsUnreadable) {
    Converter c;
    w::EMailFile f;
    w::ContentsItem big = w::textItem();
    // The second item is needed, since the size of a single item is ignored. The oversized first
    // item ends the reading of texts, so the readable "More." is not written either and only the
    // file lines remain.
    big.size = KAVRINW_BUFFER_SIZE;
    f.email.contents = {big, w::textItem()};
    f.texts = {"Text.\r\n", "More.\r\n"};
    const std::string path = c.put("A.PLX", f);
    const Conversion run = c.convert(path, kAnsiText | NoSeparators);
    EXPECT_EQ(run.result(), ResultTextUnreadable);
    EXPECT_EQ(run.output, fileLines(path));
}

// A message with an empty contents list is valid and returns 0, in contrast to a listed text that
// cannot be read, which returns 105.
TEST(EmailContents, NoContentsGivesNoBlocksAndEmptyRecordText) {
    Converter c;
    w::EMailFile f;
    f.common.subject = "Empty";
    f.message.primary = {w::recipient("Bob", "70000,2")};
    f.email.messageId = "XYZ";
    const std::string path = c.put("A.PLX", f);

    const Conversion line = c.convert(path, kAnsiText | NoSeparators);
    EXPECT_EQ(line.result(), 0);
    EXPECT_EQ(line.output, fileLines(path));

    // The message ID has only three characters, so the number falls back to 900000, and the
    // missing author is shown as <self>. The record keeps its closing line breaks around the empty
    // text.
    const Conversion tapcis = c.convert(path, kAnsiText | TapcisFormat);
    EXPECT_EQ(tapcis.result(), 0);
    EXPECT_EQ(tapcis.output,
              "#: 900000 S0/CompuServe Mail\r\n"
              "    01-Jan-95  12:00:00\r\n"
              "Sb: Empty\r\n"
              "Fm: <self>\r\n"
              "To: Bob 70000,2\r\n"
              "\r\n"
              "\r\n"
              "\r\n");

    // One recipient gives one row below the column header; its last column is an empty string and
    // not the error notice.
    const Conversion db = c.convert(path, kAnsiText | DatabaseExport);
    EXPECT_EQ(db.result(), 0);
    EXPECT_EQ(db.output, std::string(kDatabaseHeader) + "\"" + path +
                             "\",\"E-Mail\",\"\",\"\",\"\",\"\",\"Empty\",\"Bob\",\"70000,2\",\"\",\"\","
                             "\"01/01/95\",\"12:00:00\",\"\"\r\n");
}

TEST(EmailContents, UnreadableFirstTextGivesReadErrorRecordAnd105) {
    Converter c;
    w::EMailFile f;
    f.common.subject = "Lost";
    f.email.messageId = "ABCD";
    f.email.emailType = w::kEMailOutBasket;
    // The item is listed but no text follows it in the file. That makes this a read error, where
    // an empty list would not be one.
    f.email.contents = {w::textItem()};
    const std::string path = c.put("A.PLX", f);
    const Conversion tapcis = c.convert(path, kAnsiText | TapcisFormat);
    EXPECT_EQ(tapcis.result(), ResultTextUnreadable);
    // The four characters of the ID become ABC, as the fourth is dropped. The outbasket type
    // replaces the service name with "Outbox File", and without recipients the blank line follows
    // the sender directly.
    EXPECT_EQ(tapcis.output,
              "#: ABC S0/Outbox File\r\n"
              "    01-Jan-95  12:00:00\r\n"
              "Sb: Lost\r\n"
              "Fm: <self>\r\n"
              "\r\n<Read error in message body>\r\n\r\n");
}

// ---- Header fields -----------------------------------------------------------

TEST(EmailHeader, MinimumHeaderStartsWithSubjectRightAfterSeparator) {
    Converter c;
    const Conversion run = c.convert(c.put("A.PLX", lunchEmail()), Header | MinimumHeader | kAnsiText);
    ASSERT_EQ(run.result(), 0);
    // rfind with start position 0 can match only at the very beginning, so this tests a prefix.
    // Exactly one blank line may stand between the rule and the subject.
    EXPECT_EQ(run.output.rfind(separatorLine() + "\r\nSubject    : Lunch on Friday\r\n", 0), 0u) << run.output;
}

TEST(EmailHeader, OutBasketTypeAndShortMessageId) {
    Converter c;
    w::EMailFile f = lunchEmail();
    f.email.emailType = w::kEMailOutBasket;
    // Three characters are too short for a number made from the ID, so 900000 is expected; with
    // four, as in ABCD above, the ID is still used.
    f.email.messageId = "ABC";
    const std::string path = c.put("A.PLX", f);
    const Conversion dump = c.convert(path, Header | MaximumHeader | kAnsiText);
    EXPECT_NE(dump.output.find("\r\nE-Mail type        = 2, outbasket message\r\n"), std::string::npos);
    const Conversion tapcis = c.convert(path, kAnsiText | TapcisFormat);
    EXPECT_EQ(tapcis.output.rfind("#: 900000 S0/Outbox File\r\n", 0), 0u) << tapcis.output;
}

TEST(EmailHeader, UnknownEmailTypeAndAbsentOptionalFields) {
    Converter c;
    w::EMailFile f = lunchEmail();
    f.email.emailType = 9;
    // Resetting an optional field removes it from the record, which must remain readable. The
    // absent flags drop their whole line from the dump, and with only the first send option byte
    // the value shrinks from four hex digits to two.
    f.message.flags.reset();
    f.email.sendOptions2.reset();
    f.email.sendOptions1 = 0xAB;
    const Conversion dump = c.convert(c.put("A.PLX", f), Header | MaximumHeader | AnsiCharset | NoSeparators);
    ASSERT_EQ(dump.result(), 0);
    EXPECT_NE(dump.output.find("\r\nE-Mail type        = 9, unknown\r\n"), std::string::npos);
    EXPECT_NE(dump.output.find("\r\nSend Options       = AB\r\n"), std::string::npos);
    EXPECT_EQ(dump.output.find("Flags"), std::string::npos);
}

TEST(EmailHeader, SelfWrittenMessageShowsEmptyFromAndSelfInTapcis) {
    Converter c;
    w::EMailFile f = lunchEmail();
    // An empty author is shown in two ways: the line format keeps the From label with a padded
    // blank name, the TAPCIS record writes <self>.
    f.message.authorName = "";
    f.message.authorAddress = "";
    const std::string path = c.put("A.PLX", f);
    const Conversion line = c.convert(path, Header | kAnsiText);
    EXPECT_NE(line.output.find("\r\nFrom       :                             \r\n"), std::string::npos);
    const Conversion tapcis = c.convert(path, kAnsiText | TapcisFormat);
    EXPECT_NE(tapcis.output.find("\r\nFm: <self>\r\nTo: Bob Brown 70000,2\r\n"), std::string::npos);
}

TEST(EmailHeader, FurtherListsFollowTheirMainListsEverywhere) {
    Converter c;
    w::EMailFile f = lunchEmail();
    // Each further list is a separate optional field in the file. In the outputs its recipients
    // come directly after those of the main list of the same kind, so Bob Two stands before Cy
    // Copy, not at the end.
    f.message.furtherPrimary = std::vector{w::recipient("Bob Two", "70000,5")};
    f.email.furtherCopies = std::vector{w::recipient("Cy Two", "70000,6")};
    f.email.furtherBlinds = std::vector{w::recipient("Di Two", "70000,7")};
    const std::string path = c.put("A.PLX", f);

    const Conversion line = c.convert(path, Header | MinimumHeader | AnsiCharset | NoSeparators);
    EXPECT_EQ(line.output,
              "Subject    : Lunch on Friday\r\n"
              "\r\n"
              "To         : Bob Brown                   70000,2\r\n"
              "To         : Bob Two                     70000,5\r\n"
              "Copy to    : Cy Copy                     70000,3\r\n"
              "Copy to    : Cy Two                      70000,6\r\n"
              "Blind Copy : Di Blind                    70000,4\r\n"
              "Blind Copy : Di Two                      70000,7\r\n"
              "From       : Ann Author                  70000,1\r\n"
              "Created    : 04-Mar-1995 , 10:20:30\r\n");

    const Conversion tapcis = c.convert(path, kAnsiText | TapcisFormat);
    EXPECT_NE(tapcis.output.find("To: Bob Brown 70000,2\r\nTo: Bob Two 70000,5\r\nCc: Cy Copy 70000,3\r\n"
                                 "Cc: Cy Two 70000,6\r\nBc: Di Blind 70000,4\r\nBc: Di Two 70000,7\r\n\r\n"),
              std::string::npos)
        << tapcis.output;

    const Conversion dump = c.convert(path, Header | MaximumHeader | AnsiCharset | NoSeparators);
    // The count covers main and further list together, 1 + 1 = 2 for each kind.
    EXPECT_NE(dump.output.find("Primary Recipients = 2 ---------------\r\n"), std::string::npos);
    EXPECT_NE(dump.output.find("Copy Recipients    = 2 ---------------\r\n"), std::string::npos);
    EXPECT_NE(dump.output.find("Blind Copy Recip.  = 2 ---------------\r\n"), std::string::npos);

    const Conversion db = c.convert(path, kAnsiText | DatabaseExport);
    std::vector<std::string> toFields;
    for (const char *name : {"Bob Brown", "Bob Two", "Cy Copy", "Cy Two", "Di Blind", "Di Two"})
        toFields.push_back(std::string("\"Lunch on Friday\",\"") + name + "\"");
    size_t at = 0;
    for (const std::string &to : toFields) {
        // Each search starts at the previous hit, so a recipient whose row comes too early is not
        // found again and the test fails. This checks the order and not just the presence.
        at = db.output.find(to, at);
        ASSERT_NE(at, std::string::npos) << to << " in order in\n" << db.output;
    }
}

// ---- Storage limits of the recipient and contents lists -------------------------

std::vector<w::RecipientEntry> recipients(size_t count) {
    std::vector<w::RecipientEntry> list;
    // The index makes the entries distinguishable, and the short strings keep the file small while
    // the number of entries grows.
    for (size_t i = 0; i < count; ++i) list.push_back(w::recipient("R" + std::to_string(i), "7000," + std::to_string(i)));
    return list;
}

// The three counts fill the recipient and contents lists; expected is 0 when they fit and 104 when
// the header cannot be read.
struct LimitCase {
    const char *name;
    uint32_t maxBufferBytes;
    size_t primary, copies, items;
    uint16_t expected;
};

class EmailStorageLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(EmailStorageLimit, ListsBeyondTheWorkBufferMakeTheHeaderUnreadable) {
    const LimitCase &k = GetParam();
    Converter c(kavrin::LibraryOptions{.maxBufferBytes = k.maxBufferBytes});
    ASSERT_EQ(c.initCode(), 0);
    w::EMailFile f;
    f.message.primary = recipients(k.primary);
    f.email.copies = recipients(k.copies);
    for (size_t i = 0; i < k.items; ++i) f.email.contents.push_back(w::textItem());
    // One text is written for each item, so a missing text cannot be the cause of a failing case.
    f.texts.assign(k.items, "Text.\r\n");
    const Conversion run = c.convert(c.put("A.PLX", f), Header | kAnsiText);
    EXPECT_EQ(run.result(), k.expected);
    // An unreadable header stops the conversion before the output file is created. An unreadable
    // text, by contrast, leaves the output written up to that point.
    if (k.expected == 104) {
        EXPECT_FALSE(run.outputExists);
    }
}

// The cases come in pairs around the limit: 126 primary recipients fit and 127 do not, or 110 and
// 111 with the fallback buffer. Copies share their room with the contents items: 126 fit alone,
// but beside one item 124 fit and 125 do not, so an item takes more room than one recipient.
INSTANTIATE_TEST_SUITE_P(
    Limits, EmailStorageLimit,
    ::testing::Values(LimitCase{"Primary126Fit", KAVRINW_BUFFER_SIZE, 126, 0, 1, 0},
                      LimitCase{"Primary127DoNotFit", KAVRINW_BUFFER_SIZE, 127, 0, 1, 104},
                      LimitCase{"Copies126Fit", KAVRINW_BUFFER_SIZE, 0, 126, 0, 0},
                      LimitCase{"Copies124AndItemFit", KAVRINW_BUFFER_SIZE, 0, 124, 1, 0},
                      LimitCase{"Copies125AndItemDoNotFit", KAVRINW_BUFFER_SIZE, 0, 125, 1, 104},
                      LimitCase{"FallbackPrimary110Fit", KAVRINW_BUFFER_SIZE_FALLBACK, 110, 0, 1, 0},
                      LimitCase{"FallbackPrimary111DoNotFit", KAVRINW_BUFFER_SIZE_FALLBACK, 111, 0, 1, 104}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(EmailStorageLimit, PrimaryAndCopiesHaveStorageOfTheirOwn) {
    Converter c;
    w::EMailFile f;
    // The list of 126 is the largest primary list that fits, and 124 copies with one item are the
    // most their area takes. If both lists drew on the same storage, this file would fail with
    // 104.
    f.message.primary = recipients(126);
    f.email.copies = recipients(124);
    f.email.contents = {w::textItem()};
    f.texts = {"Text.\r\n"};
    const Conversion run = c.convert(c.put("A.PLX", f), kAnsiText | DatabaseExport);
    EXPECT_EQ(run.result(), 0);
    size_t rows = 0;
    // The increment moves past the start of the last hit; without it find would return the same
    // position for ever. The quoted type column appears once per row, so 126 + 124 recipients give
    // 250.
    for (size_t at = 0; (at = run.output.find("\"E-Mail\"", at)) != std::string::npos; ++at) ++rows;
    EXPECT_EQ(rows, 250u);
}

}  // namespace
