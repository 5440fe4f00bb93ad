// The result texts of the per-file codes: the status dialog's table built
// from the string table, with its fallback for any other code.
#include <gtest/gtest.h>

#include <string>

#include "app/core/result_texts.h"

namespace {

struct ResultCase {
    uint16_t code;
    const char *text;
};

class ResultText : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ResultText, IsTheStatusDialogsTextOfTheCode) {
    EXPECT_EQ(wkavrin::resultText(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ResultText,
    ::testing::Values(ResultCase{0, "Ok..."}, ResultCase{101, "Error: File not found..."},
                      ResultCase{102, "Error: Invalid file format..."}, ResultCase{103, "Error opening file..."},
                      ResultCase{104, "Error reading message header..."},
                      ResultCase{105, "Error reading message body..."},
                      ResultCase{106, "Invalid code... Resource file corrupted???"},
                      ResultCase{1, "Invalid code... Resource file corrupted???"}));

}  // namespace
