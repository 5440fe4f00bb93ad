// The one mapping from the output controls to the run options, without Qt:
// the flags word and the three numbers the main dialog and the command line
// pass the library, and the format rules the command line applies.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/core/run_options.h"

namespace {

using kavrin::flagsWord;
using wkavrin::OutputChoice;

// The check boxes and radio buttons of the output controls.
enum class On {
    StandardHeader, MinimumHeader, MaximumHeader, MessageText, MessageMap, FormfeedSeparated, DatabaseExport,
    TapcisFormat, Ansi, LineWrap, StripEmptyLines, ExpandTabs, Append, IntoSingleFile
};

// The controls as set: those named on, all others off; the numbers as the
// edits hold them.
OutputChoice choice(const std::set<On> &on, const char *margin, const char *length, const char *tab) {
    OutputChoice c;
    // Each control is a plain membership test, so a case can name contradictory controls, such as
    // all three headers, and leave the decision to runOptions.
    const auto is = [&on](On control) { return on.count(control) != 0; };
    c.standardHeader = is(On::StandardHeader);
    c.minimumHeader = is(On::MinimumHeader);
    c.maximumHeader = is(On::MaximumHeader);
    c.messageText = is(On::MessageText);
    c.messageMap = is(On::MessageMap);
    c.formfeedSeparated = is(On::FormfeedSeparated);
    c.databaseExport = is(On::DatabaseExport);
    c.tapcisFormat = is(On::TapcisFormat);
    // The character set is never left unset: a case that does not name Ansi gets Oem.
    c.charset = is(On::Ansi) ? kavrin::Charset::Ansi : kavrin::Charset::Oem;
    c.lineWrap = is(On::LineWrap);
    c.stripEmptyLines = is(On::StripEmptyLines);
    c.expandTabs = is(On::ExpandTabs);
    c.append = is(On::Append);
    c.intoSingleFile = is(On::IntoSingleFile);
    // The edit text may not be a number. The choice then holds no value, and runOptions puts in
    // the default, as the case with "x1", "" and "-4" shows.
    c.leftMargin = wkavrin::dialogNumber(margin);
    c.lineLength = wkavrin::dialogNumber(length);
    c.tabSize = wkavrin::dialogNumber(tab);
    return c;
}

struct OptionsCase {
    const char *defect;
    std::set<On> on;
    const char *margin, *length, *tab;
    uint16_t flags;
    // Signed 16-bit, unlike the values dialogNumber reads, which go up to 65535.
    int16_t leftMargin, lineLength, tabSize;
};

class RunOptionsTable : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(RunOptionsTable, BuildTheFlagsWordAndNumbers) {
    const OptionsCase &c = GetParam();
    const kavrin::Options got = wkavrin::runOptions(choice(c.on, c.margin, c.length, c.tab));
    // The word is printed again in hexadecimal, the form the table uses, since GoogleTest shows
    // the two operands in decimal.
    EXPECT_EQ(flagsWord(got), c.flags) << std::hex << flagsWord(got);
    EXPECT_EQ(got.leftMargin, c.leftMargin);
    EXPECT_EQ(got.lineLength, c.lineLength);
    EXPECT_EQ(got.tabSize, c.tabSize);
}

// Defaults names six controls but 0x0B03 has five bits, because Append counts only together with
// IntoSingleFile. 0x1420 has three bits for four controls, since IntoSingleFile sets none itself
// and only lets Append through. Among headers maximum wins over standard, and standard over
// minimum. Margin and length are only capped, 40000 becoming 32767, while a tab size of 0, 1 or 33
// turns into 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunOptionsTable,
    ::testing::Values(
        OptionsCase{"defaults",
                    {On::StandardHeader, On::MessageText, On::Ansi, On::LineWrap, On::ExpandTabs, On::Append},
                    "0", "80", "8", 0x0B03, 0, 80, 8},
        OptionsCase{"maximum_wins_over_standard_and_minimum", {On::StandardHeader, On::MinimumHeader, On::MaximumHeader},
                    "0", "80", "8", 0x0004, 0, 80, 8},
        OptionsCase{"minimum_only_without_standard", {On::MinimumHeader, On::MessageMap}, "0", "80", "8", 0x0018, 0, 80, 8},
        OptionsCase{"minimum_is_dropped_beside_standard", {On::StandardHeader, On::MinimumHeader}, "0", "80", "8", 0x0001,
                    0, 80, 8},
        OptionsCase{"formfeed_strip_and_append_into_a_single_file",
                    {On::FormfeedSeparated, On::StripEmptyLines, On::Append, On::IntoSingleFile}, "3", "70", "4", 0x1420,
                    3, 70, 4},
        OptionsCase{"append_is_ignored_into_multiple_files", {On::Append, On::TapcisFormat}, "0", "80", "8", 0x0040, 0,
                    80, 8},
        OptionsCase{"database_export", {On::DatabaseExport}, "0", "80", "8", 0x0080, 0, 80, 8},
        OptionsCase{"tapcis_wins_over_the_other_formats", {On::TapcisFormat, On::DatabaseExport, On::FormfeedSeparated},
                    "0", "80", "8", 0x0040, 0, 80, 8},
        OptionsCase{"database_wins_over_formfeed", {On::DatabaseExport, On::FormfeedSeparated}, "0", "80", "8", 0x0080, 0,
                    80, 8},
        OptionsCase{"numbers_that_are_not_numbers_take_their_defaults", {}, "x1", "", "-4", 0, 0, 80, 8},
        OptionsCase{"tab_size_outside_2_to_32_is_8", {}, "20", "255", "33", 0, 20, 255, 8},
        OptionsCase{"tab_size_limits_pass", {}, "0", "65", "32", 0, 0, 65, 32},
        OptionsCase{"out_of_range_numbers_pass_unchecked_for_the_library", {}, "99", "999", "1", 0, 99, 999, 8},
        OptionsCase{"numbers_beyond_16_bits_signed_pass_as_its_maximum", {}, "40000", "65535", "0", 0, 32767, 32767, 8},
        OptionsCase{"blanks_around_a_number", {}, " 5 ", " 72", "2 ", 0, 5, 72, 2}),
    [](const ::testing::TestParamInfo<OptionsCase> &param) { return std::string(param.param.defect); });

TEST(FormatRules, ClearWhatTheDialogClearsForTheFormat) {
    // Holds no format, and leaves out Append and IntoSingleFile, which do not appear in the
    // expected words.
    const std::set<On> all = {On::StandardHeader, On::MinimumHeader, On::MaximumHeader, On::MessageText,
                              On::MessageMap,     On::Ansi,          On::LineWrap,      On::StripEmptyLines,
                              On::ExpandTabs};
    // Starts from everything on and adds one format, so a bit missing from the word was dropped
    // either by the format rules or by runOptions.
    const auto ruled = [&](On format) {
        std::set<On> on = all;
        on.insert(format);
        OutputChoice c = choice(on, "4", "70", "4");
        // Changes the choice in place, so it has to come before the mapping to flags.
        wkavrin::applyFormatRules(c);
        return flagsWord(wkavrin::runOptions(c));
    };
    // The unqualified names are the library's flag bits. The controls of the same names belong to
    // a scoped enum and need On:: in front.
    EXPECT_EQ(ruled(On::DatabaseExport), DatabaseExport | AnsiCharset);
    // TAPCIS loses the headers, the message text and the map, but keeps the three line options
    // that a database export loses as well.
    EXPECT_EQ(ruled(On::TapcisFormat), TapcisFormat | AnsiCharset | LineWrap | StripEmptyLines | ExpandTabs);
    // Nothing is cleared by this format: the standard and minimum headers are missing only because
    // the maximum header wins over them in runOptions.
    EXPECT_EQ(ruled(On::FormfeedSeparated), FormfeedSeparated | MaximumHeader | MessageText | MessageMap | AnsiCharset |
                                                LineWrap | StripEmptyLines | ExpandTabs);
}

// Blanks and tabs around the digits are dropped, but one between digits makes the text invalid.
// 65536 is refused instead of wrapping to 0, a sign is refused even when it is a plus, and an
// empty text gives no value rather than 0.
TEST(DialogNumber, ReadsUnsignedSixteenBitDecimals) {
    EXPECT_EQ(wkavrin::dialogNumber("65535"), 65535);
    EXPECT_EQ(wkavrin::dialogNumber(" \t12\t "), 12);
    EXPECT_EQ(wkavrin::dialogNumber("65536"), std::nullopt);
    EXPECT_EQ(wkavrin::dialogNumber("+1"), std::nullopt);
    EXPECT_EQ(wkavrin::dialogNumber("1 2"), std::nullopt);
    EXPECT_EQ(wkavrin::dialogNumber(""), std::nullopt);
}

}  // namespace
