// formatBody: the edge cases of each pass with whole expected texts, the
// buffer-full stops, and a comparison with the plain in-place passes on many
// generated texts, each on every scan back end (a back end this processor
// cannot run is skipped, and says so).

#include "format_body.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "format_body_reference.h"
#include "kavrinw.h"
#include "text_engine.h"

namespace kavrin {
namespace {

struct Formatted {
    std::string text;
    bool complete = true;
};

// A body buffer of the given capacity (0: the text plus plenty of room),
// with or without a scratch buffer.
class OwnedBody {
public:
    OwnedBody(const std::string &text, size_t capacity, bool withScratch)
        : data_(capacity ? capacity : text.size() + 4096, '\xEE'), scratch_(data_.size(), '\xEE') {
        std::memcpy(data_.data(), text.data(), text.size());
        data_[text.size()] = '\0';
        body.data = data_.data();
        body.scratch = withScratch ? scratch_.data() : nullptr;
        body.capacity = static_cast<uint32_t>(data_.size());
        body.length = static_cast<uint32_t>(text.size());
    }
    // The text as formatBody left it, checked to be terminated at its length.
    std::string text() const {
        EXPECT_EQ(body.data[body.length], '\0');
        return std::string(body.data, body.length);
    }
    BodyBuffer body;

private:
    std::vector<char> data_, scratch_;
};

Formatted format(const std::string &text, uint16_t flags, bool reflow, uint16_t lineLength = 80, uint16_t tabSize = 8,
                 size_t capacity = 0, bool withScratch = true) {
    OwnedBody b(text, capacity, withScratch);
    Formatted f;
    f.complete = formatBody(b.body, flags, reflow, lineLength, tabSize);
    f.text = b.text();
    return f;
}

Formatted formatOn(ScanBackEnd backEnd, const std::string &text, uint16_t flags, bool reflow, uint16_t lineLength,
                   uint16_t tabSize, size_t capacity, bool withScratch) {
    OwnedBody b(text, capacity, withScratch);
    Formatted f;
    f.complete = formatBodyOn(backEnd, b.body, flags, reflow, lineLength, tabSize);
    f.text = b.text();
    return f;
}

// "Avx2", "Sse2", "Portable": the part of a test's name that says which.
std::string backEndTestName(ScanBackEnd backEnd) {
    std::string name = scanBackEndName(backEnd);
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// Skips the running test when the processor cannot run the back end.
#define SKIP_UNLESS_RUNS(backEnd)  \
    if (!scanBackEndRuns(backEnd)) \
    GTEST_SKIP() << "this processor (or this build) cannot run the " << scanBackEndName(backEnd) << " back end"

Formatted formatInPlace(const std::string &text, uint16_t flags, bool reflow, uint16_t lineLength, uint16_t tabSize,
                        size_t capacity) {
    std::vector<char> buffer(capacity, '\xEE');
    std::memcpy(buffer.data(), text.data(), text.size());
    buffer[text.size()] = '\0';
    size_t n = text.size();
    Formatted f;
    f.complete = reference::formatBodyInPlace(buffer.data(), capacity, n, flags, reflow, lineLength, tabSize);
    f.text.assign(buffer.data(), n);
    return f;
}

std::string visible(const std::string &s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c >= 0x7F)
            out += "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string rep(char c, size_t n) { return std::string(n, c); }

// ---- Edge cases and buffer-full stops, with whole expected texts ------------------

struct EdgeCase {
    const char *name;
    std::string input;
    uint16_t flags;
    bool reflow;
    uint16_t lineLength;
    uint16_t tabSize;
    std::string expected;
    size_t capacity = 0;  // 0: plenty of room
    bool complete = true;
};

void PrintTo(const EdgeCase &c, std::ostream *os) { *os << c.name; }

class FormatBodyEdgeCase : public ::testing::TestWithParam<std::tuple<EdgeCase, ScanBackEnd>> {};

TEST_P(FormatBodyEdgeCase, GivesExpectedTextAndResult) {
    const auto &[c, backEnd] = GetParam();
    SKIP_UNLESS_RUNS(backEnd);
    for (bool withScratch : {true, false}) {
        SCOPED_TRACE(withScratch ? "with scratch buffer" : "without scratch buffer");
        const Formatted f =
            formatOn(backEnd, c.input, c.flags, c.reflow, c.lineLength, c.tabSize, c.capacity, withScratch);
        EXPECT_EQ(f.complete, c.complete);
        EXPECT_EQ(visible(f.text), visible(c.expected));
    }
}

// Every case on every back end, named case_BackEnd.
template <class... Cases>
auto onEveryBackEnd(Cases... cases) {
    return ::testing::Combine(::testing::Values(cases...), ::testing::ValuesIn(kScanBackEnds));
}
const auto kCaseAndBackEndName = [](const auto &p) {
    return std::string(std::get<0>(p.param).name) + "_" + backEndTestName(std::get<1>(p.param));
};

constexpr uint16_t kNone = 0;

INSTANTIATE_TEST_SUITE_P(
    LineEnds, FormatBodyEdgeCase,
    onEveryBackEnd(EdgeCase{"CrLfThenEofMarkBothRemoved", "text\r\n\x1A", kNone, false, 80, 8, "text\n"},
                   EdgeCase{"CrAfterRemovedEofMarkNotExamined", "\x1A\r\nx", kNone, false, 80, 8, "\r\nx"},
                   EdgeCase{"SecondEofMarkOfPairNotExamined",
                            "a\x1A\x1A"
                            "b\x1A",
                            kNone, false, 80, 8,
                            "a\x1A"
                            "b"},
                   EdgeCase{"LoneCrKept", "a\rb\r", kNone, false, 80, 8, "a\rb\r"},
                   EdgeCase{"CrBeforeCrLfKept", "a\r\r\nb", kNone, false, 80, 8, "a\r\nb"},
                   EdgeCase{"EveryCrLfBecomesLf", "a\r\n\r\nb\r\n", kNone, false, 80, 8, "a\n\nb\n"}),
    kCaseAndBackEndName);

INSTANTIATE_TEST_SUITE_P(
    Markup, FormatBodyEdgeCase,
    onEveryBackEnd(
        EdgeCase{"SoftBreakJoinedParagraphKept", "one\ntwo\n\nthree", kNone, true, 80, 8, "one two\n\nthree"},
        EdgeCase{"SoftBreaksKeptWithoutReflow", "one\ntwo\n\nthree", kNone, false, 80, 8, "one\ntwo\n\nthree"},
        EdgeCase{"IndentedNextLineKeepsBreak", "one\n two\n\tthree", kNone, true, 80, 8, "one\n two\n\tthree"},
        EdgeCase{"LiteralModeKeepsBreakMarkersVanish", "@lone\ntwo@l", kNone, true, 80, 8, "one\ntwo"},
        EdgeCase{"LiteralModeEndsAtSecondMarker", "@la\nb@lc\nd", kNone, true, 80, 8, "a\nbc d"},
        EdgeCase{"LiteralMarkerBeforeBreakReexamined", "a@l\nb", kNone, true, 80, 8, "a\nb"},
        EdgeCase{"TwoLiteralMarkersInARowCancel", "a@l@l\nb", kNone, true, 80, 8, "a b"},
        EdgeCase{"EscapedAtSign", "a@@b", kNone, true, 80, 8, "a@b"},
        EdgeCase{"EscapedAtSignNotReexamined", "a@@lb\nc", kNone, true, 80, 8, "a@lb c"},
        EdgeCase{"BreakMarkerBeforeLfKeepsLf", "line@b\nnext", kNone, true, 80, 8, "line\nnext"},
        EdgeCase{"BreakMarkerBecomesLf", "x@by", kNone, true, 80, 8, "x\ny"},
        EdgeCase{"BreakMarkerAtEndBecomesLf", "x@b", kNone, true, 80, 8, "x\n"},
        EdgeCase{"BreakMarkerSkipsFollowingLfsOnly", "a@b\n\n@@x", kNone, true, 80, 8, "a\n\n@x"},
        EdgeCase{"LfBeforeBreakMarkerKept", "a\n@bc\nd", kNone, true, 80, 8, "a\nc d"},
        EdgeCase{"LeadingLfNeverJoined", "\nabc\ndef", kNone, true, 80, 8, "\nabc def"},
        EdgeCase{"TrailingLfJoined", "abc\n", kNone, true, 80, 8, "abc "},
        EdgeCase{"AtSignAsLastByteKept", "a@", kNone, true, 80, 8, "a@"},
        EdgeCase{"AtSignWithOtherByteKept", "a@x\ny", kNone, true, 80, 8, "a@x y"}),
    kCaseAndBackEndName);

INSTANTIATE_TEST_SUITE_P(
    Wrap, FormatBodyEdgeCase,
    onEveryBackEnd(
        EdgeCase{"LongWordCutAfterLMinusOne", rep('w', 100), LineWrap, true, 65, 8, rep('w', 64) + "\n" + rep('w', 36)},
        EdgeCase{"HyphenAs64thCharacterBreaksAfterIt", rep('a', 63) + "-" + rep('b', 10), LineWrap, true, 65, 8,
                 rep('a', 63) + "-\n" + rep('b', 10)},
        EdgeCase{"HyphenAs65thCharacterNotABreak", rep('a', 64) + "-" + rep('b', 10), LineWrap, true, 65, 8,
                 rep('a', 64) + "\n-" + rep('b', 10)},
        EdgeCase{"SpaceAs65thCharacterBecomesLf", rep('a', 64) + " " + rep('b', 10), LineWrap, true, 65, 8,
                 rep('a', 64) + "\n" + rep('b', 10)},
        EdgeCase{"LastSpaceOfLineBecomesLf", "aaa bbb " + rep('c', 60), LineWrap, true, 65, 8,
                 "aaa bbb\n" + rep('c', 60)},
        EdgeCase{"SpaceAtLineStartNotABreak", " " + rep('a', 70), LineWrap, true, 65, 8,
                 " " + rep('a', 63) + "\n" + rep('a', 7)},
        EdgeCase{"LineOfLMinusOneBeforeLfFits", rep('a', 64) + "\n" + rep('b', 3), LineWrap, false, 65, 8,
                 rep('a', 64) + "\n" + rep('b', 3)},
        EdgeCase{"LastLineOfLMinusOneGetsLf", rep('a', 64), LineWrap, false, 65, 8, rep('a', 64) + "\n"},
        EdgeCase{"LastLineOfLMinusOneBreaksAtSpace", rep('a', 30) + " " + rep('b', 33), LineWrap, false, 65, 8,
                 rep('a', 30) + "\n" + rep('b', 33)},
        EdgeCase{"LastLineOfLMinusTwoUntouched", rep('a', 63), LineWrap, false, 65, 8, rep('a', 63)},
        EdgeCase{"TabsMeasuredAtExpandedWidth", rep('\t', 8) + "x", LineWrap, false, 65, 8, rep('\t', 8) + "\nx"},
        EdgeCase{"SixteenTabsInOneBlockMeasured", rep('\t', 16) + "\nx", LineWrap, false, 80, 8,
                 rep('\t', 10) + "\n" + rep('\t', 6) + "\nx"},
        EdgeCase{"TabsMeasuredThenExpanded", "ab\t" + rep('c', 60), LineWrap | ExpandTabs, false, 65, 8,
                 "ab" + rep(' ', 6) + rep('c', 56) + "\n" + rep('c', 4)},
        EdgeCase{"EveryLineWrappedAgain", rep('x', 130), LineWrap, false, 65, 8,
                 rep('x', 64) + "\n" + rep('x', 64) + "\n" + rep('x', 2)},
        EdgeCase{"SoftBreaksJoinedBeforeWrap", rep('a', 40) + "\n" + rep('b', 40), LineWrap, true, 65, 8,
                 rep('a', 40) + "\n" + rep('b', 40)},
        EdgeCase{"WrapAtLongLineLength", rep('a', 1999) + " " + rep('b', 5), LineWrap, false, 2000, 8,
                 rep('a', 1999) + "\n" + rep('b', 5)},
        EdgeCase{"NoWrapWithoutFlag", rep('w', 100), kNone, true, 65, 8, rep('w', 100)}),
    kCaseAndBackEndName);

INSTANTIATE_TEST_SUITE_P(
    TabsQuotesEmptyLines, FormatBodyEdgeCase,
    onEveryBackEnd(EdgeCase{"TabAtColumn5WithSize8", "abcde\tx", ExpandTabs, false, 80, 8, "abcde   x"},
                   EdgeCase{"TabAtColumn5WithSize4", "abcde\tx", ExpandTabs, false, 80, 4, "abcde   x"},
                   EdgeCase{"TabStopsRestartAfterLf", "ab\tc\nd\te", ExpandTabs, false, 80, 4, "ab  c\nd   e"},
                   EdgeCase{"TabOnTabStopTakesFullWidth", "\t\tx", ExpandTabs, false, 80, 3, "      x"},
                   EdgeCase{"TabsKeptWithoutFlag", "a\tb", kNone, false, 80, 4, "a\tb"},
                   EdgeCase{"QuotesDoubled", "say \"hi\"", DatabaseExport, false, 80, 8, "say \"\"hi\"\""},
                   EdgeCase{"QuotesKeptWithoutFlag", "say \"hi\"", kNone, false, 80, 8, "say \"hi\""},
                   EdgeCase{"EmptyLinesStripped", "a\n\n\nb", StripEmptyLines, false, 80, 8, "a\nb"},
                   EdgeCase{"LeadingAndTrailingLfRunsKeepOne", "\n\na\n\n", StripEmptyLines, false, 80, 8, "\na\n"},
                   EdgeCase{"CrLfParagraphsStripped", "a\r\n\r\n\r\nb", StripEmptyLines, false, 80, 8, "a\nb"}),
    kCaseAndBackEndName);

// Stops: the text stays as far as the passes got when the buffer would be full.
constexpr bool kStopped = false, kDone = true;

INSTANTIATE_TEST_SUITE_P(
    BufferFull, FormatBodyEdgeCase,
    onEveryBackEnd(
        // A cut needs n < capacity - 1.
        EdgeCase{"CutRefusedInFullBuffer", rep('a', 100), LineWrap, false, 65, 8, rep('a', 100), 101, kStopped},
        EdgeCase{"OneCutFitsWithOneSpareByte", rep('a', 100), LineWrap, false, 65, 8,
                 rep('a', 64) + "\n" + rep('a', 36), 102, kDone},
        EdgeCase{"SecondCutRefusedKeepsFirst", rep('a', 150), LineWrap, false, 65, 8,
                 rep('a', 64) + "\n" + rep('a', 86), 152, kStopped},
        EdgeCase{"HyphenBreakNeedsRoom", rep('a', 40) + "-" + rep('b', 40), LineWrap, false, 65, 8,
                 rep('a', 40) + "-" + rep('b', 40), 82, kStopped},
        EdgeCase{"SpaceBreakNeedsNoRoom", rep('a', 40) + " " + rep('b', 40), LineWrap, false, 65, 8,
                 rep('a', 40) + "\n" + rep('b', 40), 82, kDone},
        EdgeCase{"LaterPassesSkippedAfterWrapStop", "\t\"" + rep('a', 100) + "\n\n",
                 LineWrap | ExpandTabs | DatabaseExport | StripEmptyLines, false, 65, 8,
                 "\t\"" + rep('a', 100) + "\n\n", 105, kStopped},
        // A tab of width w needs n + w - 1 < capacity.
        EdgeCase{"TabRefusedOneByteShort", "a\tb", ExpandTabs, false, 80, 8, "a\tb", 9, kStopped},
        EdgeCase{"TabFitsExactly", "a\tb", ExpandTabs, false, 80, 8, "a" + rep(' ', 7) + "b", 10, kDone},
        EdgeCase{"SecondTabRefusedKeepsFirst", "\t\t", ExpandTabs, false, 80, 8, rep(' ', 8) + "\t", 16, kStopped},
        EdgeCase{"TabOfWidthOneAlwaysFits", "abc\t", ExpandTabs, false, 80, 4, "abc ", 5, kDone},
        // A doubled quote needs n + 1 < capacity.
        EdgeCase{"SecondQuoteRefusedKeepsFirst", "\"a\"", DatabaseExport, false, 80, 8, "\"\"a\"", 5, kStopped},
        EdgeCase{"BothQuotesFit", "\"a\"", DatabaseExport, false, 80, 8, "\"\"a\"\"", 6, kDone},
        EdgeCase{"EmptyLinesKeptAfterQuoteStop", "\"\n\n", DatabaseExport | StripEmptyLines, false, 80, 8, "\"\n\n", 4,
                 kStopped},
        EdgeCase{"ShrinkingPassesNeverStop", "a\r\n\r\n@@b", StripEmptyLines, false, 80, 8, "a\n@b", 9, kDone}),
    kCaseAndBackEndName);

// ---- Buffer contract ------------------------------------------------------------------

TEST(FormatBodyBuffer, TextFoundThroughDataAfterGrowth) {
    OwnedBody b(rep('a', 100), 0, true);
    char *const before = b.body.data;
    char *const scratch = b.body.scratch;
    ASSERT_TRUE(formatBody(b.body, LineWrap, false, 65, 8));
    EXPECT_EQ(b.body.data, scratch);
    EXPECT_EQ(b.body.scratch, before);
    EXPECT_EQ(b.text(), rep('a', 64) + "\n" + rep('a', 36));
}

TEST(FormatBodyBuffer, TextStaysInPlaceWhenNothingGrows) {
    OwnedBody b("a b c \"d\"\n\ne", 0, true);
    char *const before = b.body.data;
    ASSERT_TRUE(formatBody(b.body, LineWrap | ExpandTabs | StripEmptyLines, true, 65, 8));
    EXPECT_EQ(b.body.data, before);
    EXPECT_EQ(b.text(), "a b c \"d\"\ne");
}

TEST(FormatBodyBuffer, LengthBeyondBufferCutToBuffer) {
    OwnedBody b("abcd", 5, true);
    b.body.capacity = 4;  // the length now claims more than the buffer holds
    EXPECT_TRUE(formatBody(b.body, 0, true, 80, 8));
    EXPECT_EQ(b.text(), "abc");
}

TEST(FormatBodyBuffer, ZeroTabSizeDoesNotDivideByZero) {
    const Formatted f = format("a\tb\t" + rep('c', 100), LineWrap | ExpandTabs, false, 65, 0);
    EXPECT_TRUE(f.complete);
    EXPECT_EQ(f.text, "a b " + rep('c', 60) + "\n" + rep('c', 40));
}

TEST(FormatBodyBuffer, TinyLineLengthFillsBufferAndStops) {
    // Below 2 no character ever fits: every cut inserts a LF until the buffer
    // is full, exactly as the in-place passes do.
    for (uint16_t lineLength : {uint16_t{0}, uint16_t{1}}) {
        const Formatted f = format("ab", LineWrap, false, lineLength, 8, 8);
        const Formatted r = formatInPlace("ab", LineWrap, false, lineLength, 8, 8);
        EXPECT_FALSE(f.complete);
        EXPECT_EQ(visible(f.text), visible(r.text));
        EXPECT_EQ(f.text, "\n\n\n\n\nab");
    }
}

// ---- Comparison with the in-place passes -------------------------------------------------

// Pieces a generated text is made of: every byte the passes treat specially,
// the markup sequences, and words.
const char *const kPieces[] = {"\n",
                               "\n",
                               "\n\n",
                               "\r\n",
                               "\r",
                               "\x1A",
                               "@",
                               "@b",
                               "@b\n",
                               "@l",
                               "@@",
                               "@@l",
                               " ",
                               " ",
                               " ",
                               "\t",
                               "\t\t\t\t\t\t\t\t",
                               "-",
                               "\"",
                               "b",
                               "l",
                               "a",
                               "xyz",
                               "word",
                               "lo-ng"};

std::string generate(std::mt19937 &rng, size_t size, size_t longWord) {
    std::string s;
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    while (s.size() < size) {
        const int p = percent(rng);
        if (p < 35) {
            s += kPieces[piece(rng)];
        } else if (p < 37 && longWord > 0) {
            s += std::string(std::uniform_int_distribution<size_t>(1, longWord)(rng), 'm');
        } else {
            s += static_cast<char>('c' + percent(rng) % 6);
        }
    }
    s.resize(size);
    return s;
}

// Line lengths and tab sizes of the conversion runs and of the thread map.
struct Layout {
    uint16_t lineLength;
    uint16_t tabSize;
    size_t textSize;
};

Layout randomLayout(std::mt19937 &rng) {
    std::uniform_int_distribution<int> pick(0, 99);
    Layout l;
    l.tabSize = static_cast<uint16_t>(std::uniform_int_distribution<int>(2, 32)(rng));
    const int p = pick(rng);
    if (p < 80) {
        l.lineLength = static_cast<uint16_t>(std::uniform_int_distribution<int>(65, 255)(rng));
        l.textSize = std::uniform_int_distribution<size_t>(0, 900)(rng);
    } else if (p < 95) {
        l.lineLength = static_cast<uint16_t>(std::uniform_int_distribution<int>(20, 64)(rng));
        l.textSize = std::uniform_int_distribution<size_t>(0, 400)(rng);
    } else {
        l.lineLength = 2000;
        l.textSize = std::uniform_int_distribution<size_t>(1500, 6000)(rng);
    }
    return l;
}

const uint16_t kPassFlags[] = {LineWrap, ExpandTabs, DatabaseExport, StripEmptyLines};

uint16_t flagsOf(unsigned combination) {
    uint16_t flags = 0;
    for (unsigned bit = 0; bit < std::size(kPassFlags); ++bit)
        if (combination & (1u << bit)) flags = static_cast<uint16_t>(flags | kPassFlags[bit]);
    return flags;
}

void expectSameAsInPlace(ScanBackEnd backEnd, const std::string &text, uint16_t flags, bool reflow, const Layout &l,
                         size_t capacity, bool withScratch, int caseNumber) {
    const Formatted fast = formatOn(backEnd, text, flags, reflow, l.lineLength, l.tabSize, capacity, withScratch);
    const Formatted slow = formatInPlace(text, flags, reflow, l.lineLength, l.tabSize, capacity);
    ASSERT_EQ(fast.complete, slow.complete) << "case " << caseNumber;
    ASSERT_EQ(visible(fast.text), visible(slow.text))
        << "case " << caseNumber << " flags " << flags << " reflow " << reflow << " L " << l.lineLength << " T "
        << l.tabSize << " capacity " << capacity << " scratch " << withScratch << "\ninput " << visible(text);
}

class FormatBodyAgreesWithInPlacePasses : public ::testing::TestWithParam<ScanBackEnd> {
protected:
    void SetUp() override { SKIP_UNLESS_RUNS(GetParam()); }
};

TEST_P(FormatBodyAgreesWithInPlacePasses, GeneratedTextsInEveryFlagCombination) {
    std::mt19937 rng(20240611);
    for (int i = 0; i < 24000; ++i) {
        const uint16_t flags = flagsOf(static_cast<unsigned>(i) % 16);
        const bool reflow = (i / 16) % 2 == 0;
        const Layout l = randomLayout(rng);
        const std::string text = generate(rng, l.textSize, l.lineLength + 20u);
        // Every third case gets just a little room, so that the growing passes
        // run into the buffer size at every possible point.
        const size_t capacity =
            (i % 3 == 0) ? text.size() + 1 + std::uniform_int_distribution<size_t>(0, 24)(rng) : text.size() * 3 + 64;
        expectSameAsInPlace(GetParam(), text, flags, reflow, l, capacity, (i / 32) % 2 == 0, i);
        if (HasFatalFailure()) return;
    }
}

TEST_P(FormatBodyAgreesWithInPlacePasses, EveryStopPositionOfOneText) {
    std::mt19937 rng(7);
    const std::string text = generate(rng, 600, 90);
    const Layout l{65, 8, text.size()};
    const uint16_t all = LineWrap | ExpandTabs | DatabaseExport | StripEmptyLines;
    const size_t roomy = formatInPlace(text, all, true, 65, 8, 4 * text.size()).text.size() + 2;
    for (size_t capacity = text.size() + 1; capacity <= roomy; ++capacity) {
        expectSameAsInPlace(GetParam(), text, all, true, l, capacity, capacity % 2 == 0, static_cast<int>(capacity));
        if (HasFatalFailure()) return;
    }
}

TEST_P(FormatBodyAgreesWithInPlacePasses, LongLinesOfTheThreadMap) {
    // The thread map wraps at up to 32000 columns; texts near the buffer size.
    std::mt19937 rng(32000);
    const uint16_t lineLengths[] = {32000, 32000, 20000, 4000};
    for (int i = 0; i < 8; ++i) {
        const Layout l{lineLengths[i % 4], static_cast<uint16_t>(2 + 10 * (i % 4)), 0};
        std::string text;
        if (i % 2 == 0) {
            text = generate(rng, 60000, 40000);  // long runs without a break point
        } else {
            while (text.size() < 60000) text += "some words with a hyphen-ated\tpart ";
            text.resize(60000);
        }
        const uint16_t flags = static_cast<uint16_t>(LineWrap | (i % 4 < 2 ? ExpandTabs : 0) | StripEmptyLines);
        expectSameAsInPlace(GetParam(), text, flags, true, l, 65504, i % 3 != 0, i);
        if (HasFatalFailure()) return;
    }
}

TEST_P(FormatBodyAgreesWithInPlacePasses, TokensAndCrLfsAtEveryBlockOffset) {
    // Each token at every offset of the first three 64-byte blocks, and runs
    // of CR LF lines dense enough that a block holds one to sixteen CRs, so
    // that the tokens cross block edges and the blocks are copied around
    // their removed bytes or packed.
    const char *const tokens[] = {"@b\n", "@b\r\n", "\n@b", "@l", "@@", "@@l", "\r\n", "\x1A\r\n", "\n\n",
                                  "@b", "\n \n", "x@",  "@\r\n"};
    int caseNumber = 0;
    for (const char *token : tokens) {
        for (size_t offset = 0; offset < 3 * 64; ++offset) {
            std::string text = rep('a', offset) + token + "\nnext line\r\nand more";
            while (text.size() < 300) text += " word\r\nline";
            for (const bool reflow : {true, false}) {
                expectSameAsInPlace(GetParam(), text, 0, reflow, Layout{80, 8, text.size()}, text.size() * 2 + 64, true,
                                    caseNumber++);
                if (HasFatalFailure()) return;
            }
        }
    }
    for (size_t line = 4; line <= 40; ++line) {
        for (size_t shift = 0; shift < 8; ++shift) {
            std::string text = rep('s', shift);
            // Long enough that the output falls a block behind the input.
            while (text.size() < 3000) text += rep('w', line - 2) + "\r\n";
            expectSameAsInPlace(GetParam(), text, StripEmptyLines, (line + shift) % 2 == 0, Layout{80, 8, text.size()},
                                text.size() + 1, false, caseNumber++);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_P(FormatBodyAgreesWithInPlacePasses, TabsAtEveryColumnAndLinesAroundTheLimit) {
    int caseNumber = 0;
    const uint16_t tabSizes[] = {2, 3, 4, 7, 8, 16, 32};
    for (const uint16_t tabSize : tabSizes) {
        for (size_t column = 0; column <= 80; ++column) {
            std::string text;
            for (int line = 0; line < 6; ++line) text += rep('c', column) + "\t" + rep('d', line) + "\tend\n";
            for (const uint16_t flags : {uint16_t{ExpandTabs}, uint16_t{LineWrap | ExpandTabs}}) {
                expectSameAsInPlace(GetParam(), text, flags, false, Layout{65, tabSize, text.size()},
                                    text.size() * 3 + 64, column % 2 == 0, caseNumber++);
                if (HasFatalFailure()) return;
            }
        }
    }
    // Lines of 63 to 67 columns ending in a word, a space or a hyphen, and
    // long words one short of the limit, at it and past it.
    for (const uint16_t lineLength : {uint16_t{65}, uint16_t{66}, uint16_t{80}}) {
        for (size_t columns = 60; columns <= 68; ++columns) {
            for (const char *end : {"", " ", "-", "- ", " x", "-x"}) {
                std::string text;
                for (int line = 0; line < 5; ++line) text += rep('w', columns) + end + "\n";
                text += rep('L', lineLength - 2) + " " + rep('L', lineLength - 1) + " " + rep('L', lineLength) + " " +
                        rep('L', 2 * lineLength + 1) + "\n";
                expectSameAsInPlace(GetParam(), text, LineWrap, false, Layout{lineLength, 8, text.size()},
                                    text.size() * 2 + 64, columns % 2 == 0, caseNumber++);
                if (HasFatalFailure()) return;
            }
        }
    }
}

TEST_P(FormatBodyAgreesWithInPlacePasses, EveryStopPositionOfShortTexts) {
    // Every capacity from the text's own size up to the room it needs: long
    // words cut hard, hyphens, tabs and quotes, each growth stopping at every
    // position.
    const std::string texts[] = {rep('x', 200), "a-b-c-d-e-f-g-h-i\tj\t\"k\"\t" + rep('y', 90) + "-z",
                                 "\t\t\"\"\t" + rep('q', 70) + "\r\n\t-" + rep('r', 70)};
    int caseNumber = 0;
    const uint16_t all = LineWrap | ExpandTabs | DatabaseExport | StripEmptyLines;
    for (const std::string &text : texts) {
        for (const uint16_t lineLength : {uint16_t{20}, uint16_t{65}}) {
            const size_t roomy = formatInPlace(text, all, true, lineLength, 8, 8 * text.size()).text.size() + 2;
            for (size_t capacity = text.size() + 1; capacity <= roomy; ++capacity) {
                expectSameAsInPlace(GetParam(), text, all, true, Layout{lineLength, 8, text.size()}, capacity,
                                    capacity % 2 == 0, caseNumber++);
                if (HasFatalFailure()) return;
            }
        }
    }
}

TEST_P(FormatBodyAgreesWithInPlacePasses, DenseTabsWithRunsOfEveryLength) {
    // Blocks holding from a few tabs to nothing but tabs, the runs between
    // them from none to longer than a chunk (inside a block and across block
    // edges) with LFs among them, at the tab sizes that are powers of two
    // and one that is not; in roomy buffers and in ones that fill up within
    // the last blocks, with and without a scratch buffer.
    std::mt19937 rng(4096);
    int caseNumber = 0;
    for (const uint16_t tabSize : {uint16_t{2}, uint16_t{4}, uint16_t{8}, uint16_t{16}, uint16_t{3}}) {
        for (int i = 0; i < 48; ++i) {
            const int tabShare = 5 + 15 * (i % 7);  // percent of the picks
            std::string text;
            while (text.size() < 1200) {
                const int pick = std::uniform_int_distribution<int>(0, 99)(rng);
                if (pick < tabShare) {
                    text += '\t';
                } else if (pick < tabShare + 8) {
                    text += '\n';
                } else {
                    const int longest = pick % 5 == 0 ? 80 : 12;
                    text += rep('a' + static_cast<char>(pick % 26),
                                std::uniform_int_distribution<size_t>(1, static_cast<size_t>(longest))(rng));
                }
            }
            const size_t full = formatInPlace(text, ExpandTabs, false, 80, tabSize, 8 * text.size()).text.size();
            const size_t capacity =
                i % 3 == 0 ? full + 1 - std::min(full - text.size(), std::uniform_int_distribution<size_t>(0, 60)(rng))
                           : full + 200;
            expectSameAsInPlace(GetParam(), text, ExpandTabs, false, Layout{80, tabSize, text.size()}, capacity,
                                i % 4 != 3, caseNumber++);
            if (HasFatalFailure()) return;
        }
    }
    // Every capacity from the text's own size to the room it needs, so that
    // the blocks that surely fit end, and the checks take over, everywhere.
    // (The blocks that surely fit need room for a block's tabs at full
    // width, so the text grows by more than that.)
    std::string text;
    while (text.size() < 1600) text += "\tab\t\tcd\tefgh\t\n\t" + rep('x', text.size() % 29) + "\t";
    for (const uint16_t tabSize : {uint16_t{4}, uint16_t{8}}) {
        const size_t full = formatInPlace(text, ExpandTabs, false, 80, tabSize, 8 * text.size()).text.size();
        for (size_t capacity = text.size() + 1; capacity <= full + 1; ++capacity) {
            expectSameAsInPlace(GetParam(), text, ExpandTabs, false, Layout{80, tabSize, text.size()}, capacity,
                                true, caseNumber++);
            if (HasFatalFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBackEnd, FormatBodyAgreesWithInPlacePasses, ::testing::ValuesIn(kScanBackEnds),
                         [](const auto &p) { return backEndTestName(p.param); });

TEST(FormatBodyBackEnds, SelectedOneRunsAndThePortableOneAlways) {
    EXPECT_TRUE(scanBackEndRuns(selectedScanBackEnd())) << scanBackEndName(selectedScanBackEnd());
    EXPECT_TRUE(scanBackEndRuns(ScanBackEnd::Portable));
}

// Texts thick with markup: a token every few bytes, so that blocks of
// them follow one another and every token, LF run and literal switch falls
// on every byte of a block and across its edges, in texts that start with
// removed bytes or without.
TEST_P(FormatBodyAgreesWithInPlacePasses, DenseMarkupAcrossBlockEdges) {
    // ("\n@l@l\n": two joins with only removed bytes between.)
    const char *const pieces[] = {"@",  "@@",   "@l",   "@b", "@b\n", "@b\r\n", "\n@b", "l",    "b",      "\n",
                                  "\n", "\r\n", "\r\n", "\r", " ",    "\t",     "x",    "ab", "word", "\n\n",
                                  "\n@l@l\n"};
    std::mt19937 rng(61);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    int caseNumber = 0;
    for (int i = 0; i < 6000; ++i) {
        std::string text = i % 3 == 0 ? "" : i % 3 == 1 ? "\r\n\r\n@@" : rep('a', static_cast<size_t>(i % 70));
        const size_t size = std::uniform_int_distribution<size_t>(60, 1200)(rng);
        while (text.size() < size) text += pieces[piece(rng)];
        if (i % 50 == 0) text.insert(std::uniform_int_distribution<size_t>(0, text.size())(rng), "\x1A");
        expectSameAsInPlace(GetParam(), text, i % 7 == 0 ? StripEmptyLines : 0, i % 4 != 0,
                            Layout{80, 8, text.size()}, text.size() * 2 + 64, i % 2 == 0, caseNumber++);
        if (HasFatalFailure()) return;
    }
    // A line pattern of every kind of token, from each of its offsets.
    const std::string unit = "Name@bAddress @@ home@b\r\n@lliteral\r\nlines@l soft\r\nbreak @@@@ at@b\r\n";
    for (size_t offset = 0; offset < unit.size(); ++offset) {
        std::string text;
        while (text.size() < 1500 + offset) text += unit;
        text = text.substr(offset, 1500);
        for (const bool reflow : {true, false}) {
            expectSameAsInPlace(GetParam(), text, 0, reflow, Layout{80, 8, text.size()}, text.size() + 1, false,
                                caseNumber++);
            if (HasFatalFailure()) return;
        }
    }
}

// Prose for the wrap: words of 1 to 12 letters, a few long ones, hyphenated
// ones, tabs between words and at line starts, and paragraphs, in LF lines.
std::string wrapProse(std::mt19937 &rng, size_t size, size_t longWord) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<size_t> letters(1, 12);
    std::string s;
    while (s.size() < size) {
        const int p = percent(rng);
        if (p < 2)
            s += std::string(std::uniform_int_distribution<size_t>(longWord / 2, longWord)(rng), 'L');
        else if (p < 6)
            s += rep('h', letters(rng)) + "-" + rep('k', letters(rng));
        else
            s += rep('w', letters(rng));
        const int q = percent(rng);
        s += q < 10 ? "\t" : q < 14 ? "\n" : q < 16 ? "\n\n" : q < 17 ? "\n\t" : q < 18 ? "  " : " ";
    }
    s.resize(size);
    return s;
}

TEST_P(FormatBodyAgreesWithInPlacePasses, LongTextsWrappedInSeveralStretches) {
    // Texts of 4 KB and more are wrapped (on the back ends that run cursors)
    // in stretches cut after LFs near their quarters: insertions (hyphens,
    // long words) in several stretches, tabs, line lengths that take the
    // 64-byte and the 128-byte measure and the general one, with and without
    // scratch buffer.
    std::mt19937 rng(4096);
    const uint16_t lineLengths[] = {3, 12, 40, 64, 65, 66, 80, 127, 128, 129, 200};
    int caseNumber = 0;
    for (const uint16_t lineLength : lineLengths) {
        for (int i = 0; i < 6; ++i) {
            const size_t size = std::uniform_int_distribution<size_t>(4000, 24000)(rng);
            const std::string text = i % 3 == 2 ? generate(rng, size, lineLength + 20u)
                                                : wrapProse(rng, size, i % 3 == 0 ? lineLength + 10u : 8u);
            const Layout l{lineLength, static_cast<uint16_t>(i % 2 == 0 ? 8 : 5), text.size()};
            const uint16_t flags = static_cast<uint16_t>(LineWrap | (i % 4 == 1 ? ExpandTabs | StripEmptyLines : 0));
            expectSameAsInPlace(GetParam(), text, flags, i % 5 != 4, l, text.size() * 2 + 64, i % 2 == 0,
                                caseNumber++);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_P(FormatBodyAgreesWithInPlacePasses, StretchesSplitAtBlockEdgesAndNearTheEnd) {
    // The only LFs lie at each offset around a block edge near the quarters,
    // so the stretches start there; and the text ends at every offset of the
    // last 200 bytes, which the sequential wrap takes.
    int caseNumber = 0;
    for (size_t offset = 60; offset <= 68; ++offset) {
        std::string text;
        while (text.size() < 8192) text += "some words and a hyphen-ated one ";
        text.resize(8192);
        for (size_t quarter = 1; quarter < 4; ++quarter) text[quarter * 2048 + 64 * 3 + offset - 64] = '\n';
        expectSameAsInPlace(GetParam(), text, LineWrap, false, Layout{65, 8, text.size()}, text.size() * 2, true,
                            caseNumber++);
        if (HasFatalFailure()) return;
    }
    std::mt19937 rng(77);
    const std::string base = wrapProse(rng, 6000, 90);
    for (size_t cut = 0; cut < 200; ++cut) {
        const std::string text = base.substr(0, base.size() - cut);
        expectSameAsInPlace(GetParam(), text, LineWrap, true, Layout{65, 8, text.size()}, text.size() + 1 + cut % 7,
                            cut % 2 == 0, caseNumber++);
        if (HasFatalFailure()) return;
    }
}

TEST_P(FormatBodyAgreesWithInPlacePasses, EveryStopPositionWithSeveralStretches) {
    // The buffer fills at every insertion of a text whose stretches each
    // need some: the spaces made LFs after the stop must be spaces again.
    std::mt19937 rng(4242);
    const std::string text = wrapProse(rng, 5000, 200);
    for (const uint16_t lineLength : {uint16_t{30}, uint16_t{65}, uint16_t{100}}) {
        const Layout l{lineLength, 8, text.size()};
        const size_t roomy = formatInPlace(text, LineWrap, true, lineLength, 8, 2 * text.size()).text.size() + 2;
        ASSERT_GT(roomy, text.size() + 12);  // insertions in every stretch
        for (size_t capacity = text.size() + 1; capacity <= roomy; ++capacity) {
            expectSameAsInPlace(GetParam(), text, LineWrap, true, l, capacity, capacity % 2 == 0,
                                static_cast<int>(capacity));
            if (HasFatalFailure()) return;
        }
    }
}

TEST_P(FormatBodyAgreesWithInPlacePasses, StretchesWhoseLogsFill) {
    // Lines of one letter fill a stretch's record of spaces made LFs, lines
    // broken after hyphens its record of insertions, and a long word cut
    // hard stops it: the sequential wrap goes on from there, also when the
    // buffer fills after it.
    std::string spaces, hyphens, words;
    while (spaces.size() < 20000) spaces += "a b c d e f g h\n";
    while (hyphens.size() < 20000) hyphens += rep('x', 1) + "-" + (hyphens.size() % 3000 < 2 ? "\n" : "");
    for (size_t i = 0; words.size() < 20000; ++i) words += (i % 50 == 0 ? rep('x', 900) : "word") + " ";
    for (const std::string *text : {&spaces, &hyphens, &words}) {
        for (const size_t room : {size_t{1}, size_t{500}, size_t{3000}, 2 * text->size()}) {
            expectSameAsInPlace(GetParam(), *text, LineWrap, false, Layout{3, 8, text->size()}, text->size() + room,
                                room % 2 == 0, static_cast<int>(room));
            if (HasFatalFailure()) return;
        }
    }
}

TEST_P(FormatBodyAgreesWithInPlacePasses, CursorsStoppingWhileTheOthersRunOn) {
    // Most rounds of the cursors' lines run without checking where each
    // stretch ends: a cursor that stops in such a round at a long word, or at
    // a list of insertions that fills (hyphens to break after in every
    // line), must stay where it stopped while the others go on, and the
    // sequential wrap take over from there, also when the buffer fills.
    std::mt19937 rng(1965);
    std::string longWord = wrapProse(rng, 24000, 8);
    longWord.insert(longWord.find(' ', 7000) + 1, rep('L', 300) + " ");
    longWord.insert(longWord.find(' ', 19000) + 1, rep('L', 90) + " ");
    std::string hyphens;
    while (hyphens.size() < 24000) hyphens += "hhh-kk-" + rep('w', hyphens.size() % 7) + "-";
    int caseNumber = 0;
    for (const std::string *text : {&longWord, &hyphens}) {
        for (const uint16_t lineLength : {uint16_t{12}, uint16_t{64}, uint16_t{65}, uint16_t{100}}) {
            const size_t roomy =
                formatInPlace(*text, LineWrap, false, lineLength, 8, 2 * text->size()).text.size() + 1;
            for (const size_t capacity : {text->size() + 1, text->size() + 40, (text->size() + roomy) / 2, roomy}) {
                expectSameAsInPlace(GetParam(), *text, LineWrap, false, Layout{lineLength, 8, text->size()}, capacity,
                                    capacity % 2 == 0, caseNumber++);
                if (HasFatalFailure()) return;
            }
        }
    }
    // No cursor starts a line at or past its stretch's end, where the next
    // cursor's lines are, or in the last 128 bytes: a last line that fits
    // only because the text ends there stays whole.
    for (size_t size = 4096; size < 9000; size += 97) {
        std::string text;
        while (text.size() < size) text += rep('w', 20 + text.size() % 43) + " " + rep('v', text.size() % 7) + "\n";
        text += "a last line of words that fits";
        expectSameAsInPlace(GetParam(), text, LineWrap, false, Layout{65, 8, text.size()}, text.size() + 64, true,
                            caseNumber++);
        if (HasFatalFailure()) return;
    }
}

TEST_P(FormatBodyAgreesWithInPlacePasses, LongCrLfTextsWithoutMarkup) {
    // Texts of CR LF lines without markup, long enough that the output falls
    // blocks behind the input: a block holds none to a dozen CRs and as many
    // LFs joined, kept (empty lines, indented lines) or alone, and a CR may
    // stand without its LF, at any offset of a block.
    std::mt19937 rng(1602);
    const char *const starts[] = {"", "", "", "", " ", "\t", "\r\n", "\r\n\r\n", "\r", "\n"};
    for (int i = 0; i < 160; ++i) {
        const size_t longest = i % 4 == 0 ? 8 : i % 4 == 1 ? 24 : i % 4 == 2 ? 80 : 200;
        std::string text;
        while (text.size() < 4000 + static_cast<size_t>(i) * 37) {
            text += starts[std::uniform_int_distribution<size_t>(0, std::size(starts) - 1)(rng)];
            text += rep(static_cast<char>('a' + i % 26), std::uniform_int_distribution<size_t>(0, longest)(rng));
            text += "\r\n";
        }
        const bool reflow = i % 5 != 4;
        const uint16_t flags = i % 3 == 0 ? uint16_t{StripEmptyLines} : uint16_t{0};
        expectSameAsInPlace(GetParam(), text, flags, reflow, Layout{80, 8, text.size()}, text.size() + 1, i % 2 == 0,
                            i);
        if (HasFatalFailure()) return;
    }
}

TEST_P(FormatBodyAgreesWithInPlacePasses, TabsAfterLongStretchesAndNarrowTabs) {
    // The tab stops of a block's first tab counted from a tab or LF blocks
    // before it (stretches of 1 to 300 bytes with neither, so whole blocks
    // go by without one), first tabs more than a chunk after the tab before,
    // and tabs one column wide before the first wider one, which are made
    // spaces in place; every offset of it all against the blocks, in roomy
    // buffers and in ones that fill within the last blocks.
    std::mt19937 rng(1999);
    int caseNumber = 0;
    for (const uint16_t tabSize : {uint16_t{2}, uint16_t{4}, uint16_t{8}, uint16_t{16}}) {
        for (int i = 0; i < 40; ++i) {
            std::string text = rep('a', static_cast<size_t>(i));
            if (i % 2 == 0) text += rep('n', tabSize - 1u - static_cast<size_t>(i) % tabSize) + "\t\t";
            while (text.size() < 2400) {
                const int pick = std::uniform_int_distribution<int>(0, 9)(rng);
                if (pick < 2) {
                    text += rep('s', std::uniform_int_distribution<size_t>(1, 300)(rng));
                } else if (pick < 4) {
                    text += '\n';
                } else {
                    text += rep('w', std::uniform_int_distribution<size_t>(0, 20)(rng)) + "\t";
                }
            }
            const size_t full = formatInPlace(text, ExpandTabs, false, 80, tabSize, 8 * text.size()).text.size();
            const size_t shortOf = std::min<size_t>(full - text.size(), 200);
            const size_t capacity =
                i % 3 == 0 ? full + 1 - std::uniform_int_distribution<size_t>(0, shortOf)(rng) : full + 300;
            expectSameAsInPlace(GetParam(), text, ExpandTabs, false, Layout{80, tabSize, text.size()}, capacity,
                                i % 5 != 4, caseNumber++);
            if (HasFatalFailure()) return;
        }
    }
}

// Thick markup that runs to the end of the text, in texts whose length puts
// the last whole block at the end of a batch of blocks or a few bytes
// either side of it, and with a soft line break or a paragraph break where
// the batches meet.
TEST_P(FormatBodyAgreesWithInPlacePasses, ThickMarkupToTheEndOfBatches) {
    const std::string unit = "Name@bAddress @@ home@b\r\n@lliteral\r\nlines@l soft\r\nbreak @@@@ at@b\r\n";
    const std::string seams[] = {"", "x\r\nsoft", "x\r\n\r\npara", "@l\r\n@l", "@b\r\n\r\n"};
    int caseNumber = 0;
    for (const size_t blocks : {size_t{16}, size_t{17}, size_t{32}, size_t{33}}) {
        for (size_t extra = 0; extra < 124; ++extra) {
            for (const std::string &seam : seams) {
                std::string text;
                while (text.size() < blocks * 62 + extra) text += unit;
                text.resize(blocks * 62 + extra);
                text.replace(std::min<size_t>(text.size() - seam.size(), 16 * 62 - 3), seam.size(), seam);
                for (const bool reflow : {true, false}) {
                    expectSameAsInPlace(GetParam(), text, 0, reflow, Layout{80, 8, text.size()}, text.size() + 1,
                                        caseNumber % 2 == 0, caseNumber);
                    ++caseNumber;
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kavrin
