// The CIM file types of the string table, as the selectors and the filter
// read them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/core/file_types.h"

namespace {

using wkavrin::CimFileType;
using wkavrin::parseFileType;

struct ParseCase {
    const char *defect;
    const char *entry;
    std::optional<CimFileType> expected;
};

TEST(FileTypes, EntriesParseIntoTheirFourFields) {
    // An entry needs exactly three bars. The last two fields may be blank, which gives an empty
    // short name and kind 0, but a blank pattern or a kind that is not a number rejects the whole
    // entry.
    const ParseCase cases[] = {
        {"typed_entry", "Forum messages (*.msg)|*.msg|Forum msg|2", CimFileType{"Forum messages (*.msg)", "*.msg", "Forum msg", 2}},
        {"all_files_has_no_short_name_or_kind", "All files (*.*)|*.*||", CimFileType{"All files (*.*)", "*.*", "", 0}},
        {"three_fields_only", "E-Mail|*.plx|E-Mail", std::nullopt},
        {"empty_pattern", "E-Mail||E-Mail|1", std::nullopt},
        {"kind_not_a_number", "E-Mail|*.plx|E-Mail|one", std::nullopt},
        {"kind_with_trailing_field", "E-Mail|*.plx|E-Mail|1|x", std::nullopt},
        {"empty_entry", "", std::nullopt},
    };
    for (const ParseCase &c : cases) {
        const std::optional<CimFileType> got = parseFileType(c.entry);
        // Stops at a disagreement about acceptance, so that the field checks below can read both
        // optionals.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.defect;
        // Both sides are empty here, so there are no fields to compare.
        if (!got) continue;
        EXPECT_EQ(got->display, c.expected->display) << c.defect;
        EXPECT_EQ(got->pattern, c.expected->pattern) << c.defect;
        EXPECT_EQ(got->shortName, c.expected->shortName) << c.defect;
        EXPECT_EQ(got->kind, c.expected->kind) << c.defect;
    }
}

TEST(FileTypes, TheTableHoldsTheSixTypesInTheirOrder) {
    const auto types = wkavrin::fileTypes();
    // The size must be asserted first, because the loop indexes the two six-element arrays by the
    // table's size.
    ASSERT_EQ(types.size(), 6u);
    const char *const patterns[] = {"*.plx", "*.msg", "*.thd", "*.art", "*.nws", "*.*"};
    // The kinds are not consecutive: 4 is left out, and 0 stands with the pattern that takes all
    // files.
    const int kinds[] = {1, 2, 3, 5, 6, 0};
    for (size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(types[i].pattern, patterns[i]);
        EXPECT_EQ(types[i].kind, kinds[i]);
    }
    EXPECT_EQ(types[0].display, "E-Mail messages (*.plx)");
    EXPECT_EQ(types[4].shortName, "News story");
}

}  // namespace
