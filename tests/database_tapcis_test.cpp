// The database export and TapCIS writers: quoting and cutting of fields, the
// two short date forms, and how the record text is prepared.
#include <gtest/gtest.h>

#include <string>

#include "convert_test_support.h"

namespace w = kavrin::writer;
using namespace kavrin::test;

namespace {

// Without AnsiCharset the output is converted to the OEM character set, which would change every
// byte above 0x7F. Tests that are not about that conversion keep it switched off with these flags.
constexpr uint16_t kAnsiText = AnsiCharset | MessageText;

// The fixed values here are repeated in the expected outputs below: message 7, section "S",
// service "F", Ann to Bob on 5 March 1995 at 14:03:09. Changing one means changing those texts and
// the markers subjectField() searches for.
w::ForumMessageFile forumMessage(const std::string &subject, const std::string &text = "Text.") {
    w::ForumMessageFile f;
    f.common.created = w::cimDate(1995, 3, 5, 14, 3, 9);
    f.common.subject = subject;
    f.commonMessage.subject = subject;
    f.commonMessage.authorName = "Ann";
    f.commonMessage.authorAddress = "1,1";
    f.commonMessage.recipientName = "Bob";
    f.commonMessage.recipientAddress = "2,2";
    f.forumMessage.messageId = 7;
    f.forumMessage.sectionName = "S";
    f.forumMessage.serviceName = "F";
    f.text = text;
    return f;
}

// The Subject field of the only row of a database export.
std::string subjectField(const std::string &output) {
    // The subject is found by its neighbours, the message number 7 and parent 0 before it and the
    // recipient Bob after it. Looking for the next quote would not do, since the subjects tested
    // here hold quotes themselves.
    const std::string before = "\"7\",\"0\",\"";
    const size_t start = output.find(before);
    // The two failures return different marker texts, so a failed comparison shows whether the row
    // or its end was not found.
    if (start == std::string::npos) return "<no row>";
    const size_t from = start + before.size();
    const size_t end = output.find("\",\"Bob\",", from);
    return end == std::string::npos ? "<no end>" : output.substr(from, end - from);
}

// ---- Fields ---------------------------------------------------------------------

struct FieldCase {
    // Becomes part of the test's name, so it must be unique in the list and hold only letters and
    // digits.
    const char *name;
    std::string subject;
    std::string field;
};

class DatabaseField : public ::testing::TestWithParam<FieldCase> {};

// The limit counts the characters after doubling, not those of the subject: 200 characters with
// 100 quotes would need 300 and are cut, though the subject itself is shorter than 255.
TEST_P(DatabaseField, QuotesAreDoubledAndFieldCutAt255) {
    const FieldCase &k = GetParam();
    Converter c;
    const Conversion run = c.convert(c.put("A.MSG", forumMessage(k.subject)), kAnsiText | DatabaseExport);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(subjectField(run.output), k.field);
    EXPECT_LE(subjectField(run.output).size(), 255u);
}

std::string alternating(size_t pairs) {
    std::string s;
    for (size_t i = 0; i < pairs; ++i) s += "a\"";
    return s;
}

// What alternating() becomes in a quoted field: three characters for each pair, so 85 pairs fill
// exactly 3 * 85 = 255 characters.
std::string doubledAlternating(size_t pairs) {
    std::string s;
    for (size_t i = 0; i < pairs; ++i) s += "a\"\"";
    return s;
}

// In the case that must not split a pair, 100 letters and 77 doubled quotes make 254 characters;
// one more pair would need 256, so the field stops one short. With 253 letters the pair ends
// exactly at 255 and is kept, and only the "b" after it is lost.
INSTANTIATE_TEST_SUITE_P(
    Fields, DatabaseField,
    ::testing::Values(
        FieldCase{"PlainText", "Hello", "Hello"},
        FieldCase{"QuoteDoubled", "He said \"hi\"", "He said \"\"hi\"\""},
        FieldCase{"Exactly255", std::string(255, 'x'), std::string(255, 'x')},
        // 200 characters with 100 quotes: 300 after doubling, cut to 255
        // where the cut falls between two doubled quotes.
        FieldCase{"AlternatingQuotesCutTo255", alternating(100), doubledAlternating(85)},
        // Here the 255th character would be the first quote of a pair: the
        // pair is left out whole and the field holds 254 characters.
        FieldCase{"CutNeverSplitsADoubledQuote", std::string(100, 'a') + std::string(100, '"'),
                  std::string(100, 'a') + std::string(154, '"')},
        FieldCase{"QuoteAsLastCharacterThatFits", std::string(253, 'a') + "\"b",
                  std::string(253, 'a') + "\"\""}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(DatabaseField, NulInsideStringEndsTheField) {
    Converter c;
    w::ForumMessageFile f = forumMessage("Visible");
    // The length is given because the constructor taking only a pointer would stop at the zero
    // byte and the file would hold just "Vis". Only this copy of the subject is changed, which
    // also shows that the row takes its subject from here and not from the common header.
    f.commonMessage.subject = w::PString(std::string("Vis\0ible", 8));
    const Conversion run = c.convert(c.put("A.MSG", f), kAnsiText | DatabaseExport);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(subjectField(run.output), "Vis");
}

TEST(DatabaseField, LongPathIsCutTo255) {
    Converter c;
    // A directory of 250 characters plus "/A.MSG" already makes 256, so the path is over the limit
    // wherever the test directory lies, while no single name in it exceeds the 255 that common
    // file systems allow.
    const std::string dir(250, 'd');
    const std::string path = c.put(dir + "/A.MSG", forumMessage("S"));
    ASSERT_GT(path.size(), 255u);
    const Conversion run = c.convert(path, kAnsiText | DatabaseExport);
    ASSERT_EQ(run.result(), 0);
    // Compares everything before the second field, so the closing quote is checked too: it comes
    // on top of the 255 characters and is not cut away with the rest of the path.
    EXPECT_EQ(run.output.substr(0, run.output.find(",\"Forum message\"")),
              std::string(kDatabaseHeader) + "\"" + path.substr(0, 255) + "\"");
}

// ---- Text of rows and records --------------------------------------------------------

TEST(DatabaseText, QuotesOfTextAreDoubledOnceAndTextIsNeverCut) {
    Converter c;
    // At 414 characters the text is well over the limit for the other fields, so applying that
    // limit to the text would cut the row short.
    const std::string text = "Say \"cheese\". " + std::string(400, 'z');
    const std::string path = c.put("A.MSG", forumMessage("S", text));
    const Conversion run = c.convert(path, kAnsiText | DatabaseExport);
    ASSERT_EQ(run.result(), 0);
    // The whole row is compared, which fixes the order of the columns: path, kind, forum, section,
    // message, parent, subject, recipient and address, author and address, date, time, text. Only
    // the inner quotes of the text are doubled.
    EXPECT_EQ(run.output, std::string(kDatabaseHeader) + "\"" + path +
                              "\",\"Forum message\",\"F\",\"S\",\"7\",\"0\",\"S\",\"Bob\",\"2,2\",\"Ann\",\"1,1\","
                              "\"03/05/95\",\"14:03:09\",\"Say \"\"cheese\"\". " +
                              std::string(400, 'z') + "\"\r\n");
}

// Doubled, these quotes would not fit the body buffer: the field must still
// hold every quote doubled, or a lone quote would end it early.
TEST(DatabaseText, QuotesBeyondBufferRoomAreStillAllDoubled) {
    Converter c;
    // Doubling turns these 40000 quotes into 80000, which is why the expected row below holds the
    // string twice in a row.
    const std::string quotes(40000, '"');
    const std::string path = c.put("A.MSG", forumMessage("S", "begin " + quotes + " end"));
    const Conversion run = c.convert(path, kAnsiText | DatabaseExport);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, std::string(kDatabaseHeader) + "\"" + path +
                              "\",\"Forum message\",\"F\",\"S\",\"7\",\"0\",\"S\",\"Bob\",\"2,2\",\"Ann\",\"1,1\","
                              "\"03/05/95\",\"14:03:09\",\"begin " +
                              quotes + quotes + " end\"\r\n");
}

// Both recipients' rows carry the same text. The second search begins after the first hit, so it
// fails if the text is doubled again for the second row, which would then show four quotes where
// two belong.
TEST(DatabaseText, EmailTextQuotesDoubledInEveryRow) {
    Converter c;
    w::EMailFile f;
    f.message.primary = {w::recipient("Bob", "2,2"), w::recipient("Cy", "3,3")};
    f.email.contents = {w::textItem()};
    f.texts = {"a \"b\" c"};
    const Conversion run = c.convert(c.put("A.PLX", f), kAnsiText | DatabaseExport);
    ASSERT_EQ(run.result(), 0);
    const std::string field = ",\"a \"\"b\"\" c\"\r\n";
    const size_t first = run.output.find(field);
    ASSERT_NE(first, std::string::npos) << run.output;
    EXPECT_NE(run.output.find(field, first + 1), std::string::npos) << run.output;
}

// TapCIS records have no quoted fields, so nothing needs doubling; the text stands between the
// empty line after the header and the one that ends the record.
TEST(TapcisText, QuotesStayAsTheyAre) {
    Converter c;
    const Conversion run = c.convert(c.put("A.MSG", forumMessage("S", "Say \"cheese\".")), kAnsiText | TapcisFormat);
    ASSERT_EQ(run.result(), 0);
    EXPECT_NE(run.output.find("\r\n\r\nSay \"cheese\".\r\n\r\n"), std::string::npos) << run.output;
}

// With a tab size of 4 the tab after "a" fills columns two to four, giving three spaces, and both
// empty lines go. The 100 letters stay on one line without indent, although wrapping at 65 is
// switched on and a margin of 5 is set.
TEST(DatabaseText, TabsAndEmptyLinesFollowTheFlagsButLinesAreNeverWrapped) {
    Converter c;
    const std::string longLine(100, 'w');
    const std::string path = c.put("A.MSG", forumMessage("S", "a\tb\r\n\r\n\r\n" + longLine));
    const Conversion run = c.convert(path, kAnsiText | DatabaseExport | ExpandTabs | StripEmptyLines | LineWrap,
                                     RunSettings{.leftMargin = 5, .lineLength = 65, .tabSize = 4});
    ASSERT_EQ(run.result(), 0);
    EXPECT_NE(run.output.find(",\"a   b\r\n" + longLine + "\"\r\n"), std::string::npos) << run.output;
}

// The first line up to "lambda" is 63 characters long, and " mu" would make it 66, over the limit
// of 65, so the break falls there. Taking the margin of 5 off the length would leave 60 and move
// "lambda" to the second line, and adding it would indent the text.
TEST(TapcisText, WrapsAtLineLengthWithoutMargin) {
    Converter c;
    const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron";
    const Conversion run = c.convert(c.put("A.MSG", forumMessage("S", words)), kAnsiText | TapcisFormat | LineWrap,
                                     RunSettings{.leftMargin = 5, .lineLength = 65});
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output,
              "#: 7 S1/S\r\n"
              "    05-Mar-95  14:03:09\r\n"
              "Sb: S\r\n"
              "Fm: Ann 1,1\r\n"
              "To: Bob 2,2\r\n"
              "\r\n"
              "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda\r\n"
              "mu nu xi omicron\r\n"
              "\r\n");
}

// Leaving out AnsiCharset asks for OEM output: a-umlaut goes from 0xE4 to 0x84 and its capital
// from 0xC4 to 0x8E. One letter sits in the subject and the other in the text, so both paths
// through the conversion are covered.
TEST(TapcisText, OemOutputConvertsRecordStringsAndText) {
    Converter c;
    const Conversion run = c.convert(c.put("A.MSG", forumMessage("K\xE4se", "\xC4rger")), MessageText | TapcisFormat);
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output,
              "#: 7 S1/S\r\n"
              "    05-Mar-95  14:03:09\r\n"
              "Sb: K\x84se\r\n"
              "Fm: Ann 1,1\r\n"
              "To: Bob 2,2\r\n"
              "\r\n"
              "\x8Erger\r\n"
              "\r\n");
}

// ---- Dates ----------------------------------------------------------------------------

struct DateCase {
    const char *name;
    w::CimDate date;
    const char *databaseDate;
    const char *databaseTime;
    // The complete line, with its four leading spaces and its line end, since the test places it
    // directly between the "#:" and "Sb:" lines.
    const char *tapcisLine;
};

class ShortDates : public ::testing::TestWithParam<DateCase> {};

TEST_P(ShortDates, DatabaseAndTapcisDateForms) {
    const DateCase &k = GetParam();
    Converter c;
    w::ForumMessageFile f = forumMessage("S");
    f.common.created = k.date;
    const std::string path = c.put("A.MSG", f);

    const Conversion db = c.convert(path, kAnsiText | DatabaseExport);
    ASSERT_EQ(db.result(), 0);
    // The author's address before and the text after are part of the search, so a date that is
    // right but in another column is not accepted.
    EXPECT_NE(db.output.find(std::string(",\"1,1\",\"") + k.databaseDate + "\",\"" + k.databaseTime + "\",\"Text.\""),
              std::string::npos)
        << db.output;

    const Conversion tapcis = c.convert(path, kAnsiText | TapcisFormat);
    ASSERT_EQ(tapcis.result(), 0);
    EXPECT_EQ(tapcis.output, std::string("#: 7 S1/S\r\n") + k.tapcisLine + "Sb: S\r\nFm: Ann 1,1\r\nTo: Bob 2,2\r\n\r\nText.\r\n\r\n");
}

// Fills the date with the bytes as given, so a month of 0, 13 or 255 reaches the file. The year is
// the stored byte counted from 1970, 25 for 1995, unlike cimDate(), which takes the calendar year.
w::CimDate rawDate(uint8_t day, uint8_t month, uint8_t year) {
    w::CimDate d;
    d.second = 9;
    d.minute = 3;
    d.hour = 14;
    d.day = day;
    d.month = month;
    d.year = year;
    return d;
}

// The year is printed as its last two digits, so 2000 gives "00" and 2001 gives "01". A month
// outside 1 to 12 has no name and TapCIS writes "000" for it, while the database form prints the
// number as stored, so month 255 makes the field one character longer.
INSTANTIATE_TEST_SUITE_P(
    Dates, ShortDates,
    ::testing::Values(
        DateCase{"March1995", w::cimDate(1995, 3, 5, 14, 3, 9), "03/05/95", "14:03:09", "    05-Mar-95  14:03:09\r\n"},
        DateCase{"LastYearBefore2000", w::cimDate(1999, 12, 31, 23, 59, 58), "12/31/99", "23:59:58",
                 "    31-Dec-99  23:59:58\r\n"},
        DateCase{"Year2000", w::cimDate(2000, 1, 2, 0, 0, 0), "01/02/00", "00:00:00", "    02-Jan-00  00:00:00\r\n"},
        DateCase{"Year2001", w::cimDate(2001, 3, 5, 1, 2, 3), "03/05/01", "01:02:03", "    05-Mar-01  01:02:03\r\n"},
        DateCase{"MonthZero", rawDate(5, 0, 25), "00/05/95", "14:03:09", "    05-000-95  14:03:09\r\n"},
        DateCase{"MonthThirteen", rawDate(5, 13, 25), "13/05/95", "14:03:09", "    05-000-95  14:03:09\r\n"},
        DateCase{"MonthByteMax", rawDate(5, 255, 25), "255/05/95", "14:03:09", "    05-000-95  14:03:09\r\n"}),
    [](const auto &p) { return std::string(p.param.name); });

// ---- Rows per recipient and the header line ----------------------------------------------

TEST(DatabaseRows, EmailGivesOneRowPerRecipientWithSameFields) {
    Converter c;
    w::EMailFile f;
    f.common.subject = "Hi";
    f.message.authorName = "Ann";
    f.message.authorAddress = "1,1";
    // The date is set in the message header and not in the common one, because that is where the
    // row of an email takes it from. The subject works the other way round: "Hi" is set only in
    // the common header.
    f.message.created = w::cimDate(1995, 3, 5, 14, 3, 9);
    f.message.primary = {w::recipient("Bob", "2,2"), w::recipient("Cy", "3,3")};
    f.email.copies = {w::recipient("Di", "4,4")};
    f.email.contents = {w::textItem()};
    f.texts = {"Body"};
    const std::string path = c.put("A.PLX", f);
    const Conversion run = c.convert(path, kAnsiText | DatabaseExport);
    ASSERT_EQ(run.result(), 0);
    // Forum, section, message and parent do not exist for an email, but their fields are still
    // written, empty, so that the columns line up with those of the other kinds.
    const std::string start = "\"" + path + "\",\"E-Mail\",\"\",\"\",\"\",\"\",\"Hi\",";
    const std::string end = "\"Ann\",\"1,1\",\"03/05/95\",\"14:03:09\",\"Body\"\r\n";
    // One row for each recipient, the primary ones first in file order and then the copies: Bob,
    // Cy, Di. Nothing in a row tells a copy from a primary recipient.
    EXPECT_EQ(run.output, std::string(kDatabaseHeader) + start + "\"Bob\",\"2,2\"," + end + start + "\"Cy\",\"3,3\"," + end +
                              start + "\"Di\",\"4,4\"," + end);
}

TEST(DatabaseRows, EmailWithoutRecipientsGivesNoRow) {
    Converter c;
    w::EMailFile f;
    f.email.contents = {w::textItem()};
    f.texts = {"Body"};
    const Conversion run = c.convert(c.put("A.PLX", f), kAnsiText | DatabaseExport);
    EXPECT_EQ(run.result(), 0);
    // A message with nobody to list counts as converted, with code 0, and its text does not appear
    // at all; the header line is written regardless of rows.
    EXPECT_EQ(run.output, kDatabaseHeader);
}

TEST(DatabaseRows, HeaderLineOnceForSeveralFilesOfEveryKind) {
    Converter c;
    w::DisplayArticleFile article;
    article.text = "Article.";
    w::NewsStoryFile story;
    story.text = "Story.";
    const Conversion run = c.convert(
        {c.put("A.MSG", forumMessage("S")), c.put("B.ART", article), c.put("C.NWS", story)}, kAnsiText | DatabaseExport);
    ASSERT_EQ(run.reports.size(), 3u);
    for (const Reported &r : run.reports) EXPECT_EQ(r.code, 0);
    // rfind() with position 0 only tests whether the output starts with the header line. The
    // search from position 1 below then finds any further one, so together they demand exactly
    // one, at the top.
    EXPECT_EQ(run.output.rfind(kDatabaseHeader, 0), 0u);
    EXPECT_EQ(run.output.find(kDatabaseHeader, 1), std::string::npos);
    EXPECT_NE(run.output.find("\"Forum message\""), std::string::npos);
    EXPECT_NE(run.output.find("\"Display article\""), std::string::npos);
    EXPECT_NE(run.output.find("\"News story\""), std::string::npos);
}

// TapCIS wins over the database format when both are asked for.
TEST(TapcisRecords, TapcisTakesPrecedenceOverDatabase) {
    Converter c;
    const Conversion run = c.convert(c.put("A.MSG", forumMessage("S")), kAnsiText | TapcisFormat | DatabaseExport);
    ASSERT_EQ(run.result(), 0);
    // The two flags act separately: DatabaseExport still puts its header line at the top of the
    // output, while the record below it is in TapCIS form.
    EXPECT_EQ(run.output, std::string(kDatabaseHeader) +
                              "#: 7 S1/S\r\n    05-Mar-95  14:03:09\r\nSb: S\r\nFm: Ann 1,1\r\nTo: Bob 2,2\r\n\r\nText.\r\n\r\n");
}

// ---- Thread records ---------------------------------------------------------------------------

TEST(TapcisRecords, ThreadMessageWithRepliesEndsWithReplyCount) {
    Converter c;
    w::ForumThreadFile f;
    // The common header and the thread carry different subjects on purpose: the TapCIS records
    // show the common one and the database rows the thread's own, so mixing them up fails the
    // test.
    f.common.subject = "Common subject";
    f.thread.sectionId = 3;
    f.thread.sectionName = "Help";
    f.thread.forumName = "Hobby";
    f.thread.subject = "Thread subject";
    w::ForumThreadMessage top;
    top.header.messageId = 100;
    // The count printed is this stored number. The file holds only one reply, so a converter that
    // counted the messages would print 1 and fail.
    top.header.replies = 3;
    top.header.created = w::cimDate(1996, 7, 8, 9, 10, 11);
    top.header.authorName = "Ann";
    top.header.authorAddress = "1,1";
    top.header.recipientName = "All";
    top.text = "Question.";
    w::ForumThreadMessage reply;
    reply.header.messageId = 101;
    // In TapCIS form the parent's number goes in front of the subject, as "#100-"; in the database
    // row it fills the parent column, where the top message has 0.
    reply.header.parentId = 100;
    reply.header.created = w::cimDate(1996, 7, 9, 1, 2, 3);
    reply.header.authorName = "Bob";
    reply.header.authorAddress = "2,2";
    reply.header.recipientName = "Ann";
    reply.header.recipientAddress = "1,1";
    reply.text = "Answer.";
    f.messages = {top, reply};
    const std::string path = c.put("A.THD", f);

    const Conversion tapcis = c.convert(path, kAnsiText | TapcisFormat);
    ASSERT_EQ(tapcis.result(), 0);
    // The line with the number of replies follows the text of the top message only; the reply,
    // whose count is not set, ends with its text and an empty line. The recipient "All" has no
    // address, but the space before it is still written.
    EXPECT_EQ(tapcis.output,
              "#: 100 S3/Help\r\n"
              "    08-Jul-96  09:10:11\r\n"
              "Sb: Common subject\r\n"
              "Fm: Ann 1,1\r\n"
              "To: All \r\n"
              "\r\n"
              "Question.\r\n"
              "\r\n"
              "Number of Replies: 3\r\n"
              "\r\n"
              "#: 101 S3/Help\r\n"
              "    09-Jul-96  01:02:03\r\n"
              "Sb: #100-Common subject\r\n"
              "Fm: Bob 2,2\r\n"
              "To: Ann 1,1\r\n"
              "\r\n"
              "Answer.\r\n"
              "\r\n");

    // The same file gives one row for each message, with forum and section repeated from the
    // thread header. Dates put the month first here, so 8 July is 07/08/96, and the row has no
    // column for the number of replies.
    const Conversion db = c.convert(path, kAnsiText | DatabaseExport);
    ASSERT_EQ(db.result(), 0);
    const std::string start = "\"" + path + "\",\"Forum thread\",\"Hobby\",\"Help\",";
    EXPECT_EQ(db.output, std::string(kDatabaseHeader) + start +
                             "\"100\",\"0\",\"Thread subject\",\"All\",\"\",\"Ann\",\"1,1\",\"07/08/96\",\"09:10:11\","
                             "\"Question.\"\r\n" +
                             start +
                             "\"101\",\"100\",\"Thread subject\",\"Ann\",\"1,1\",\"Bob\",\"2,2\",\"07/09/96\","
                             "\"01:02:03\",\"Answer.\"\r\n");
}

}  // namespace
