// Bytes of file names and settings texts as editable text and back: nothing
// is lost, and valid UTF-8 reads as the text it is.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/core/file_text.h"

namespace wkavrin {
namespace {

struct TextCase {
    const char *defect;
    std::string bytes;
    std::u16string text;
};

void PrintTo(const TextCase &c, std::ostream *os) { *os << c.defect; }

class FileText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FileText, DecodesAndGoesBackByteForByte) {
    EXPECT_EQ(decodeFileText(GetParam().bytes), GetParam().text);
    EXPECT_EQ(encodeFileText(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileText,
    ::testing::Values(TextCase{"ascii", "/data/Out", u"/data/Out"},
                      TextCase{"utf8_two_three_and_four_bytes", "n\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa8",
                               u"n\u00e9 \u20ac \U0001F4E8"},
                      TextCase{"latin1_byte", "n\xe9.txt", u"n\xdce9.txt"},
                      TextCase{"lone_continuation_bytes", "\x80\xbf", u"\xdc80\xdcbf"},
                      TextCase{"truncated_sequence_before_ascii", "\xe2\x82x", u"\xdce2\xdc82x"},
                      TextCase{"overlong_slash", "\xc0\xaf", u"\xdcc0\xdcaf"},
                      TextCase{"encoded_surrogate", "\xed\xa0\x80", u"\xdced\xdca0\xdc80"},
                      TextCase{"above_the_last_code_point", "\xf4\x90\x80\x80", u"\xdcf4\xdc90\xdc80\xdc80"},
                      TextCase{"bytes_f5_to_ff", "\xf5\xff", u"\xdcf5\xdcff"},
                      TextCase{"nul_byte", std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
    [](const auto &param) { return std::string(param.param.defect); });

TEST(FileTextRoundTrip, AnyBytesComeBackAsTheyWere) {
    std::mt19937 random(20240517);
    std::uniform_int_distribution<int> length(0, 24);
    // Mostly high bytes, so that valid and broken sequences meet often.
    std::uniform_int_distribution<int> byte(0x60, 0xFF);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(static_cast<size_t>(length(random)), '\0');
        for (char &c : bytes) c = static_cast<char>(byte(random));
        ASSERT_EQ(encodeFileText(decodeFileText(bytes)), bytes) << round;
    }
}

TEST(FileTextRoundTrip, TextAroundAKeptByteIsEditedAsText) {
    std::u16string text = decodeFileText("/data/n\xe9");
    text += u"/caf\u00e9";
    EXPECT_EQ(encodeFileText(text), "/data/n\xe9/caf\xc3\xa9");
    // A surrogate no byte became cannot be written as it stands.
    EXPECT_EQ(encodeFileText(u"a\xd800" u"b\xdc41"), "a\xef\xbf\xbd" "b\xef\xbf\xbd");
}

}  // namespace
}  // namespace wkavrin
