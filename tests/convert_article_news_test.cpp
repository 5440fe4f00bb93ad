// The display article and news story converters end to end: every format at
// every header level, and the limits of their texts.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "convert_test_support.h"

namespace w = kavrin::writer;
using namespace kavrin::test;

namespace {

// Without AnsiCharset the converter writes OEM characters, so the tests set both flags together to
// compare the text with the bytes put into the file.
constexpr uint16_t kAnsiText = AnsiCharset | MessageText;

// ---- Display article -------------------------------------------------------------

// 'Not read' set: the presentation size must still read as the text length.
w::DisplayArticleFile weatherArticle() {
    // The text is 18 bytes long (5 + 2 + 9 + 2, counting each CRLF as two), which is what
    // presentationSize says. A change to the text needs the same change to the size here and in
    // the dump that weatherParts expects.
    w::DisplayArticleFile f;
    f.common.created = w::cimDate(1995, 3, 5, 14, 3, 9);
    f.common.received = w::cimDate(1995, 3, 6, 8, 0, 0);
    f.common.notRead = true;
    f.common.subject = "Weather outlook";
    f.common.creatorName = "Weather Desk";
    f.common.serviceName = "NEWS";
    f.common.presentationSize = 18;
    f.text = "Sunny\r\nand warm.\r\n";
    return f;
}

// Single line breaks in an article are joined: each CRLF becomes one space, including the last
// one, hence the trailing blank. The 18 bytes read come out as 16 characters.
const char kWeatherTextOut[] = "Sunny and warm. ";

// The strings are written out in full instead of being built from weatherArticle(), so a change to
// that sample has to be repeated here. Only the path varies, because the file is written to a
// location known at run time.
ExpectedParts weatherParts(const std::string &path) {
    ExpectedParts p;
    p.fileLines = "File       : '" + path + "'\r\nType       : Display article file\r\n";
    p.minimumHeader =
        "Service    : NEWS\r\n"
        "Creator    : Weather Desk\r\n"
        "Subject    : Weather outlook\r\n"
        "Created    : 05-Mar-1995 , 14:03:09\r\n";
    p.standardHeader = p.minimumHeader;
    // The size line must show plain 18 although the sample has the 'Not read' bit set; the bit
    // gets a line of its own. A reader that left the bit in the size would show a different number
    // here.
    p.maximumHeader =
        "CommonHeader info:\r\n"
        "File Header        = VIS000\r\n"
        "Creation Date      = 05-Mar-1995 , 14:03:09\r\n"
        "Receipt  Date      = 06-Mar-1995 , 08:00:00\r\n"
        "Presentation Size  = 18\r\n"
        "'Not read'Bit      = 1\r\n"
        "Subject            = Weather outlook\r\n"
        "Creator Name       = Weather Desk\r\n"
        "Creator Address    = \r\n"
        "Service Name       = NEWS\r\n";
    p.body = bodyBlock(kWeatherTextOut);
    // An article has no recipient, so those two columns stay empty, and the sender column takes
    // the service name NEWS instead of the creator name.
    p.databaseRows = "\"" + path +
                     "\",\"Display article\",\"\",\"\",\"\",\"\",\"Weather outlook\",\"\",\"\",\"NEWS\",\"\","
                     "\"03/05/95\",\"14:03:09\",\"" +
                     kWeatherTextOut + "\"\r\n";
    // The sender is the fixed word System and the message number is 0; neither the creator nor the
    // service name of the sample appears in this record.
    p.tapcis = std::string("#: 0 S0/Display Article\r\n"
                           "    05-Mar-95  14:03:09\r\n"
                           "Sb: Weather outlook\r\n"
                           "Fm: System\r\n"
                           "\r\n") +
               kWeatherTextOut + "\r\n\r\n";
    return p;
}

// ---- News story --------------------------------------------------------------------

// The common header and the story header disagree in date, subject and
// creator, so a field taken from the wrong record shows.
w::NewsStoryFile marketsStory() {
    // The text is 15 bytes long (6 + 2 + 5 + 2), matching presentationSize. The story size and
    // text length are left unset, yet the dump is expected to show a story size of 15; the text
    // limit tests set them explicitly.
    w::NewsStoryFile f;
    f.common.created = w::cimDate(1995, 3, 5, 14, 3, 9);
    f.common.received = w::cimDate(1995, 3, 6, 8, 0, 0);
    f.common.subject = "Markets (common)";
    f.common.creatorName = "AP Wire";
    f.common.serviceName = "ENS";
    f.common.presentationSize = 15;
    f.story.storyNumber = 4711;
    f.story.created = w::cimDate(1995, 3, 5, 9, 30, 0);
    f.story.wireId = "AP";
    f.story.title = "Markets rally";
    f.text = "Stocks\r\nrose.\r\n";
    return f;
}

const char kMarketsTextOut[] = "Stocks rose. ";

ExpectedParts marketsParts(const std::string &path) {
    ExpectedParts p;
    p.fileLines = "File       : '" + path + "'\r\nType       : News story file\r\n";
    // Source, subject and date come from the story header (AP, Markets rally, 09:30:00), while the
    // creator comes from the common header (AP Wire).
    p.minimumHeader =
        "News source: AP\r\n"
        "Creator    : AP Wire\r\n"
        "Subject    : Markets rally\r\n"
        "Created    : 05-Mar-1995 , 09:30:00\r\n";
    p.standardHeader = p.minimumHeader;
    p.maximumHeader =
        "CommonHeader info:\r\n"
        "File Header        = VIS000\r\n"
        "Creation Date      = 05-Mar-1995 , 14:03:09\r\n"
        "Receipt  Date      = 06-Mar-1995 , 08:00:00\r\n"
        "Presentation Size  = 15\r\n"
        "'Not read'Bit      = 0\r\n"
        "Subject            = Markets (common)\r\n"
        "Creator Name       = AP Wire\r\n"
        "Creator Address    = \r\n"
        "Service Name       = ENS\r\n"
        "\r\n"
        "EnsStoryHeader info:\r\n"
        "Story Number       = 4711\r\n"
        "Creation Date      = 05-Mar-1995 , 09:30:00\r\n"
        "Wire ID            = AP\r\n"
        "Title              = Markets rally\r\n"
        "Story Size         = 15\r\n";
    p.body = bodyBlock(kMarketsTextOut);
    // The row mixes both records too: title and date 09:30:00 are those of the story, the sender
    // AP Wire is the common creator name.
    p.databaseRows = "\"" + path +
                     "\",\"News story\",\"\",\"\",\"\",\"\",\"Markets rally\",\"\",\"\",\"AP Wire\",\"\","
                     "\"03/05/95\",\"09:30:00\",\"" +
                     kMarketsTextOut + "\"\r\n";
    // This format mixes them differently: number 4711 and sender AP come from the story header,
    // but date 14:03:09 and subject come from the common header. Making it agree with the other
    // formats would break this expectation.
    p.tapcis = std::string("#: 4711 S0/News\r\n"
                           "    05-Mar-95  14:03:09\r\n"
                           "Sb: Markets (common)\r\n"
                           "Fm: AP\r\n"
                           "\r\n") +
               kMarketsTextOut + "\r\n\r\n";
    return p;
}

// ---- Both kinds in every format -------------------------------------------------------

enum class Kind { Article, News };

// Returns the path of the written file, which the caller passes on to sampleParts because the path
// is part of the expected output. Both calls need the same kind.
std::string putSample(Converter &c, Kind kind) {
    return kind == Kind::Article ? c.put("WEATHER.ART", weatherArticle()) : c.put("MARKETS.NWS", marketsStory());
}

ExpectedParts sampleParts(Kind kind, const std::string &path) {
    return kind == Kind::Article ? weatherParts(path) : marketsParts(path);
}

class ArticleNewsFormats : public ::testing::TestWithParam<std::tuple<Kind, Format, Level>> {};

// Each case builds its own Converter and writes a fresh file, so no case depends on what another
// one left behind.
TEST_P(ArticleNewsFormats, WholeOutputMatchesFormatAndHeaderLevel) {
    const auto [kind, format, level] = GetParam();
    Converter c;
    const std::string path = putSample(c, kind);
    expectWholeOutput(c, path, format, level, kAnsiText, sampleParts(kind, path));
}

// Combine forms the full product of kinds, formats and levels, so a new entry in kAllFormats or
// kAllLevels is covered for both kinds without a change here.
INSTANTIATE_TEST_SUITE_P(AllFormats, ArticleNewsFormats,
                         ::testing::Combine(::testing::Values(Kind::Article, Kind::News),
                                            ::testing::ValuesIn(kAllFormats), ::testing::ValuesIn(kAllLevels)),
                         [](const auto &p) {
                             // The kind is put in front because caseName knows only format and
                             // level; without the prefix both kinds would yield the same test
                             // name, which gtest rejects.
                             return std::string(std::get<0>(p.param) == Kind::Article ? "Article_" : "News_") +
                                    caseName(std::get<1>(p.param), std::get<2>(p.param));
                         });

class ArticleNewsMargin : public ::testing::TestWithParam<Kind> {};

TEST_P(ArticleNewsMargin, MaximumHeaderLinesAllCarryTheMargin) {
    Converter c;
    const std::string path = putSample(c, GetParam());
    // No format flag is given, which selects the line format that the expectation below is built
    // for. The margin of 2 must match the two blanks passed to withMargin.
    const Conversion run = c.convert(path, Header | MaximumHeader | kAnsiText | LineWrap, RunSettings{.leftMargin = 2});
    ASSERT_EQ(run.result(), 0);
    EXPECT_EQ(run.output, withMargin(expectedOutput(sampleParts(GetParam(), path), Format::Line, Level::Maximum), "  "));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArticleNewsMargin, ::testing::Values(Kind::Article, Kind::News),
                         [](const auto &p) { return std::string(p.param == Kind::Article ? "Article" : "News"); });

// ---- Text limits ----------------------------------------------------------------------

struct ArticleTextCase {
    // Used as the gtest case name, so it must be unique within the list and consist of letters,
    // digits and underscores.
    const char *name;
    uint32_t presentationSize;
    bool notRead;
    std::string text;
    // Result code of the conversion: 0 when the text is read, 105 when it is not.
    uint16_t expected;
};

class ArticleText : public ::testing::TestWithParam<ArticleTextCase> {};

// With Header set, the header takes the place of the file lines, and NoSeparators drops the rules
// around the output, so the expected string is just header plus text block.
TEST_P(ArticleText, PresentationSizeDecidesWhetherTheTextReads) {
    const ArticleTextCase &k = GetParam();
    Converter c;
    w::DisplayArticleFile f = weatherArticle();
    f.common.presentationSize = k.presentationSize;
    f.common.notRead = k.notRead;
    f.text = k.text;
    const std::string path = c.put("A.ART", f);
    const Conversion run = c.convert(path, kAnsiText | NoSeparators | Header | MinimumHeader);
    EXPECT_EQ(run.result(), k.expected);
    const std::string header = weatherParts(path).minimumHeader;
    // The expected text is cut the way the converter should cut it: size 4 turns "Sunnyside" into
    // "Sunn", while size 100 leaves "Sun" whole because substr stops at the end. If the text is
    // unreadable the header has already been written and stays, with no block after it.
    const std::string block = k.expected == 0 ? bodyBlock(k.text.substr(0, k.presentationSize)) : "";
    EXPECT_EQ(run.output, header + block);
}

// The valid sizes run from 1 to one below the buffer size. At the buffer size the text is refused
// although the file holds only three bytes, so the stated size decides, not the bytes present. An
// empty text is an error too, even with a valid size. The cases with notRead set check that the
// bit does not count towards the limit.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ArticleText,
    ::testing::Values(ArticleTextCase{"SizeCutsText", 4, false, "Sunnyside", 0},
                      ArticleTextCase{"NotReadBitIsNotPartOfSize", 4, true, "Sunnyside", 0},
                      ArticleTextCase{"SizeBeyondFileReadsWhatIsThere", 100, false, "Sun", 0},
                      ArticleTextCase{"LargestSizeBelowBuffer", KAVRINW_BUFFER_SIZE - 1, true,
                                      std::string(KAVRINW_BUFFER_SIZE - 1, 'a'), 0},
                      ArticleTextCase{"SizeZero", 0, false, "Sun", 105},
                      ArticleTextCase{"SizeAtBuffer", KAVRINW_BUFFER_SIZE, true, "Sun", 105},
                      ArticleTextCase{"NoTextInFile", 10, false, "", 105}),
    [](const auto &p) { return std::string(p.param.name); });

// A story carries two lengths: storySize is the upper bound, textLength is the number of bytes to
// read.
struct StoryTextCase {
    const char *name;
    uint32_t storySize;
    uint32_t textLength;
    uint16_t expected;
};

class StoryText : public ::testing::TestWithParam<StoryTextCase> {};

TEST_P(StoryText, StorySizeBoundsTheTextLength) {
    const StoryTextCase &k = GetParam();
    Converter c;
    w::NewsStoryFile f = marketsStory();
    f.story.storySize = k.storySize;
    f.textLength = k.textLength;
    // The file really holds textLength bytes, so a failing case fails because of the two numbers
    // and not because data is missing. The text has no line breaks, so it must come out unchanged.
    f.text = std::string(k.textLength, 'n');
    const std::string path = c.put("A.NWS", f);
    const Conversion run = c.convert(path, kAnsiText | NoSeparators | Header | MinimumHeader);
    EXPECT_EQ(run.result(), k.expected);
    const std::string header = marketsParts(path).minimumHeader;
    EXPECT_EQ(run.output, header + (k.expected == 0 ? bodyBlock(f.text) : ""));

    // The line format leaves out the block of an unreadable text, but this format still writes the
    // whole record and puts the error notice where the text would be. Both return the same result
    // code.
    const Conversion tapcis = c.convert(path, kAnsiText | TapcisFormat);
    EXPECT_EQ(tapcis.result(), k.expected);
    const std::string text = k.expected == 0 ? f.text : "<Read error in message body>";
    EXPECT_EQ(tapcis.output, "#: 4711 S0/News\r\n    05-Mar-95  14:03:09\r\nSb: Markets (common)\r\nFm: AP\r\n\r\n" +
                                 text + "\r\n\r\n");
}

// With a story size of 20, lengths 5 and 20 are read, while 21 is refused although all 21 bytes
// are in the file. Length 0 is an error as well. In the last case a length of 30 would fit, but
// the story size alone has reached the buffer size.
INSTANTIATE_TEST_SUITE_P(
    Sizes, StoryText,
    ::testing::Values(StoryTextCase{"LengthEqualsStorySize", 20, 20, 0},
                      StoryTextCase{"LengthBelowStorySize", 20, 5, 0},
                      StoryTextCase{"LengthAboveStorySize", 20, 21, 105},
                      StoryTextCase{"LengthZero", 20, 0, 105},
                      StoryTextCase{"LargestStorySizeBelowBuffer", KAVRINW_BUFFER_SIZE - 1, 30, 0},
                      StoryTextCase{"StorySizeAtBuffer", KAVRINW_BUFFER_SIZE, 30, 105}),
    [](const auto &p) { return std::string(p.param.name); });

// The limit follows the buffer the library really got, not the constant for the full size. The
// text stays at 15 bytes in both runs, so only the story size decides the outcome.
TEST(StoryText, FallbackBufferLowersTheStorySizeLimit) {
    Converter c(kavrin::LibraryOptions{.maxBufferBytes = KAVRINW_BUFFER_SIZE_FALLBACK});
    // A smaller buffer must not make initialisation fail; otherwise the results below would say
    // nothing about the story size.
    ASSERT_EQ(c.initCode(), 0);
    w::NewsStoryFile f = marketsStory();
    f.story.storySize = KAVRINW_BUFFER_SIZE_FALLBACK;
    EXPECT_EQ(c.convert(c.put("A.NWS", f), kAnsiText).result(), ResultTextUnreadable);
    f.story.storySize = KAVRINW_BUFFER_SIZE_FALLBACK - 1;
    EXPECT_EQ(c.convert(c.put("A.NWS", f), kAnsiText).result(), 0);
}

TEST(StoryText, MissingTextLengthIsUnreadable) {
    Converter c;
    w::NewsStoryFile f = marketsStory();
    w::Layout layout;
    const w::Bytes bytes = w::encode(f, &layout);
    // The offset is known only after encode has filled the layout. The cut lies two bytes behind
    // the start of the length field, so the reader finds neither a complete length nor any text.
    const std::string path = c.putBytes("A.NWS", w::truncated(bytes, layout.offset("textLength") + 2));
    const Conversion run = c.convert(path, kAnsiText | DatabaseExport);
    EXPECT_EQ(run.result(), ResultTextUnreadable);
    // The row is still written, with the error notice as its last column. Only that end is
    // compared, since the other columns are covered by the format tests.
    EXPECT_NE(run.output.find(",\"<Read error in message body>\"\r\n"), std::string::npos) << run.output;
}

}  // namespace
