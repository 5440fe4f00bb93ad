// The conversion exports used exactly as a foreign caller uses them: only
// kavrinw.h and libkavrinw.so.
#include <kavrinw.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/cim_writer.h"

namespace fs = std::filesystem;
namespace w = kavrin::writer;

namespace {

struct Recorded {
    std::vector<uint16_t> codes;
    std::vector<std::string> names;
    size_t stopAt = 0;  // reply 0 to this report (1-based); 0 never
};

uint16_t record(void *context, uint16_t code, const char *name12) {
    auto *r = static_cast<Recorded *>(context);
    r->codes.push_back(code);
    r->names.emplace_back(name12);
    return r->codes.size() == r->stopAt ? 0 : 1;
}

class CAbiConvert : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KAVRININIT(), KAVRIN_OK); }
    static void TearDownTestSuite() { KAVRINEXIT(); }
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kavrin_cabi_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char *name : {"one.msg", "two.msg", "three.msg"}) {
            w::ForumMessageFile f;
            f.text = std::string("Text of ") + name;
            w::write(dir / name, f);
        }
        output = (dir / "out.txt").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string output;
};

TEST(CAbiVersion, reports_version_1_2_and_guards_initialisation) {
    int16_t major = 0, minor = 0;
    KAVRINVER(&major, &minor);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 2);
    const char *specs[] = {"x", nullptr};
    EXPECT_EQ(KAVRINMAIN(MessageText, 0, 80, 8, "/tmp/never", specs, nullptr), KAVRIN_NOT_INITIALISED);
    EXPECT_EQ(KAVRINEXIT(), KAVRIN_NOT_INITIALISED);
    EXPECT_EQ(KAVRININIT(), KAVRIN_OK);
    EXPECT_EQ(KAVRININIT(), KAVRIN_ALREADY_INIT);
    EXPECT_EQ(KAVRINEXIT(), KAVRIN_OK);
}

TEST_F(CAbiConvert, recording_sink_sees_every_file_with_its_twelve_character_name) {
    std::string spec = (dir / "*.msg").string();
    std::string missing = (dir / "missing.plx").string();
    const char *specs[] = {spec.c_str(), missing.c_str(), nullptr};
    Recorded rec;
    KAVRIN_STATUSSINK sink{record, &rec};
    ASSERT_EQ(KAVRINMAIN(Header | MessageText | AnsiCharset, 0, 80, 8, output.c_str(), specs, &sink), 0);
    EXPECT_EQ(rec.codes, (std::vector<uint16_t>{0, 0, 0, 101}));
    EXPECT_EQ(rec.names, (std::vector<std::string>{"one.msg     ", "three.msg   ", "two.msg     ", "missing.plx "}));
    std::string out = w::readBytes(output);
    for (const char *text : {"Text of one.msg", "Text of two.msg", "Text of three.msg"})
        EXPECT_NE(out.find(text), std::string::npos) << text;
}

TEST_F(CAbiConvert, stopping_sink_ends_the_run_after_its_file) {
    std::string spec = (dir / "*.msg").string();
    const char *specs[] = {spec.c_str(), spec.c_str(), nullptr};
    Recorded rec;
    rec.stopAt = 2;
    KAVRIN_STATUSSINK sink{record, &rec};
    ASSERT_EQ(KAVRINMAIN(MessageText | AnsiCharset, 0, 80, 8, output.c_str(), specs, &sink), 0);
    EXPECT_EQ(rec.codes.size(), 2u);
    std::string out = w::readBytes(output);
    EXPECT_NE(out.find("Text of three.msg"), std::string::npos);
    EXPECT_EQ(out.find("Text of two.msg"), std::string::npos);
}

TEST_F(CAbiConvert, null_sink_converts_everything_without_reports) {
    std::string spec = (dir / "*.msg").string();
    const char *specs[] = {spec.c_str(), nullptr};
    ASSERT_EQ(KAVRINMAIN(MessageText | AnsiCharset, 0, 80, 8, output.c_str(), specs, nullptr), 0);
    EXPECT_NE(w::readBytes(output).find("Text of two.msg"), std::string::npos);
    const char *none[] = {nullptr};
    EXPECT_EQ(KAVRINMAIN(MessageText, 0, 80, 8, output.c_str(), none, nullptr), KAVRIN_NO_SPECS);
}

}  // namespace
