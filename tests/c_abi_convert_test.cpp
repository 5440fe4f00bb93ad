// The conversion exports used exactly as a foreign caller uses them: only
// kavrinw.h and libkavrinw.so.
#include <kavrinw.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/cim_writer.h"

namespace fs = std::filesystem;
namespace w = kavrin::writer;

namespace {

// Serves as the context behind a status sink: each report adds one entry to both vectors, so
// codes[i] and names[i] belong to the same report. A test keeps it on its stack for the whole
// KAVRINMAIN call, since the sink holds only its address.
struct Recorded {
    std::vector<uint16_t> codes;
    std::vector<std::string> names;
    size_t stopAt = 0;  // reply 0 to this report (1-based); 0 never
};

// The report is stored before the comparison, so size() is already its 1-based number. With stopAt
// 2 the first call sees 1 and answers 1, the second sees 2 and answers 0. With stopAt 0 the sizes
// never match and the run goes on.
uint16_t record(void *context, uint16_t code, const char *name12) {
    auto *r = static_cast<Recorded *>(context);
    r->codes.push_back(code);
    r->names.emplace_back(name12);
    return r->codes.size() == r->stopAt ? 0 : 1;
}

// Initialises the library once for the suite and gives each test a fresh directory with three
// small messages.
class CAbiConvert : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KAVRININIT(), KAVRIN_OK); }
    // Must pair with the initialisation above: a second KAVRININIT answers KAVRIN_ALREADY_INIT,
    // and CAbiVersion expects to start with the library uninitialised.
    static void TearDownTestSuite() { KAVRINEXIT(); }
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart; remove_all clears
        // what an earlier process with the same id may have left.
        dir = fs::temp_directory_path() / ("kavrin_cabi_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Each text contains its own file name, so a search of the output shows which sources were
        // converted.
        for (const char *name : {"one.msg", "two.msg", "three.msg"}) {
            w::ForumMessageFile f;
            f.text = std::string("Text of ") + name;
            w::write(dir / name, f);
        }
        // Only the name is set here, the file does not exist yet. Its .txt ending keeps it out of
        // the *.msg specification.
        output = (dir / "out.txt").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string output;
};

// Uses no fixture, because the first two calls need an uninitialised library. The calls build on
// each other, and the last KAVRINEXIT leaves the state as it was found.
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
    // The strings need names of their own: specs holds only their c_str() pointers, which must
    // stay valid during the call. The null pointer ends the list.
    std::string spec = (dir / "*.msg").string();
    std::string missing = (dir / "missing.plx").string();
    const char *specs[] = {spec.c_str(), missing.c_str(), nullptr};
    Recorded rec;
    KAVRIN_STATUSSINK sink{record, &rec};
    ASSERT_EQ(KAVRINMAIN(Header | MessageText | AnsiCharset, 0, 80, 8, output.c_str(), specs, &sink), 0);
    // A specification without a file is reported through the sink, while the run itself still
    // returns 0.
    EXPECT_EQ(rec.codes, (std::vector<uint16_t>{ResultConverted, ResultConverted, ResultConverted, ResultFileNotFound}));
    // Names are padded with spaces to twelve characters, "one.msg" by five and "missing.plx" by
    // one. The matches come in name order, so three.msg precedes two.msg.
    EXPECT_EQ(rec.names, (std::vector<std::string>{"one.msg     ", "three.msg   ", "two.msg     ", "missing.plx "}));
    std::string out = w::readBytes(output);
    for (const char *text : {"Text of one.msg", "Text of two.msg", "Text of three.msg"})
        EXPECT_NE(out.find(text), std::string::npos) << text;
}

TEST_F(CAbiConvert, stopping_sink_ends_the_run_after_its_file) {
    std::string spec = (dir / "*.msg").string();
    // The same specification twice would give six reports, so exactly two show that the stop ends
    // the whole run and not just the current specification.
    const char *specs[] = {spec.c_str(), spec.c_str(), nullptr};
    Recorded rec;
    rec.stopAt = 2;
    KAVRIN_STATUSSINK sink{record, &rec};
    ASSERT_EQ(KAVRINMAIN(MessageText | AnsiCharset, 0, 80, 8, output.c_str(), specs, &sink), 0);
    EXPECT_EQ(rec.codes.size(), 2u);
    std::string out = w::readBytes(output);
    // The file whose report was answered with 0 is still in the output; two.msg, next in name
    // order, is not.
    EXPECT_NE(out.find("Text of three.msg"), std::string::npos);
    EXPECT_EQ(out.find("Text of two.msg"), std::string::npos);
}

TEST_F(CAbiConvert, null_sink_converts_everything_without_reports) {
    std::string spec = (dir / "*.msg").string();
    const char *specs[] = {spec.c_str(), nullptr};
    ASSERT_EQ(KAVRINMAIN(MessageText | AnsiCharset, 0, 80, 8, output.c_str(), specs, nullptr), 0);
    EXPECT_NE(w::readBytes(output).find("Text of two.msg"), std::string::npos);
    // A list that holds nothing but its terminator is an error of its own, even with a usable
    // output name.
    const char *none[] = {nullptr};
    EXPECT_EQ(KAVRINMAIN(MessageText, 0, 80, 8, output.c_str(), none, nullptr), KAVRIN_NO_SPECS);
}

// The SHA-256 of a file as coreutils' sha256sum gives it.
std::string sha256(const fs::path &file) {
    // The single quotes keep a path with spaces one argument for the shell.
    const std::string command = "sha256sum -b '" + file.string() + "'";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "sha256sum cannot run";
    char digest[65] = {};
    // Reads just the 64 hex digits of the digest; the file name that sha256sum prints after them
    // is left out.
    const size_t got = std::fread(digest, 1, 64, pipe);
    ::pclose(pipe);
    return got == 64 ? std::string(digest, 64) : "no digest for " + file.string();
}

// Every file of the directory (links as their targets) by its SHA-256.
std::map<std::string, std::string> digests(const fs::path &dir) {
    std::map<std::string, std::string> files;
    // Subdirectories are not entered. is_regular_file follows links, so a linked "out" is listed
    // with the digest of its target.
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = sha256(entry.path());
    return files;
}

// An existing output that is a CIM file is refused before it is opened:
// KAVRINMAIN returns 1, reports nothing and leaves every file as it was.
struct CimOutputCase {
    // Also the suffix of the test's name, so only letters, digits and underscores may be used.
    const char *defect;
    std::function<void(const fs::path &)> make;  // makes dir/"out" (and what it needs)
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name instead of
// its raw bytes.
void PrintTo(const CimOutputCase &c, std::ostream *os) { *os << c.defect; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test beside the one from CAbiConvert.
class CimOutput : public CAbiConvert, public ::testing::WithParamInterface<CimOutputCase> {};

TEST_P(CimOutput, is_neither_replaced_nor_appended_to) {
    GetParam().make(dir);
    const std::string out = (dir / "out").string();
    // stat follows links, so for the linked case the inode and time are those of the CIM file
    // itself.
    struct stat before {};
    ASSERT_EQ(::stat(out.c_str(), &before), 0);
    // Taken after make has run, so the map includes "out" next to the three messages.
    const auto sums = digests(dir);
    std::string spec = (dir / "*.msg").string();
    const char *specs[] = {spec.c_str(), nullptr};
    // Two modes times three formats give six runs on the same file; none of them may get as far as
    // a report.
    for (uint16_t extra : {uint16_t{0}, uint16_t{AppendOutput}}) {
        for (uint16_t format : {uint16_t{0}, uint16_t{DatabaseExport}, uint16_t{FormfeedSeparated}}) {
            Recorded rec;
            KAVRIN_STATUSSINK sink{record, &rec};
            EXPECT_EQ(KAVRINMAIN(MessageText | AnsiCharset | extra | format, 0, 80, 8, out.c_str(), specs, &sink),
                      KAVRIN_OUTPUT_FAILED)
                << extra << " " << format;
            EXPECT_TRUE(rec.codes.empty());
        }
    }
    EXPECT_EQ(digests(dir), sums);
    struct stat after {};
    ASSERT_EQ(::stat(out.c_str(), &after), 0);
    // Equal digests would not reveal a file replaced or rewritten with the same bytes. The inode
    // shows the first, the modification time the second.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

template <class File>
std::function<void(const fs::path &)> cimFile(File file) {
    // The lambda keeps its own copy of file, because it runs long after the temporary given to
    // cimFile is gone.
    return [file](const fs::path &dir) { w::write(dir / "out", file); };
}

w::ForumMessageFile withKind(uint8_t kind) {
    w::ForumMessageFile file;
    file.common.kind = kind;
    return file;
}

// The ten-byte case passes its length explicitly: the literal contains zero bytes, and a string
// built without a length would end after "VIS000".
INSTANTIATE_TEST_SUITE_P(
    Cases, CimOutput,
    ::testing::Values(CimOutputCase{"email", cimFile(w::EMailFile{})},
                      CimOutputCase{"forum_message", cimFile(w::ForumMessageFile{})},
                      CimOutputCase{"forum_thread", cimFile(w::replyChainThread(3))},
                      CimOutputCase{"display_article", cimFile(w::DisplayArticleFile{})},
                      CimOutputCase{"news_story", cimFile(w::NewsStoryFile{})},
                      // The mark decides, not whether a converter takes the kind.
                      CimOutputCase{"kind_4_no_converter_handles", cimFile(withKind(4))},
                      CimOutputCase{"kind_byte_254", cimFile(withKind(254))},
                      CimOutputCase{"only_the_ten_byte_mark",
                                    [](const fs::path &dir) { w::writeBytes(dir / "out", std::string("VIS000\0\0\0\x02", 10)); }},
                      CimOutputCase{"symbolic_link_to_a_cim_file",
                                    [](const fs::path &dir) {
                                        fs::create_directory(dir / "cabinet");
                                        w::write(dir / "cabinet/00006002.PLX", w::EMailFile{});
                                        // A relative link target is resolved from the link's own
                                        // directory, so this leads to dir/cabinet.
                                        fs::create_symlink("cabinet/00006002.PLX", dir / "out");
                                    }}),
    [](const auto &param) { return std::string(param.param.defect); });

// Files that only look like CIM files at a glance are outputs like any other.
TEST_F(CAbiConvert, outputs_without_the_full_cim_mark_are_replaced) {
    std::string spec = (dir / "one.msg").string();
    const char *specs[] = {spec.c_str(), nullptr};
    const std::string expected = (dir / "expected.txt").string();
    // The reference is written to a name that does not exist yet, so no earlier content can
    // influence it.
    ASSERT_EQ(KAVRINMAIN(MessageText | AnsiCharset, 0, 80, 8, expected.c_str(), specs, nullptr), KAVRIN_OK);
    // Near misses of the mark: one zero byte too few, a different sixth character, plain text, and
    // the full mark moved one place by a space.
    for (const std::string &old : {std::string("VIS000\0\0\x02", 9), std::string("VIS001\0\0\0\x02", 10),
                                   std::string("text\r\n"), std::string(" VIS000\0\0\0\x02", 11)}) {
        w::writeBytes(output, old);
        EXPECT_EQ(KAVRINMAIN(MessageText | AnsiCharset, 0, 80, 8, output.c_str(), specs, nullptr), KAVRIN_OK);
        // Equality with the reference also shows that no byte of the old content is left before or
        // after the new text.
        EXPECT_EQ(w::readBytes(output), w::readBytes(expected));
    }
}

}  // namespace
