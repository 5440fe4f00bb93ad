// The line-format writers, checked byte for byte in the file they write
// (every LF reaches it as CR LF).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kavrinw.h"
#include "platform/text_file.h"
#include "text_engine.h"

namespace kavrin {
namespace {

std::string rep(char c, size_t n) { return std::string(n, c); }

// The rule characters expected when AnsiCharset is clear; with the flag set the writers use '='
// and '-' instead.
const char kOemDouble = static_cast<char>(0xCD);
const char kOemSingle = static_cast<char>(0xC4);

// Gives each test a RunContext that writes to a file of its own. A test sets up ctx, calls the
// writer, then calls written() once at the end, since that closes the output.
class TextWriters : public ::testing::Test {
protected:
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info->name();
        // Names of parameterised tests contain a slash, as in WritesLongFormOrUndefined/Year2000,
        // which would otherwise be taken as a directory in the path.
        for (char &c : name)
            if (c == '/') c = '_';
        path_ = ::testing::TempDir() + "text_engine_" + std::to_string(getpid()) + "_" + name + ".txt";
        ASSERT_TRUE(out_.open(path_, platform::TextFileWriter::Mode::Truncate));
        ctx.out = &out_;
        // With this default a full rule line is 79 characters, one less than the line length.
        // Tests that need another width overwrite it before writing.
        ctx.lineLength = 80;
    }
    void TearDown() override { std::remove(path_.c_str()); }

    // Closes the output and returns the bytes of the file.
    std::string written() {
        // The file must be closed before it is read back, or output still buffered could be
        // missing from the comparison.
        EXPECT_TRUE(out_.close());
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    RunContext ctx;

private:
    std::string path_;
    platform::TextFileWriter out_;
};

// ---- writeLabelLine -------------------------------------------------------------------

struct LabelCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within the suite.
    const char *name;
    uint16_t lineLength;
    std::string margin, label, value, expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the short case name in
// place of the whole struct.
void PrintTo(const LabelCase &c, std::ostream *os) { *os << c.name; }

class LabelLine : public TextWriters, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LabelLine, WritesLabelAndValueBelowLineLength) {
    const LabelCase &c = GetParam();
    ctx.lineLength = c.lineLength;
    ctx.margin = c.margin;
    writeLabelLine(ctx, c.label.c_str(), c.value.c_str());
    EXPECT_EQ(written(), c.expected);
}

// Label and value together fill at most L - 1 characters. With L = 65 and the 7-character "Label:
// ", 57 value characters fit and the 58th is cut; with L = 80 and a 13-character label, 66 remain.
// The margin comes on top of that limit. A label that already reaches L is written whole, with no
// value after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelLine,
    ::testing::Values(
        LabelCase{"ShortValueWhole", 80, "", "Subject    : ", "Hello", "Subject    : Hello\r\n"},
        LabelCase{"ValueFillingLMinusOneWhole", 65, "", "Label: ", rep('v', 57), "Label: " + rep('v', 57) + "\r\n"},
        LabelCase{"ValueReachingLCut", 65, "", "Label: ", rep('v', 58), "Label: " + rep('v', 57) + "\r\n"},
        LabelCase{"LongValueCutToLMinusOne", 80, "", "Subject    : ", rep('x', 200),
                  "Subject    : " + rep('x', 66) + "\r\n"},
        LabelCase{"MarginNotCounted", 65, "    ", "L: ", rep('v', 70), "    L: " + rep('v', 61) + "\r\n"},
        LabelCase{"EmptyLabelCutsValue", 65, "", "", rep('a', 70), rep('a', 64) + "\r\n"},
        LabelCase{"LabelAsLongAsLineWritesNoValue", 65, "", rep('l', 65), "value", rep('l', 65) + "\r\n"}),
    [](const auto &p) { return p.param.name; });

// ---- writeTwoColumnLine -------------------------------------------------------------------

struct TwoColumnCase {
    // Names the test case; name_ below is the text that goes into the name column.
    const char *name;
    std::string margin, label, name_, address, expected;
};
void PrintTo(const TwoColumnCase &c, std::ostream *os) { *os << c.name; }

class TwoColumnLine : public TextWriters, public ::testing::WithParamInterface<TwoColumnCase> {};

// The label is padded to 11 characters, followed by ": " and the name padded to 26, which makes
// 39. Two spaces bring the address to column 41, so 38 address characters end at 79, the last that
// fit when L is 80. On a second line indented by 13, 66 characters reach the same 79. Labels and
// names longer than their columns are not cut; they push the rest to the right.
TEST_P(TwoColumnLine, WritesOneOfThreeShapes) {
    const TwoColumnCase &c = GetParam();
    ctx.margin = c.margin;
    writeTwoColumnLine(ctx, c.label.c_str(), c.name_.c_str(), c.address.c_str());
    EXPECT_EQ(written(), c.expected);
}

// With L = 80: one line below 39 address characters, the address on an
// indented second line below 67, else a second line cut to 79 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, TwoColumnLine,
    ::testing::Values(
        TwoColumnCase{"ShortAddressOnOneLine", "", "From", "Jane Doe", "70000,123",
                      "From" + rep(' ', 7) + ": Jane Doe" + rep(' ', 18 + 2) + "70000,123\r\n"},
        TwoColumnCase{"AddressOf38OnOneLine", "", "To", "N", rep('a', 38),
                      "To" + rep(' ', 9) + ": N" + rep(' ', 25 + 2) + rep('a', 38) + "\r\n"},
        TwoColumnCase{"AddressOf39OnIndentedSecondLine", "  ", "To", "N", rep('a', 39),
                      "  To" + rep(' ', 9) + ": N" + rep(' ', 25) + "\r\n  " + rep(' ', 13) + rep('a', 39) + "\r\n"},
        TwoColumnCase{"AddressOf66OnIndentedSecondLine", "", "Copy to", "N", rep('a', 66),
                      "Copy to" + rep(' ', 4) + ": N" + rep(' ', 25) + "\r\n" + rep(' ', 13) + rep('a', 66) + "\r\n"},
        TwoColumnCase{"AddressOf67OnCutSecondLine", " ", "Blind Copy", "N", rep('a', 67),
                      " Blind Copy : N" + rep(' ', 25) + "\r\n " + rep('a', 67) + "\r\n"},
        TwoColumnCase{"VeryLongAddressCutTo79", "", "To", "N", rep('a', 120),
                      "To" + rep(' ', 9) + ": N" + rep(' ', 25) + "\r\n" + rep('a', 79) + "\r\n"},
        TwoColumnCase{"LongLabelAndNameNotCut", "", "Label longer", rep('n', 30), "x",
                      "Label longer: " + rep('n', 30) + "  x\r\n"}),
    [](const auto &p) { return p.param.name; });

// ---- writeDateLine ---------------------------------------------------------------------------

struct DateCase {
    const char *name;
    // The year is a byte counted from 1970, so 25 gives 1995 and the largest value, 255, gives
    // 2225.
    CimDate date;
    std::string expected;
};
void PrintTo(const DateCase &c, std::ostream *os) { *os << c.name; }

class DateLine : public TextWriters, public ::testing::WithParamInterface<DateCase> {};

// The text after the date brings its own line feed, as writeDateLine adds none. It is written even
// when the month is outside 1 to 12 and the date reads "(undefined)".
TEST_P(DateLine, WritesLongFormOrUndefined) {
    const DateCase &c = GetParam();
    ctx.margin = "  ";
    writeDateLine(ctx, "Created    : ", c.date, "      1 reply\n");
    EXPECT_EQ(written(), "  Created    : " + c.expected + "      1 reply\r\n");
}

// CimDate fields: second, minute, hour, day, month, year - 1970.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateLine,
    ::testing::Values(DateCase{"Year1995", {9, 3, 14, 5, 3, 25}, "05-Mar-1995 , 14:03:09"},
                      DateCase{"Year1970January", {0, 0, 0, 1, 1, 0}, "01-Jan-1970 , 00:00:00"},
                      DateCase{"Year1999December", {59, 59, 23, 31, 12, 29}, "31-Dec-1999 , 23:59:59"},
                      DateCase{"Year2000", {0, 0, 0, 1, 1, 30}, "01-Jan-2000 , 00:00:00"},
                      DateCase{"Year2001FourDigits", {9, 3, 14, 5, 3, 31}, "05-Mar-2001 , 14:03:09"},
                      DateCase{"LastYearByte", {1, 2, 3, 4, 7, 255}, "04-Jul-2225 , 03:02:01"},
                      DateCase{"MonthZeroUndefined", {9, 3, 14, 5, 0, 25}, "(undefined)"},
                      DateCase{"Month13Undefined", {9, 3, 14, 5, 13, 25}, "(undefined)"}),
    [](const auto &p) { return p.param.name; });

// Entry 0 is a placeholder, so a month byte from 1 to 12 indexes the table directly, without
// subtracting one.
TEST(MonthNames, IndexedByMonthByte) {
    const std::vector<std::string> names(std::begin(kMonthNames), std::end(kMonthNames));
    EXPECT_EQ(names, (std::vector<std::string>{"000", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
                                               "Oct", "Nov", "Dec"}));
}

// ---- writeFileSeparator ---------------------------------------------------------------------------

TEST_F(TextWriters, LineFormatFramesFileWithSeparatorAndEmptyLines) {
    ctx.lineLength = 65;
    ctx.margin = "   ";
    writeFileSeparator(ctx, AnsiCharset, true);
    ctx.out->write("output\n");
    writeFileSeparator(ctx, AnsiCharset, false);
    const std::string rule = "   " + rep('=', 64) + "\r\n";
    // The start call writes the rule and then an empty line, the end call an empty line and then
    // the rule. The margin precedes the rule but not the empty lines.
    EXPECT_EQ(written(), rule + "\r\noutput\r\n\r\n" + rule);
    // The line format leaves the flag alone; only the formfeed format clears it.
    EXPECT_TRUE(ctx.firstFile);
}

// Flags of 0 select the line format with the OEM character, since neither AnsiCharset nor another
// separator style is set.
TEST_F(TextWriters, LineFormatSeparatorUsesOemDoubleLine) {
    writeFileSeparator(ctx, 0, true);
    EXPECT_EQ(written(), rep(kOemDouble, 79) + "\r\n\r\n");
}

TEST_F(TextWriters, LineFormatSeparatorFollowsLongLineLength) {
    ctx.lineLength = 255;
    writeFileSeparator(ctx, AnsiCharset, false);
    EXPECT_EQ(written(), "\r\n" + rep('=', 254) + "\r\n");
}

// The first start call writes nothing but clears firstFile, so the next two each put a formfeed
// directly before the file's text, with no line break. End calls write nothing. In the expected
// string "\ffile" is the escape \f followed by "file".
TEST_F(TextWriters, FormfeedBeforeEverySecondAndLaterFileOnly) {
    for (int file = 0; file < 3; ++file) {
        writeFileSeparator(ctx, FormfeedSeparated, true);
        ctx.out->printf("file %d\n", file);
        writeFileSeparator(ctx, FormfeedSeparated, false);
    }
    EXPECT_EQ(written(), "file 0\r\n\ffile 1\r\n\ffile 2\r\n");
    EXPECT_FALSE(ctx.firstFile);
}

// The decision rests on ctx.firstFile alone, not on whether this output already holds anything: an
// empty file still gets its formfeed.
TEST_F(TextWriters, FormfeedWrittenAtFirstFileWhenFlagAlreadyCleared) {
    ctx.firstFile = false;
    writeFileSeparator(ctx, FormfeedSeparated | AnsiCharset, true);
    EXPECT_EQ(written(), "\f");
}

// The flag must survive, because a later formfeed-separated call would otherwise start with a
// formfeed before the first file.
TEST_F(TextWriters, NoSeparatorsWinsOverFormfeedAndKeepsFirstFileFlag) {
    for (bool atStart : {true, false}) {
        writeFileSeparator(ctx, NoSeparators, atStart);
        writeFileSeparator(ctx, NoSeparators | FormfeedSeparated, atStart);
    }
    EXPECT_EQ(written(), "");
    EXPECT_TRUE(ctx.firstFile);
}

// ---- writeBodyBlock ---------------------------------------------------------------------------------

class BodyBlock : public TextWriters {
protected:
    // Prepares body and has to run before writeBodyBlock. The body holds plain pointers into the
    // two vectors, so these are members that live as long as it does, and data and capacity are
    // set before assign(), which cuts to the capacity.
    void setText(const std::string &text) {
        data_.assign(8192, '\0');
        scratch_.assign(8192, '\0');
        body.data = data_.data();
        body.scratch = scratch_.data();
        body.capacity = static_cast<uint32_t>(data_.size());
        body.assign(text.c_str());
    }
    BodyBuffer body;

private:
    std::vector<char> data_, scratch_;
};

// The last argument, true here, joins soft line breaks: the single break between "one" and "two"
// becomes a space, while the empty line before "three" stays.
TEST_F(BodyBlock, WithoutLineWrapTextWrittenAsItIs) {
    ctx.lineLength = 65;
    setText("one\r\ntwo\r\n\r\nthree");
    writeBodyBlock(ctx, body, AnsiCharset, true);
    EXPECT_EQ(written(), "\r\n" + rep('-', 64) + "\r\n\r\none two\r\n\r\nthree\r\n");
}

// With the last argument false the break between "one" and "two" is kept, unlike in the test
// above.
TEST_F(BodyBlock, OemRuleLineWithoutReflow) {
    setText("one\ntwo");
    writeBodyBlock(ctx, body, 0, false);
    EXPECT_EQ(written(), "\r\n" + rep(kOemSingle, 79) + "\r\n\r\none\r\ntwo\r\n");
}

// The margin is not counted in the wrap width: 70 characters split into 64 and 6, each after a
// margin of two. The empty line gets the margin as well.
TEST_F(BodyBlock, MarginBeforeRuleAndEveryWrappedLine) {
    ctx.lineLength = 65;
    ctx.margin = "  ";
    setText(rep('a', 70) + "\n\nlast");
    writeBodyBlock(ctx, body, AnsiCharset | LineWrap, true);
    EXPECT_EQ(written(), "\r\n  " + rep('-', 64) + "\r\n\r\n  " + rep('a', 64) + "\r\n  " + rep('a', 6) +
                             "\r\n  \r\n  last\r\n");
}

// The text's own last line feed and the one that ends the block give an empty line at the end, and
// that line carries no margin.
TEST_F(BodyBlock, NoMarginAfterFinalLineFeed) {
    ctx.lineLength = 65;
    ctx.margin = " ";
    setText("a\nb\n");
    writeBodyBlock(ctx, body, AnsiCharset | LineWrap, false);
    EXPECT_EQ(written(), "\r\n " + rep('-', 64) + "\r\n\r\n a\r\n b\r\n\r\n");
}

// Margins on body lines come with LineWrap; without it the text follows the rule unindented.
TEST_F(BodyBlock, MarginOnlyBeforeRuleWithoutLineWrap) {
    ctx.lineLength = 65;
    ctx.margin = "  ";
    setText("a\nb");
    writeBodyBlock(ctx, body, AnsiCharset, false);
    EXPECT_EQ(written(), "\r\n  " + rep('-', 64) + "\r\n\r\na\r\nb\r\n");
}

// NoSeparators concerns the separators between files and does not suppress this rule. The empty
// text still gets its closing line feed.
TEST_F(BodyBlock, EmptyTextStillHasRuleLine) {
    setText("");
    writeBodyBlock(ctx, body, AnsiCharset | LineWrap | NoSeparators, true);
    EXPECT_EQ(written(), "\r\n" + rep('-', 79) + "\r\n\r\n\r\n");
}

// With a tab size of 4 the tab after "a" runs from column 1 to column 4, which makes three spaces.
// DatabaseExport doubles each quote.
TEST_F(BodyBlock, TextNormalisedWithRunTabSize) {
    ctx.tabSize = 4;
    setText("a\tb \"q\"");
    writeBodyBlock(ctx, body, AnsiCharset | ExpandTabs | DatabaseExport, true);
    EXPECT_EQ(written(), "\r\n" + rep('-', 79) + "\r\n\r\na   b \"\"q\"\"\r\n");
}

// ---- BodyBuffer ---------------------------------------------------------------------------------------

TEST(BodyBufferText, AssignCutsToBuffer) {
    // Filling with 'x' leaves no NUL in the buffer, so the string check below passes only if
    // assign() writes the terminator itself.
    std::vector<char> data(8, 'x');
    BodyBuffer b;
    b.data = data.data();
    b.capacity = 8;
    b.assign("<Read error in message body>");
    // Of the 8 bytes one is kept for the NUL, which leaves 7 characters.
    EXPECT_EQ(b.length, 7u);
    EXPECT_STREQ(b.text(), "<Read e");
}

// The bytes after the first NUL do not count, even though "cd" still lies within the capacity.
TEST(BodyBufferText, MeasureStopsAtFirstNul) {
    char data[16] = "ab\0cd";
    BodyBuffer b;
    b.data = data;
    b.capacity = sizeof data;
    b.measure();
    EXPECT_EQ(b.length, 2u);
}

// With no NUL in the buffer the last byte is given up for one, so 6 bytes yield a length of 5 and
// text() stays a terminated string.
TEST(BodyBufferText, MeasureOfUnterminatedBufferTerminatesIt) {
    std::vector<char> data(6, 'x');
    BodyBuffer b;
    b.data = data.data();
    b.capacity = 6;
    b.measure();
    EXPECT_EQ(b.length, 5u);
    EXPECT_EQ(data[5], '\0');
}

}  // namespace
}  // namespace kavrin
