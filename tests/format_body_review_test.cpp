// formatBody and the plain in-place passes, each checked on its own against
// whole expected texts at the index limits of every rule, so that a rule read
// the same wrong way in both cannot go unseen.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format_body_reference.h"
#include "kavrinw.h"
#include "platform/text_file.h"
#include "text_engine.h"

namespace kavrin {
namespace {

std::string rep(char c, size_t n) { return std::string(n, c); }

// Spells line feeds, carriage returns, tabs and other bytes outside printable ASCII as escapes, so
// that a failed comparison shows them: byte 0x1A appears as a backslash, an x and 1A.
std::string visible(const std::string &s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned, since a negative char would fail the range test below and
    // give a negative index into kHex; 0xEE gives 14 and 14.
    for (unsigned char c : s) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// One table row: an input, the arguments handed alike to formatBody and to the in-place passes,
// and the whole text both must produce.
struct Case {
    // Becomes the last part of the test name, so it must be unique within its suite and consist of
    // letters and digits.
    const char *name;
    std::string input;
    uint16_t flags;
    bool reflow;
    uint16_t lineLength;
    uint16_t tabSize;
    std::string expected;
    size_t capacity = 0;  // 0: plenty of room
    // False where a pass has to stop for lack of room; expected then holds the text as far as the
    // passes got.
    bool complete = true;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

struct Result {
    std::string text;
    bool complete;
};

// An explicit capacity must be at least input.size() + 1, because both runners write the
// terminator at data[input.size()] without a check.
size_t capacityOf(const Case &c) { return c.capacity ? c.capacity : c.input.size() + 4096; }

Result runFormatBody(const Case &c, bool withScratch) {
    // The filler is not zero, so a terminator that was not written shows up in the check after the
    // call instead of being there by chance.
    std::vector<char> data(capacityOf(c), '\xEE'), scratch(data.size(), '\xEE');
    std::memcpy(data.data(), c.input.data(), c.input.size());
    data[c.input.size()] = '\0';
    BodyBuffer body;
    body.data = data.data();
    // A null scratch pointer makes the second variant of each row: formatBody has to give the same
    // text without a second buffer.
    body.scratch = withScratch ? scratch.data() : nullptr;
    body.capacity = static_cast<uint32_t>(data.size());
    body.length = static_cast<uint32_t>(c.input.size());
    const bool complete = formatBody(body, c.flags, c.reflow, c.lineLength, c.tabSize);
    // Text and length are read through body, not through the local vectors, so the check follows
    // whatever body.data points to after the call. The string is copied out before the vectors are
    // destroyed.
    EXPECT_EQ(body.data[body.length], '\0');
    return {std::string(body.data, body.length), complete};
}

// Same set-up as runFormatBody, but there is one buffer, and n is passed by reference and comes
// back as the new length.
Result runInPlace(const Case &c) {
    std::vector<char> data(capacityOf(c), '\xEE');
    std::memcpy(data.data(), c.input.data(), c.input.size());
    data[c.input.size()] = '\0';
    size_t n = c.input.size();
    const bool complete =
        reference::formatBodyInPlace(data.data(), data.size(), n, c.flags, c.reflow, c.lineLength, c.tabSize);
    EXPECT_EQ(data[n], '\0');
    return {std::string(data.data(), n), complete};
}

class FormatBodyRule : public ::testing::TestWithParam<Case> {};

// Runs each row three times: formatBody with scratch, formatBody without, then the in-place
// passes. Each result is compared with the expected text and not with another result, so a mistake
// shared by both implementations still fails.
TEST_P(FormatBodyRule, BothImplementationsGiveExpectedText) {
    const Case &c = GetParam();
    for (bool withScratch : {true, false}) {
        SCOPED_TRACE(withScratch ? "formatBody with scratch buffer" : "formatBody without scratch buffer");
        const Result r = runFormatBody(c, withScratch);
        EXPECT_EQ(r.complete, c.complete);
        EXPECT_EQ(visible(r.text), visible(c.expected));
    }
    SCOPED_TRACE("in-place passes");
    const Result r = runInPlace(c);
    EXPECT_EQ(r.complete, c.complete);
    EXPECT_EQ(visible(r.text), visible(c.expected));
}

constexpr uint16_t kNone = 0;
// Names for the bare booleans in the rows: the first pair is the reflow argument, the pair below
// it the expected return value.
constexpr bool kReflow = true, kKeep = false;
constexpr bool kStopped = false, kDone = true;

// A removal pulls the next byte into the current place, and that byte is not looked at again. In
// "a\x1A\r\n\r\nb" the mark at index 1 goes, the first CR slides into index 1 and stays, and the
// second CR is examined and removed, which leaves "a\r\n\nb". Three EOF marks leave one for the
// same reason.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, FormatBodyRule,
    ::testing::Values(
        Case{"CrLfThenEofMarkGiveOneLf", "text\r\n\x1A", kNone, kKeep, 80, 8, "text\n"},
        Case{"CrMovedIntoPlaceOfEofMarkStays", "\x1A\r\nx", kNone, kKeep, 80, 8, "\r\nx"},
        Case{"EofMarkMovedIntoPlaceStays", "\x1A\x1A\x1A", kNone, kKeep, 80, 8, "\x1A"},
        Case{"CrLfPairsInARowAllLoseCr", "\r\n\r\n\r\n", kNone, kKeep, 80, 8, "\n\n\n"},
        Case{"EofMarkBeforeTwoCrLfKeepsFirstCr", "a\x1A\r\n\r\nb", kNone, kKeep, 80, 8, "a\r\n\nb"},
        Case{"CrAtEndKept", "a\r", kNone, kKeep, 80, 8, "a\r"}),
    [](const auto &p) { return p.param.name; });

// An LF is judged by its neighbours at the moment it is reached. In "ab\n@lc\nd" the first LF
// becomes a space because literal mode is not on yet, and the second is kept. In "@la@l\nb" the
// closing marker vanishes and the LF that takes its place is examined with literal mode off, so it
// is joined. The look-ahead for "@b" needs two bytes after the LF: "a\n@b" just has them, "a\n@"
// does not.
INSTANTIATE_TEST_SUITE_P(
    LineFeedRules, FormatBodyRule,
    ::testing::Values(
        Case{"SoftBreakJoinedParagraphKept", "one\ntwo\n\nthree", kNone, kReflow, 80, 8, "one two\n\nthree"},
        Case{"IndentedNextLineKeepsBreak", "one\n two", kNone, kReflow, 80, 8, "one\n two"},
        Case{"LiteralModeKeepsBreakBothMarkersVanish", "@lone\ntwo@l", kNone, kReflow, 80, 8, "one\ntwo"},
        Case{"BreakLookAheadWithTwoBytesLeft", "a\n@b", kNone, kReflow, 80, 8, "a\n"},
        Case{"LfBeforeFinalAtSignJoined", "a\n@", kNone, kReflow, 80, 8, "a @"},
        Case{"LfBeforeOtherAtSequenceJoined", "a\n@x", kNone, kReflow, 80, 8, "a @x"},
        Case{"BreakLookAheadAfterParagraphBreak", "a\n\n@bx", kNone, kReflow, 80, 8, "a\n\nx"},
        Case{"BreakLookAheadWithoutReflow", "a\n@bc", kNone, kKeep, 80, 8, "a\nc"},
        Case{"ByteAfterRemovedBreakMarkerExamined", "a\n@b@@", kNone, kReflow, 80, 8, "a\n@"},
        Case{"LfAfterRemovedBreakMarkerIsParagraph", "a\n@b\nb", kNone, kReflow, 80, 8, "a\n\nb"},
        Case{"LeadingLfNeverJoined", "\nabc", kNone, kReflow, 80, 8, "\nabc"},
        Case{"LeadingLfBeforeBreakMarker", "\n@bx", kNone, kReflow, 80, 8, "\nx"},
        Case{"FinalLfJoined", "abc\n", kNone, kReflow, 80, 8, "abc "},
        Case{"LiteralModeOnlyForLaterLfs", "ab\n@lc\nd", kNone, kReflow, 80, 8, "ab c\nd"},
        Case{"LfAfterLiteralEndReexamined", "@la@l\nb", kNone, kReflow, 80, 8, "a b"},
        Case{"EveryLfKeptWithoutReflow", "a\nb\nc", kNone, kKeep, 80, 8, "a\nb\nc"}),
    [](const auto &p) { return p.param.name; });

// After "@@" the remaining sign is stepped over, so "@@@" gives "@@": the last sign has no
// follower and stays. In "a@b\n\n\n@by" the first marker goes and its three LFs are skipped as a
// run; the second marker is therefore met on its own and turns into a fourth LF, where an examined
// LF before it would have swallowed it.
INSTANTIATE_TEST_SUITE_P(
    AtSignRules, FormatBodyRule,
    ::testing::Values(
        Case{"EscapedAtSign", "a@@b", kNone, kReflow, 80, 8, "a@b"},
        Case{"EscapedAtSignDoesNotSwitchLiteral", "a@@lb\nc", kNone, kReflow, 80, 8, "a@lb c"},
        Case{"RemainingAtSignNotExaminedAgain", "@@@", kNone, kReflow, 80, 8, "@@"},
        Case{"FourAtSignsGiveTwo", "@@@@", kNone, kReflow, 80, 8, "@@"},
        Case{"EscapedAtSignBeforeBNotABreak", "a@@bc", kNone, kReflow, 80, 8, "a@bc"},
        Case{"LiteralMarkerAtEndRemoved", "a@l", kNone, kReflow, 80, 8, "a"},
        Case{"UpperCaseLettersAreNoMarkup", "a@L@B", kNone, kReflow, 80, 8, "a@L@B"},
        Case{"BreakMarkerBeforeLfKeptWithReflow", "line@b\nnext", kNone, kReflow, 80, 8, "line\nnext"},
        Case{"BreakMarkerBecomesLf", "x@by", kNone, kReflow, 80, 8, "x\ny"},
        Case{"LfMadeFromBreakMarkerNotJoined", "ab@bc\nd", kNone, kReflow, 80, 8, "ab\nc d"},
        Case{"ByteAfterSkippedLfsExamined", "a@b\n@lx\ny", kNone, kReflow, 80, 8, "a\nx\ny"},
        Case{"BreakMarkerSkipsWholeLfRun", "a@b\n\n\n@by", kNone, kReflow, 80, 8, "a\n\n\n\ny"},
        Case{"BreakMarkerAtStartBeforeLf", "@b\nx", kNone, kReflow, 80, 8, "\nx"},
        Case{"BreakMarkerBeforeFinalLfKeepsIt", "x@b\n", kNone, kReflow, 80, 8, "x\n"},
        Case{"BreakMarkerAtEndBecomesLf", "x@b", kNone, kReflow, 80, 8, "x\n"},
        Case{"AtSignAtEndKept", "a@", kNone, kReflow, 80, 8, "a@"}),
    [](const auto &p) { return p.param.name; });

// A line may fill lineLength - 1 columns: 64 for length 65, 19 for length 20. Exactly 64 columns
// fit when an LF follows, but get a break at the end of the text. With length 20 and tab size 5,
// "abc" and the tab reach column 5, and 14 more letters reach 19, so the cut falls before "rs".
// The break nearest the limit wins, whether space or hyphen; a hyphen counts only from the second
// byte of the line up to the last column that fits.
INSTANTIATE_TEST_SUITE_P(
    Wrap, FormatBodyRule,
    ::testing::Values(
        Case{"LongWordCutAfter64", rep('w', 100), LineWrap, kKeep, 65, 8, rep('w', 64) + "\n" + rep('w', 36)},
        Case{"HyphenAs64thCharacterBreaksAfterIt", rep('a', 63) + "-" + rep('b', 10), LineWrap, kKeep, 65, 8,
             rep('a', 63) + "-\n" + rep('b', 10)},
        Case{"HyphenAs65thCharacterNoBreak", rep('a', 64) + "-" + rep('b', 10), LineWrap, kKeep, 65, 8,
             rep('a', 64) + "\n-" + rep('b', 10)},
        Case{"LineOf64BeforeLfFits", rep('a', 64) + "\nbbb", LineWrap, kKeep, 65, 8, rep('a', 64) + "\nbbb"},
        Case{"LastLineOf64DoesNotFit", rep('a', 64), LineWrap, kKeep, 65, 8, rep('a', 64) + "\n"},
        Case{"LastLineOf64BreaksAtItsSpace", rep('a', 30) + " " + rep('b', 33), LineWrap, kKeep, 65, 8,
             rep('a', 30) + "\n" + rep('b', 33)},
        Case{"LastLineOf63Fits", rep('a', 63), LineWrap, kKeep, 65, 8, rep('a', 63)},
        Case{"TabPastLimitBeforeLfFits", rep('a', 60) + "\t\nb", LineWrap, kKeep, 65, 8, rep('a', 60) + "\t\nb"},
        Case{"TabPastLimitAtEndCutAfterIt", rep('a', 60) + "\t", LineWrap, kKeep, 65, 8, rep('a', 60) + "\t\n"},
        Case{"TabPastLimitCutBeforeNextByte", rep('a', 60) + "\tb", LineWrap, kKeep, 65, 8, rep('a', 60) + "\t\nb"},
        Case{"TabWidthFollowsColumnAndTabSize", "abc\tdefghijklmnopqrs", LineWrap, kKeep, 20, 5,
             "abc\tdefghijklmnopq\nrs"},
        Case{"SpaceAsFirstByteThatDoesNotFit", "aaa " + rep('b', 15) + " ccc", LineWrap, kKeep, 20, 8,
             "aaa " + rep('b', 15) + "\nccc"},
        Case{"LaterHyphenBeatsEarlierSpace", "aaa bbbb-" + rep('c', 12), LineWrap, kKeep, 20, 8,
             "aaa bbbb-\n" + rep('c', 12)},
        Case{"LaterSpaceBeatsEarlierHyphen", "aa-bbbb " + rep('c', 12), LineWrap, kKeep, 20, 8,
             "aa-bbbb\n" + rep('c', 12)},
        Case{"HyphenAsSecondByteBreaks", "a-" + rep('b', 30), LineWrap, kKeep, 20, 8,
             "a-\n" + rep('b', 19) + "\n" + rep('b', 11)},
        Case{"HyphenAsFirstByteNoBreak", "-" + rep('b', 30), LineWrap, kKeep, 20, 8,
             "-" + rep('b', 18) + "\n" + rep('b', 12)},
        Case{"NextLineStartsAfterReplacedSpace", rep('a', 19) + "  b", LineWrap, kKeep, 20, 8,
             rep('a', 19) + "\n b"},
        Case{"RestAfterHyphenBreakMeasuredAgain", rep('a', 18) + "-" + rep('b', 25), LineWrap, kKeep, 20, 8,
             rep('a', 18) + "-\n" + rep('b', 19) + "\n" + rep('b', 6)},
        Case{"LfEndsMeasuredLine", "aaa\n" + rep('b', 30), LineWrap, kKeep, 20, 8,
             "aaa\n" + rep('b', 19) + "\n" + rep('b', 11)},
        Case{"EmptyLinesFit", "\n\nx", LineWrap, kKeep, 20, 8, "\n\nx"}),
    [](const auto &p) { return p.param.name; });

// A tab in column 5 gives three spaces for size 8 and size 4 alike, as both have a stop at column
// 8. The wrapped row fixes the order of the passes: the break comes first, so the tab stands in
// column 1 of the new line and becomes three spaces; expanded before wrapping it would stand in
// column 20 and become four.
INSTANTIATE_TEST_SUITE_P(
    TabsQuotesEmptyLines, FormatBodyRule,
    ::testing::Values(
        Case{"TabAtColumn5WithSize8", "abcde\tx", ExpandTabs, kKeep, 80, 8, "abcde   x"},
        Case{"TabAtColumn5WithSize4", "abcde\tx", ExpandTabs, kKeep, 80, 4, "abcde   x"},
        Case{"WrappedTabExpandedFromNewLineStart", rep('a', 19) + "b\tc", LineWrap | ExpandTabs, kKeep, 20, 4,
             rep('a', 19) + "\nb   c"},
        Case{"QuotesDoubled", "\"a\" \"", DatabaseExport, kKeep, 80, 8, "\"\"a\"\" \"\""},
        Case{"EmptyLinesRemoved", "a\n\n\nb", StripEmptyLines, kKeep, 80, 8, "a\nb"}),
    [](const auto &p) { return p.param.name; });

// Capacities include the terminator, and most rows come in pairs one byte apart. The four-byte
// text with a leading tab grows by 7 to 11 characters, so capacity 11 stops at the tab. Capacity
// 12 lets the tab through but has no room for the doubled quote. Capacity 13 lets every pass run.
// A stop also skips the empty-line pass, although that one needs no room.
INSTANTIATE_TEST_SUITE_P(
    BufferFull, FormatBodyRule,
    ::testing::Values(
        Case{"HardCutRefusedWhenNReachesSizeMinusOne", rep('a', 20), LineWrap, kKeep, 20, 8, rep('a', 20), 21,
             kStopped},
        Case{"HardCutDoneWithOneMoreByte", rep('a', 20), LineWrap, kKeep, 20, 8, rep('a', 19) + "\na", 22, kDone},
        Case{"HyphenBreakRefusedInFullBuffer", rep('a', 10) + "-" + rep('b', 12), LineWrap, kKeep, 20, 8,
             rep('a', 10) + "-" + rep('b', 12), 24, kStopped},
        Case{"HyphenBreakDoneWithOneMoreByte", rep('a', 10) + "-" + rep('b', 12), LineWrap, kKeep, 20, 8,
             rep('a', 10) + "-\n" + rep('b', 12), 25, kDone},
        Case{"TabOfWidth3NeedsTwoBytes", "a\tb", ExpandTabs, kKeep, 80, 4, "a\tb", 5, kStopped},
        Case{"TabOfWidth3FitsWithThreeSpare", "a\tb", ExpandTabs, kKeep, 80, 4, "a   b", 6, kDone},
        Case{"TabStopSkipsQuotesAndEmptyLines", "\t\"\n\n", ExpandTabs | DatabaseExport | StripEmptyLines, kKeep,
             80, 8, "\t\"\n\n", 11, kStopped},
        Case{"QuoteStopAfterTabsSkipsEmptyLines", "\t\"\n\n", ExpandTabs | DatabaseExport | StripEmptyLines,
             kKeep, 80, 8, rep(' ', 8) + "\"\n\n", 12, kStopped},
        Case{"AllPassesRunWithRoom", "\t\"\n\n", ExpandTabs | DatabaseExport | StripEmptyLines, kKeep, 80, 8,
             rep(' ', 8) + "\"\"\n", 13, kDone},
        Case{"QuoteRefusedWithoutSpareByte", "\"", DatabaseExport, kKeep, 80, 8, "\"", 2, kStopped},
        Case{"QuoteDoubledWithSpareByte", "\"", DatabaseExport, kKeep, 80, 8, "\"\"", 3, kDone}),
    [](const auto &p) { return p.param.name; });

// ---- Empty-line removal touches the message text only -------------------------------------

TEST(FormatBodyReviewBlock, EmptyLineRemovalLeavesHeaderAndRuleLinesAlone) {
    // The process id keeps test processes that run at the same time from sharing a file.
    const std::string path =
        ::testing::TempDir() + "format_body_review_" + std::to_string(getpid()) + "_block.txt";
    platform::TextFileWriter out;
    ASSERT_TRUE(out.open(path, platform::TextFileWriter::Mode::Truncate));
    RunContext ctx;
    ctx.out = &out;
    // Gives the rule line of 64 dashes expected below, one less than the line length.
    ctx.lineLength = 65;
    std::vector<char> data(256, '\0'), scratch(256, '\0');
    BodyBuffer body;
    body.data = data.data();
    body.scratch = scratch.data();
    body.capacity = static_cast<uint32_t>(data.size());
    body.assign("a\n\n\nb");

    writeLabelLine(ctx, "Subject: ", "x");
    // Puts an empty line ahead of the block, outside the body buffer, so there is something that
    // the removal must leave alone.
    out.write("\n");
    writeBodyBlock(ctx, body, AnsiCharset | StripEmptyLines, true);
    // Closed before the file is read back, so that the comparison sees all of the output.
    ASSERT_TRUE(out.close());
    // Binary mode keeps the CR bytes, which are part of what is compared.
    std::ifstream in(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    std::remove(path.c_str());
    // The three LFs inside the body shrink to one line end, while the empty lines before and after
    // the rule survive. Line ends are expected as CR LF, though the text above was given with bare
    // LFs.
    EXPECT_EQ(written, "Subject: x\r\n\r\n\r\n" + rep('-', 64) + "\r\n\r\na\r\nb\r\n");
}

}  // namespace
}  // namespace kavrin
