// The settings file as text: what the reader accepts, what it reads, and
// what the writer writes.  Inputs go through the platform's text file reader,
// as the application reads them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/settings_codec.h"
#include "platform/text_file.h"

namespace {

using wkavrin::kNoPosition;
using wkavrin::readSettings;
using wkavrin::SettingsField;
using wkavrin::SettingsReadResult;
using wkavrin::SettingsValues;
using wkavrin::writeSettings;

// The lines of the default file, without their line ends.
const std::vector<std::string> kDefaultLines = {
    "[Version]=1,20",
    "[Destination Path]=,,,2,1,1",
    "[Parameters]=0,80,1,1,0,0,0,1,1,0,0,0,1,0,1,8",
    "[Viewer Parameters]=80,1,1,0,0,1,0,1,0,1,8",
    "[CompuServe File Cabinet]=1,",
    "[Windows Positions]=-32768,0,0,0,-32768,0,0,0,-32768,0,0,0,-32768,0,0,0",
    "[Sort]=0,0,0",
    "[Viewer Font]=System,-13,100,400,0",
    "[Source Files]=",
};

// Every line gets the end, the last one too, because the reader does not take a last line without
// one. Inputs use CR LF by default; the writer's own output has to be compared with a bare LF.
std::string joinLines(const std::vector<std::string> &lines, const char *end = "\r\n") {
    std::string text;
    for (const std::string &line : lines) text += line + end;
    return text;
}

// The default file with keyed line `index` replaced.
std::string defaultWith(size_t index, const std::string &line) {
    // The index counts from 0 in kDefaultLines: 2 is [Parameters], 6 is [Sort].
    std::vector<std::string> lines = kDefaultLines;
    lines[index] = line;
    return joinLines(lines);
}

// The nine keyed lines count towards the reader's limit: 101 sources make 110 stored lines, which
// pass, and 102 make 111, which do not.
std::string defaultWithSources(size_t count) {
    std::vector<std::string> lines = kDefaultLines;
    for (size_t i = 0; i < count; ++i) lines.push_back("/cim/mail/m" + std::to_string(i) + ".plx");
    return joinLines(lines);
}

// Fields are numbered in the order they are read, so the index of a field is also the number of
// fields read before it. A reading that stops at a field therefore reports that field's index as
// fieldsRead.
size_t fieldIndex(SettingsField field) { return static_cast<size_t>(field); }

class SettingsText : public ::testing::Test {
protected:
    SettingsReadResult read(const std::string &bytes) {
        {
            // The inner block closes the stream, so the bytes are in the file before it is read
            // back. Truncating lets one test call read several times with shorter and longer
            // texts.
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        const auto lines = kavrin::platform::readTextFile(path_);
        // An EXPECT, because the ASSERT macros can only be used in functions that return void.
        EXPECT_TRUE(lines.has_value());
        // Whether the last line had its line end is passed on separately, since the lines
        // themselves no longer show it and the reader leaves out an unfinished one.
        return readSettings(lines->lines, lines->lastLineComplete);
    }
    // Also correct for tests that never call read: removing a file that does not exist only
    // returns false.
    ~SettingsText() override { std::filesystem::remove(path_); }

private:
    // The process id keeps test programs that run at the same time from overwriting each other's
    // file.
    std::string path_ = (std::filesystem::temp_directory_path() /
                         ("core-settings-" + std::to_string(::getpid()) + ".ini"))
                            .string();
};

TEST_F(SettingsText, DefaultValuesWriteTheDefaultFileLineByLine) {
    // Ties the defaults of SettingsValues to kDefaultLines; changing one without the other fails
    // here.
    EXPECT_EQ(writeSettings(SettingsValues{}), joinLines(kDefaultLines, "\n"));
}

TEST_F(SettingsText, DefaultFileReadsAsTheDefaults) {
    const SettingsReadResult result = read(joinLines(kDefaultLines));
    ASSERT_TRUE(result.accepted);
    EXPECT_EQ(result.fieldsRead, wkavrin::kSettingsFieldCount);
    EXPECT_EQ(result.values, SettingsValues{});
}

// Whether a file is accepted, and where the reading stopped.
struct AcceptanceCase {
    const char *defect;
    std::string file;
    bool accepted;
    // A file turned down as a whole, for too many lines or an overlong line, gives 0 like a bad
    // first field.
    size_t fieldsRead;
};

class SettingsAcceptance : public SettingsText, public ::testing::WithParamInterface<AcceptanceCase> {};

TEST_P(SettingsAcceptance, AcceptsOrStopsAtTheFirstBadField) {
    const AcceptanceCase &c = GetParam();
    const SettingsReadResult result = read(c.file);
    EXPECT_EQ(result.accepted, c.accepted);
    EXPECT_EQ(result.fieldsRead, c.fieldsRead);
}

const size_t kAll = wkavrin::kSettingsFieldCount;

std::string reordered() {
    // Keys in reverse order (marker first) and in other letter cases.
    std::vector<std::string> lines(kDefaultLines.rbegin(), kDefaultLines.rend());
    // After the reversal the marker, index 8 before, is at 0 and the version is at 8. The cabinet
    // line is the middle one of nine and stays at 4.
    lines[0] = "[source files]=";
    lines[8] = "[VERSION]=1,20";
    lines[4] = "[compuserve FILE cabinet]=1,";
    return joinLines(lines);
}

std::string withCommentsAndBlankLines() {
    std::vector<std::string> lines = kDefaultLines;
    // Each insertion moves the later lines down, so the indices refer to the list as it stands at
    // that moment. The line of blanks ends up between [Viewer Parameters] and [CompuServe File
    // Cabinet].
    lines.insert(lines.begin() + 3, "; a comment");
    lines.insert(lines.begin() + 1, "");
    lines.insert(lines.begin() + 6, " \t ");
    lines.insert(lines.begin(), "   ;indented comment");
    return joinLines(lines);
}

std::string withLongSourceEntry(size_t length) {
    std::vector<std::string> lines = kDefaultLines;
    // The slash counts as one character, so the entry is exactly length characters long without
    // its line end.
    lines.push_back("/" + std::string(length - 1, 'a'));
    return joinLines(lines);
}

std::string withoutLastLineEnd() {
    std::string file = joinLines(kDefaultLines);
    // Cuts off the final CR LF and nothing else, which leaves the marker line unfinished, so the
    // reading stops at that field.
    file.resize(file.size() - 2);
    return file;
}

// A comma inside the destination moves the later fields along. From "/a,b,,txt,2,1,1" the path is
// /a, the name b, the extension empty, and txt lands in OutputFiles, where it reads as 0 and is
// refused. With "/a,b,,1,2,1,1" a valid 1 lands there, and the spare last field is ignored. The
// tab size of [Parameters] passes from -9 to 99 and also as x, which reads as 0, while the
// viewer's already fails at 33.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsAcceptance,
    ::testing::Values(
        AcceptanceCase{"version_minor_21", defaultWith(0, "[Version]=1,21"), false, 1},
        AcceptanceCase{"version_major_2", defaultWith(0, "[Version]=2,20"), false, 0},
        AcceptanceCase{"left_margin_25", defaultWith(2, "[Parameters]=25,80,1,1,0,0,0,1,1,0,0,0,1,0,1,8"), false,
                       fieldIndex(SettingsField::LeftMargin)},
        AcceptanceCase{"line_length_64", defaultWith(2, "[Parameters]=0,64,1,1,0,0,0,1,1,0,0,0,1,0,1,8"), false,
                       fieldIndex(SettingsField::LineLength)},
        AcceptanceCase{"tab_size_100", defaultWith(2, "[Parameters]=0,80,1,1,0,0,0,1,1,0,0,0,1,0,1,100"), false,
                       fieldIndex(SettingsField::TabSize)},
        AcceptanceCase{"tab_size_minus_10", defaultWith(2, "[Parameters]=0,80,1,1,0,0,0,1,1,0,0,0,1,0,1,-10"), false,
                       fieldIndex(SettingsField::TabSize)},
        AcceptanceCase{"tab_size_99_typed", defaultWith(2, "[Parameters]=0,80,1,1,0,0,0,1,1,0,0,0,1,0,1,99"), true, kAll},
        AcceptanceCase{"tab_size_32", defaultWith(2, "[Parameters]=0,80,1,1,0,0,0,1,1,0,0,0,1,0,1,32"), true, kAll},
        AcceptanceCase{"tab_size_minus_9_typed", defaultWith(2, "[Parameters]=0,80,1,1,0,0,0,1,1,0,0,0,1,0,1,-9"),
                       true, kAll},
        AcceptanceCase{"tab_size_not_a_number", defaultWith(2, "[Parameters]=0,80,1,1,0,0,0,1,1,0,0,0,1,0,1,x"), true,
                       kAll},
        AcceptanceCase{"charset_3", defaultWith(2, "[Parameters]=0,80,3,1,0,0,0,1,1,0,0,0,1,0,1,8"), false,
                       fieldIndex(SettingsField::Charset)},
        AcceptanceCase{"viewer_line_length_19", defaultWith(3, "[Viewer Parameters]=19,1,1,0,0,1,0,1,0,1,8"), false,
                       fieldIndex(SettingsField::ViewerLineLength)},
        AcceptanceCase{"viewer_tab_size_33", defaultWith(3, "[Viewer Parameters]=80,1,1,0,0,1,0,1,0,1,33"), false,
                       fieldIndex(SettingsField::ViewerTabSize)},
        AcceptanceCase{"position_width_negative",
                       defaultWith(5, "[Windows Positions]=-32768,0,-1,0,-32768,0,0,0,-32768,0,0,0,-32768,0,0,0"),
                       false, fieldIndex(SettingsField::MainWindowWidth)},
        AcceptanceCase{"sort_key_7", defaultWith(6, "[Sort]=0,7,0"), false, fieldIndex(SettingsField::SortInspectorKey)},
        AcceptanceCase{"font_weight_901", defaultWith(7, "[Viewer Font]=System,-13,100,901,0"), false,
                       fieldIndex(SettingsField::FontWeight)},
        AcceptanceCase{"missing_comma", defaultWith(6, "[Sort]=0,0"), false,
                       fieldIndex(SettingsField::SortInspectorReverse)},
        AcceptanceCase{"missing_key", defaultWith(6, "[Sorted]=0,0,0"), false,
                       fieldIndex(SettingsField::SortClassicOrder)},
        AcceptanceCase{"comma_in_destination_shifts_fields", defaultWith(1, "[Destination Path]=/a,b,,txt,2,1,1"),
                       false, fieldIndex(SettingsField::OutputFiles)},
        AcceptanceCase{"comma_in_destination_shifts_a_valid_value", defaultWith(1, "[Destination Path]=/a,b,,1,2,1,1"),
                       true, kAll},
        AcceptanceCase{"110_stored_lines", defaultWithSources(101), true, kAll},
        AcceptanceCase{"111_stored_lines", defaultWithSources(102), false, 0},
        AcceptanceCase{"line_of_8191", withLongSourceEntry(8191), true, kAll},
        AcceptanceCase{"line_longer_than_8191", withLongSourceEntry(8192), false, 0},
        AcceptanceCase{"marker_without_line_end", withoutLastLineEnd(), false, fieldIndex(SettingsField::SourceFiles)},
        AcceptanceCase{"keys_in_any_order_and_case", reordered(), true, kAll},
        AcceptanceCase{"comments_and_blank_lines", withCommentsAndBlankLines(), true, kAll},
        AcceptanceCase{"leading_blanks_and_extra_line_end_bytes",
                       " \t[Version]=1,20\r\r\n" + joinLines({kDefaultLines.begin() + 1, kDefaultLines.end()}), true,
                       kAll},
        AcceptanceCase{"empty_file", "", false, 0}),
    [](const ::testing::TestParamInfo<AcceptanceCase> &param) { return std::string(param.param.defect); });

TEST_F(SettingsText, DestinationWithEmptyFileNameSelectsSingleFileWithAppendOff) {
    // The empty text between two commas is a field of its own, so txt becomes the extension and
    // not the file name.
    const SettingsReadResult result = read(defaultWith(1, "[Destination Path]=/out,,txt,1,1,0"));
    ASSERT_TRUE(result.accepted);
    EXPECT_EQ(result.values.destinationPath, "/out");
    EXPECT_EQ(result.values.singleFileName, "");
    EXPECT_EQ(result.values.extension, "txt");
    EXPECT_EQ(result.values.outputFiles, 1);
    EXPECT_EQ(result.values.outputNames, 1);
    EXPECT_EQ(result.values.append, 0);
}

TEST_F(SettingsText, NumericFieldsReadLikeAtolAndEditTextsKeepTheNumber) {
    // Reading skips the leading blank and stops at the first character that is not a digit, so "
    // 12abc" gives 12. The value keeps the number's text, not the text of the file: "+100" comes
    // back as "100", and the empty last field as "0".
    const SettingsReadResult result = read(defaultWith(2, "[Parameters]= 12abc,+100,1,1,0,0,0,1,1,0,0,0,1,0,1,"));
    ASSERT_TRUE(result.accepted);
    EXPECT_EQ(result.values.leftMargin, "12");
    EXPECT_EQ(result.values.lineLength, "100");
    EXPECT_EQ(result.values.tabSize, "0");

    // The last field may be empty as long as its comma is there; in the missing_comma case the
    // comma itself is absent and the file is refused.
    const SettingsReadResult emptyAppend = read(defaultWith(1, "[Destination Path]=,,,2,1,"));
    ASSERT_TRUE(emptyAppend.accepted);
    EXPECT_EQ(emptyAppend.values.append, 0);
}

// Values too large for 16 bits keep their low 16 bits instead of being capped: 32768 becomes
// -32768, and 65537, which is 65536 + 1, becomes 1. Just one sign is read, so "--5" has no digits
// after it and gives 0.
TEST(SettingsNumber, ReadsSignDigitsAndKeeps16Bits) {
    const struct {
        const char *field;
        int16_t value;
    } cases[] = {
        {"", 0},          {"-", 0},         {"abc", 0},        {" 12abc", 12},    {"\t+7x", 7},
        {"-32768", -32768}, {"32767", 32767}, {"32768", -32768}, {"65537", 1},      {"4294967297", 1},
        {"0012", 12},     {"1 2", 1},       {"\n\v\f\r 5", 5}, {"--5", 0},
    };
    // The field is added to the message because all failures of the loop report the same source
    // line.
    for (const auto &c : cases) EXPECT_EQ(wkavrin::readSettingsNumber(c.field), c.value) << '"' << c.field << '"';
}

TEST_F(SettingsText, SmallViewerPositionLosesOnlyItsLeft) {
    // The last four numbers are left, top, width and height of the file viewer. A width below 300
    // or a height below 150 is enough to replace the left with kNoPosition; the other three stay
    // as read, and the file is still accepted.
    SettingsReadResult result =
        read(defaultWith(5, "[Windows Positions]=-32768,0,0,0,-32768,0,0,0,-32768,0,0,0,10,20,299,400"));
    ASSERT_TRUE(result.accepted);
    EXPECT_EQ(result.values.fileViewer, (wkavrin::WindowPosition{kNoPosition, 20, 299, 400}));

    result = read(defaultWith(5, "[Windows Positions]=-32768,0,0,0,-32768,0,0,0,-32768,0,0,0,10,20,400,149"));
    EXPECT_EQ(result.values.fileViewer, (wkavrin::WindowPosition{kNoPosition, 20, 400, 149}));

    // Exactly 300 by 150 is large enough, so the left of 10 is kept.
    result = read(defaultWith(5, "[Windows Positions]=-32768,0,0,0,-32768,0,0,0,-32768,0,0,0,10,20,300,150"));
    EXPECT_EQ(result.values.fileViewer, (wkavrin::WindowPosition{10, 20, 300, 150}));
}

TEST_F(SettingsText, SourceEntriesAreTheStoredLinesAfterTheFirstNine) {
    std::vector<std::string> lines = kDefaultLines;
    // [Sort]= moved below the marker takes the first entry's place.
    lines.erase(lines.begin() + 6);
    // Eight keyed lines remain, so "  /cim/a.msg" is the ninth stored line and is not taken as a
    // source. The comment and the empty line are not stored and do not count. [Sort]= is the
    // tenth, so it is read as a key and listed as an entry too. The tab before /cim/b.thd is
    // stripped.
    lines.insert(lines.end(), {"  /cim/a.msg", "; not stored", "[Sort]=0,0,0", "", "\t/cim/b.thd", "/cim/*.PLX"});
    const SettingsReadResult result = read(joinLines(lines));
    ASSERT_TRUE(result.accepted);
    EXPECT_EQ(result.values.sourceEntries, (std::vector<std::string>{"[Sort]=0,0,0", "/cim/b.thd", "/cim/*.PLX"}));
}

TEST_F(SettingsText, LastEntryWithoutLineEndIsNotTaken) {
    // The unfinished line is left out without an error, as no keyed field depends on it.
    const SettingsReadResult result = read(joinLines(kDefaultLines) + "/cim/a.msg\r\n/cim/b.msg");
    ASSERT_TRUE(result.accepted);
    EXPECT_EQ(result.values.sourceEntries, (std::vector<std::string>{"/cim/a.msg"}));
}

TEST_F(SettingsText, RejectedFileKeepsTheValuesReadBeforeTheFailure) {
    std::vector<std::string> lines = kDefaultLines;
    lines[1] = "[Destination Path]=/data/out,report.txt,txt,1,2,0";
    lines[4] = "[CompuServe File Cabinet]=0,/cim";
    // The first field is good and the second is out of range, so the reading stops in the middle
    // of the line, with 1 already stored.
    lines[6] = "[Sort]=1,9,0";
    lines.push_back("/cim/a.msg");
    const SettingsReadResult result = read(joinLines(lines));
    ASSERT_FALSE(result.accepted);
    EXPECT_EQ(result.fieldsRead, fieldIndex(SettingsField::SortInspectorKey));
    EXPECT_TRUE(result.wasRead(SettingsField::SortClassicOrder));
    // A field counts as read only once its value has been accepted; the one that caused the stop
    // does not.
    EXPECT_FALSE(result.wasRead(SettingsField::SortInspectorKey));
    EXPECT_EQ(result.values.destinationPath, "/data/out");
    EXPECT_EQ(result.values.outputFiles, 1);
    EXPECT_EQ(result.values.cabinetDirectory, "/cim");
    EXPECT_EQ(result.values.sort.classicOrder, 1);
    // The refused 9 is not stored, and the field keeps its default.
    EXPECT_EQ(result.values.sort.inspectorKey, 0);
    // The sources come after all the other fields, so the entry in the file is never reached.
    EXPECT_TRUE(result.values.sourceEntries.empty());
}

TEST_F(SettingsText, EveryValueSurvivesWritingAndReading) {
    SettingsValues v;
    // The text fields here contain no comma, because the reader would split them there. Blanks
    // inside a text are kept.
    v.destinationPath = "/home/Ann/Out Files";
    v.singleFileName = "all.txt";
    v.extension = "asc";
    v.outputFiles = 1;
    v.outputNames = 2;
    v.append = 0;
    v.leftMargin = "5";
    v.lineLength = "72";
    v.charset = 2;
    v.standardHeader = 0;
    v.maximumHeader = 1;
    v.minimumHeader = 1;
    v.messageMap = 1;
    v.messageText = 0;
    v.lineSeparated = 0;
    v.formfeedSeparated = 1;
    v.databaseExport = 1;
    v.tapcisFormat = 1;
    v.lineWrap = 0;
    v.stripEmptyLines = 1;
    v.expandTabs = 0;
    v.tabSize = "12";
    v.viewer = {32000, 0, 0, 1, 1, 0, 1, 0, 1, 0, 2};
    v.cabinetSelector = 0;
    v.cabinetDirectory = "/cim/CABINET";
    v.mainWindow = {-5, -7, 640, 480};
    v.classicSelector = {32767, 1, 2, 3};
    v.cabinetInspector = {0, 0, 32767, 32767};
    // The smallest size that keeps its left. Anything smaller would come back with kNoPosition and
    // break the comparison at the end.
    v.fileViewer = {100, 200, 300, 150};
    // 6 is the last sort key accepted, since 7 is refused; in the same way the font weight of 900
    // below stands right under the refused 901.
    v.sort = {1, 6, 1};
    v.font = {"DejaVu Sans Mono", 256, 1280, 900, 255};
    // Blanks inside an entry survive. One that began with a blank would lose it, and one that
    // began with a semicolon would be dropped as a comment.
    v.sourceEntries = {"/cim/mail/*.plx", "/cim/forum/a b.msg", "relative/x.thd"};

    const SettingsReadResult result = read(writeSettings(v));
    ASSERT_TRUE(result.accepted);
    EXPECT_EQ(result.values, v);
}

// A text field keeps CRs that stand before a comma; written at the end of
// its line (the cabinet directory is the last field) they are line-end CRs
// the next read strips.  (Found by the settings fuzzer.)
TEST_F(SettingsText, CrsEndingALastTextFieldDoNotSurviveWriting) {
    // The comma after the CRs makes them part of the field instead of the line end, and the spare
    // x behind it is ignored.
    const SettingsReadResult first = read(defaultWith(4, "[CompuServe File Cabinet]=1,~\r\r,x"));
    ASSERT_TRUE(first.accepted);
    EXPECT_EQ(first.values.cabinetDirectory, "~\r\r");
    const std::string written = writeSettings(first.values);
    // Nothing follows the directory on the written line, so its two CRs now stand directly before
    // the LF.
    EXPECT_NE(written.find("[CompuServe File Cabinet]=1,~\r\r\n"), std::string::npos);
    const SettingsReadResult second = read(written);
    ASSERT_TRUE(second.accepted);
    EXPECT_EQ(second.values.cabinetDirectory, "~");
}

TEST_F(SettingsText, WriterKeepsTheFirstHundredEntries) {
    SettingsValues v;
    // Numbered from 0, so the hundredth entry is /s/99 and /s/100 is the first one that must be
    // missing.
    for (int i = 0; i < 150; ++i) v.sourceEntries.push_back("/s/" + std::to_string(i));
    const std::string text = writeSettings(v);
    // The line ends on both sides make sure that the whole line is matched.
    EXPECT_NE(text.find("\n/s/99\n"), std::string::npos);
    EXPECT_EQ(text.find("/s/100"), std::string::npos);
    const SettingsReadResult result = read(text);
    ASSERT_TRUE(result.accepted);
    // With the nine keyed lines the file has 109 stored lines, which is within the 110 the reader
    // accepts.
    EXPECT_EQ(result.values.sourceEntries.size(), 100u);
    EXPECT_EQ(result.values.sourceEntries.back(), "/s/99");
}

TEST_F(SettingsText, EditTextsAreWrittenAsTyped) {
    SettingsValues v;
    v.leftMargin = "2x";
    v.lineLength = "";
    v.tabSize = "-";
    // The writer copies the three edit texts without checking or converting them; only reading
    // turns them into numbers. The empty line length leaves two commas side by side, so the fields
    // after it keep their places.
    EXPECT_NE(writeSettings(v).find("[Parameters]=2x,,1,1,0,0,0,1,1,0,0,0,1,0,1,-\n"), std::string::npos);
}

}  // namespace
