// The string table: its order, the texts other code parses, and the
// formatting of table texts.
#include <gtest/gtest.h>

#include <string>

#include "app/core/string_table.h"

namespace {

using wkavrin::formatText;
using wkavrin::loadString;
namespace str = wkavrin::str;

// Starting from 0 and demanding a strict rise rules out zero, negative and repeated numbers as
// well as wrong order. The ASSERT stops the test before an empty optional would be dereferenced on
// the next line.
TEST(StringTable, NumbersAscendAndEveryOneIsFound) {
    int previous = 0;
    for (const auto *entry = wkavrin::stringTableBegin(); entry != wkavrin::stringTableEnd(); ++entry) {
        EXPECT_LT(previous, entry->id) << "out of order or twice: " << entry->id;
        previous = entry->id;
        ASSERT_TRUE(loadString(entry->id).has_value()) << entry->id;
        EXPECT_EQ(*loadString(entry->id), entry->text);
    }
    EXPECT_FALSE(loadString(0).has_value());
    EXPECT_FALSE(loadString(1016).has_value());
    EXPECT_FALSE(loadString(99999).has_value());
}

// Each text has the form code, bar, message, and the position in the table must match the code:
// entry 0 carries 0 and entry 1 carries 101. A missing entry becomes an empty text, which has no
// bar and fails the ASSERT before stoi() could throw on it.
TEST(StringTable, ResultTextsCarryTheLibraryCodesInOrder) {
    const int codes[str::ResultTextCount] = {0, 101, 102, 103, 104, 105};
    for (int i = 0; i < str::ResultTextCount; ++i) {
        const std::string_view text = loadString(str::FirstResultText + i).value_or("");
        const size_t bar = text.find('|');
        ASSERT_NE(bar, std::string_view::npos) << text;
        EXPECT_EQ(std::stoi(std::string(text.substr(0, bar))), codes[i]);
        EXPECT_GT(text.size(), bar + 1);
    }
    // The run's own results are shown as they are; only 2008 takes an
    // argument, the system's reason.
    EXPECT_EQ(loadString(str::OutputIsSourceSkipped).value_or("").find('%'), std::string_view::npos);
    EXPECT_EQ(loadString(str::OutputIsCimFile).value_or("").find('%'), std::string_view::npos);
    EXPECT_EQ(formatText(loadString(str::OutputNotCreated).value_or(""), {std::string_view("Permission denied")}),
              "Cannot create the output file: Permission denied...");
}

// An entry has exactly four parts split by three bars, and the type is whatever follows the third.
// The last entry, for "*.*", ends with its third bar, so its type is empty.
TEST(StringTable, FileTypesHoldTextPatternShortNameAndType) {
    const char *const types[str::FileTypeCount] = {"1", "2", "3", "5", "6", ""};
    const char *const patterns[str::FileTypeCount] = {"*.plx", "*.msg", "*.thd", "*.art", "*.nws", "*.*"};
    for (int i = 0; i < str::FileTypeCount; ++i) {
        const std::string text(loadString(str::FirstFileType + i).value_or(""));
        const size_t a = text.find('|');
        const size_t b = text.find('|', a + 1);
        const size_t c = text.find('|', b + 1);
        ASSERT_NE(c, std::string::npos) << text;
        EXPECT_EQ(text.substr(a + 1, b - a - 1), patterns[i]);
        EXPECT_EQ(text.substr(c + 1), types[i]);
        EXPECT_EQ(text.find('|', c + 1), std::string::npos);
    }
}

// The number right after the last sort key must be free, so raising the count without adding a
// text, or adding a text without raising the count, fails here.
TEST(StringTable, EverySortKeyAndNoMore) {
    for (int i = 0; i < str::SortKeyCount; ++i) EXPECT_TRUE(loadString(str::FirstSortKey + i)) << i;
    EXPECT_FALSE(loadString(str::FirstSortKey + str::SortKeyCount));
}

// Controls without a hint clear the hint line, so they must have none.
TEST(StringTable, HintsExistExactlyForControlsThatHaveOne) {
    // A hint's number is the control's ID added to HintBase, so a new control with a hint needs
    // its text at exactly that sum and its ID in this list.
    for (const int id : {257, 258, 259, 260, 263, 264, 265, 267, 268, 998, 3001, 3002, 3012, 3013, 5001, 5002, 5003,
                         5004, 5005, 5006, 5007, 5009, 5010, 5012, 5013, 5014, 5015, 5016, 5018, 5019, 5020, 5021,
                         5022, 5025, 5026, 5027, 5028, 5029}) {
        EXPECT_TRUE(loadString(str::HintBase + id)) << id;
    }
    for (const int id : {5017, 5030, 5031, 5032, 6009, 3014, 269, 270, 1, 2}) {
        EXPECT_FALSE(loadString(str::HintBase + id)) << id;
    }
    // A backslash and an n, not a line break.
    EXPECT_NE(loadString(15026).value_or("").find("(\\n)"), std::string_view::npos);
}

TEST(StringTable, FormatsNumbersTextsAndCharacters) {
    EXPECT_EQ(formatText(loadString(str::IncorrectLibrary).value_or(""), {1, 2, 1, 3}),
              "Incorrect KAVRINW.DLL.\nVersion 1.2 expected\nVersion 1.3 found!\n\nPlease re-install...");
    // Plural endings are passed as arguments of their own: 3 with "s" gives "3 messages", 1 with
    // an empty text gives "1 other", and the last "s" makes "items". The order of the arguments
    // must follow the conversions in the table text.
    EXPECT_EQ(formatText(loadString(str::IncludeHighlighted).value_or(""), {3, "s", 1, "", "s"}),
              "You have selected (highlighted) 3 messages and marked 1 other. Do you want to include the highlited "
              "items too?");
    EXPECT_EQ(formatText(loadString(str::MessageListProblem).value_or(""), {-5}), "Pb DLL_GetMessageList -5...");
    EXPECT_EQ(formatText("Drive %c: %s", {'c', "DATA"}), "Drive c: DATA");
    // A doubled percent sign prints one and takes no argument, so the 7 is still there for %d.
    EXPECT_EQ(formatText("100%% %d", {7}), "100% 7");
    // Missing arguments leave their conversions; extra ones are not used.
    EXPECT_EQ(formatText("%d and %d", {4}), "4 and %d");
    EXPECT_EQ(formatText("%s", {"x", "unused"}), "x");
    // A conversion that is not known, and a lone percent sign at the end, are copied as they
    // stand.
    EXPECT_EQ(formatText("%x %", {1}), "%x %");
    // The kind of the argument decides how it is printed, not the letter: a text given to %d comes
    // out as text.
    EXPECT_EQ(formatText("%d", {"word"}), "word");
}

}  // namespace
