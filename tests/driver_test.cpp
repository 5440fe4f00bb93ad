// The conversion run: what KAVRINMAIN does around the converters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine.h"
#include "testing/cim_writer.h"

namespace fs = std::filesystem;
namespace w = kavrin::writer;
using kavrin::ConvertRequest;
using kavrin::FileReport;
using kavrin::Engine;

namespace {

// Owns copies of the strings from a FileReport, so a test can compare them after the callback has
// returned.
struct Report {
    uint16_t code;
    std::string name12;
    std::string path;
    bool operator==(const Report &) const = default;
};

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep concurrent test processes apart. A parameterised
        // test's name contains a slash, which gives a nested directory, so the creation below has
        // to make parents too.
        dir = fs::temp_directory_path() / ("kavrin_driver_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers from an earlier process that had the same id, since wildcard tests
        // would pick up stray files.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A fatal failure here makes googletest skip the test body, so no test runs on an engine
        // that did not start.
        ASSERT_EQ(lib.init(), 0);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string &name) const { return (dir / name).string(); }

    // A forum message whose text is the given bytes.
    std::string message(const std::string &name, const std::string &text = "Hello.") {
        // Subject, names and section are fixed, so files made here differ only in name and text.
        // The returned full path can be passed on as a specification.
        w::ForumMessageFile f;
        f.common.subject = "Subject";
        f.commonMessage.subject = "Subject";
        f.commonMessage.authorName = "Ann Author";
        f.commonMessage.authorAddress = "70000,1";
        f.commonMessage.recipientName = "All";
        f.forumMessage.sectionName = "General";
        f.forumMessage.serviceName = "HOBBY";
        f.text = text;
        w::write(dir / name, f);
        return path(name);
    }

    // Runs one conversion with all paths under the test directory and returns the code for the
    // whole run. Results for single files end up in reports, which is cleared first and so
    // describes the latest run only.
    uint16_t run(uint16_t flags, std::vector<std::string> specs, const std::string &output = "out.txt",
                 int16_t margin = 0, int16_t lineLength = 80, int16_t tabs = 8) {
        ConvertRequest r;
        r.flags = flags;
        r.leftMargin = margin;
        r.lineLength = lineLength;
        r.tabSize = tabs;
        r.outputPath = path(output);
        r.fileSpecs = std::move(specs);
        reports.clear();
        return lib.convert(r, [this](const FileReport &rep) {
            reports.push_back({rep.resultCode, std::string(rep.name12), std::string(rep.path)});
            // The reply is false once stopAfter reports have arrived: with stopAfter 1, the first
            // report makes the size 1, 1 < 1 is false, and the run ends. Zero means never stop.
            return stopAfter == 0 || reports.size() < stopAfter;
        });
    }

    fs::path dir;
    Engine lib;
    std::vector<Report> reports;
    size_t stopAfter = 0;
};

constexpr uint16_t kText = MessageText | AnsiCharset | NoSeparators;

// Uses its own engine without the fixture, because the fixture's engine is already initialised
// when a test body starts.
TEST(DriverLifecycle, init_exit_and_convert_codes_follow_the_state) {
    Engine lib;
    ConvertRequest r;
    // The directory does not exist, so opening this output would fail. Getting
    // KAVRIN_NOT_INITIALISED shows that the state is checked before the output is touched.
    r.outputPath = "/nonexistent/never-written";
    r.fileSpecs = {"x"};
    EXPECT_EQ(lib.convert(r), KAVRIN_NOT_INITIALISED);
    EXPECT_EQ(lib.exit(), KAVRIN_NOT_INITIALISED);
    EXPECT_EQ(lib.init(), KAVRIN_OK);
    // A refused second init leaves the engine usable: the buffer size and the successful exit
    // below depend on it.
    EXPECT_EQ(lib.init(), KAVRIN_ALREADY_INIT);
    EXPECT_EQ(lib.bufferSize(), 65504u);
    EXPECT_EQ(lib.exit(), KAVRIN_OK);
    EXPECT_EQ(lib.exit(), KAVRIN_NOT_INITIALISED);
    EXPECT_EQ(lib.convert(r), KAVRIN_NOT_INITIALISED);
    EXPECT_EQ(lib.init(), KAVRIN_OK);  // repeatable in that order
}

// The option acts as a memory limit. 60000 is too little for the usual 65504 bytes but enough for
// 57344; 50000 is too little for either, so init fails and the engine stays uninitialised.
TEST(DriverLifecycle, buffer_size_falls_back_then_fails_when_memory_is_short) {
    Engine fallback(kavrin::LibraryOptions{60000});
    EXPECT_EQ(fallback.init(), KAVRIN_OK);
    EXPECT_EQ(fallback.bufferSize(), 57344u);
    Engine none(kavrin::LibraryOptions{50000});
    EXPECT_EQ(none.init(), KAVRIN_NO_MEMORY);
    EXPECT_FALSE(none.initialised());
}

// Without AppendOutput a run replaces its output, so "keep" survives only if the empty list is
// noticed before the file is opened. The inner block closes the stream, which flushes the text
// before the run starts.
TEST_F(DriverTest, empty_specification_list_leaves_the_output_untouched) {
    { std::ofstream(path("out.txt")) << "keep"; }
    EXPECT_EQ(run(kText, {}), KAVRIN_NO_SPECS);
    EXPECT_EQ(w::readBytes(path("out.txt")), "keep");
    EXPECT_TRUE(reports.empty());
}

TEST_F(DriverTest, output_that_cannot_be_opened_returns_1_without_reports) {
    // The source exists, so the empty report list comes from the failed output and not from a lack
    // of matches.
    message("a.msg");
    EXPECT_EQ(run(kText, {path("a.msg")}, "missing-dir/out.txt"), KAVRIN_OUTPUT_FAILED);
    EXPECT_TRUE(reports.empty());
}

TEST_F(DriverTest, unmatched_specification_reports_101_with_its_name_and_the_run_goes_on) {
    std::string a = message("a.msg");
    EXPECT_EQ(run(kText, {path("nothing*.xyz"), a}), 0);
    ASSERT_EQ(reports.size(), 2u);
    // With no file to name, the report carries the specification itself. "nothing*.xyz" is exactly
    // twelve characters, so it is neither padded nor cut.
    EXPECT_EQ(reports[0], (Report{ResultFileNotFound, "nothing*.xyz", path("nothing*.xyz")}));
    EXPECT_EQ(reports[1], (Report{0, "a.msg       ", a}));
}

// "AB.PLX" gets six spaces, "ABCDEFGH.MSG" fits exactly, and "longer-name.msg" loses its last
// three characters. The output out.txt also matches *.* but is not counted, because a run leaves
// out the output it creates.
TEST_F(DriverTest, report_names_are_padded_or_cut_to_twelve_characters) {
    message("AB.PLX");
    message("ABCDEFGH.MSG");
    message("longer-name.msg");
    EXPECT_EQ(run(kText, {path("*.*")}), 0);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].name12, "AB.PLX      ");
    EXPECT_EQ(reports[1].name12, "ABCDEFGH.MSG");
    EXPECT_EQ(reports[2].name12, "longer-name.");
}

TEST_F(DriverTest, kinds_without_converter_and_non_cim_files_give_102_missing_file_101) {
    w::ForumMessageFile kind4;
    kind4.common.kind = 4;
    w::write(dir / "kind4.msg", kind4);
    w::writeBytes(dir / "plain.txt", "just some text, not a CIM file");
    // The length 26 is given explicitly because the literal holds zero bytes; without it the
    // string would end after "vis000".
    w::writeBytes(dir / "vis.msg", std::string("vis000\0\0\0\2 lower-case mark", 26));
    EXPECT_EQ(run(kText, {path("kind4.msg"), path("plain.txt"), path("vis.msg"), path("gone.msg")}), 0);
    std::vector<uint16_t> codes;
    for (const Report &r : reports) codes.push_back(r.code);
    // Codes come in the order of the specifications, and a failing file does not keep the later
    // ones from being tried.
    EXPECT_EQ(codes, (std::vector<uint16_t>{ResultInvalidFormat, ResultInvalidFormat, ResultInvalidFormat, ResultFileNotFound}));
    EXPECT_FALSE(fs::exists(path("out.txt")));  // nothing written: no output file left
}

TEST_F(DriverTest, a_name_without_wildcards_finds_the_file_in_another_letter_case) {
    message("MIXED.MSG");
    EXPECT_EQ(run(kText, {path("mixed.msg")}), 0);
    ASSERT_EQ(reports.size(), 1u);
    // The report gives the name as spelled on disk, not as typed in the specification.
    EXPECT_EQ(reports[0], (Report{0, "MIXED.MSG   ", path("MIXED.MSG")}));
}

// The files are created in another order than the one expected, so creation order cannot pass by
// luck. c.MSG shows that patterns ignore letter case, and the directory d.msg matches the pattern
// but is still left out.
TEST_F(DriverTest, wildcard_matches_come_in_directory_order_and_skip_dot_files_and_directories) {
    message("b.msg");
    message("A.msg");
    message("c.MSG");
    message(".hidden.msg");
    fs::create_directories(dir / "d.msg");
    EXPECT_EQ(run(kText, {path("*.msg")}), 0);
    std::vector<std::string> names;
    for (const Report &r : reports) names.push_back(r.path);
    EXPECT_EQ(names, (std::vector<std::string>{path("A.msg"), path("b.msg"), path("c.MSG")}));
}

TEST_F(DriverTest, a_zero_reply_stops_the_run_after_that_file) {
    message("a.msg");
    message("b.msg");
    message("c.msg");
    stopAfter = 1;
    // The stop also covers later specifications: "nothing" would otherwise add a file-not-found
    // report.
    EXPECT_EQ(run(kText, {path("*.msg"), path("nothing")}), 0);
    ASSERT_EQ(reports.size(), 1u);
    // Equal first and last positions mean the text does not occur twice.
    EXPECT_EQ(w::readBytes(path("out.txt")).find("Hello."), w::readBytes(path("out.txt")).rfind("Hello."));
}

// The invalid first file is reported and the reply stops the run, so b.msg is never converted and
// the output is still empty at the end.
TEST_F(DriverTest, stopped_run_with_nothing_written_deletes_its_output) {
    w::writeBytes(dir / "a.txt", "not cim");
    message("b.msg");
    stopAfter = 1;
    EXPECT_EQ(run(kText, {path("a.txt"), path("b.msg")}), 0);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FALSE(fs::exists(path("out.txt")));
}

// A database run writes its column line even when no file converts. The output is therefore not
// empty and is kept, unlike in a text run.
TEST_F(DriverTest, database_run_over_failing_files_leaves_only_the_header_line) {
    w::writeBytes(dir / "a.txt", "not cim");
    EXPECT_EQ(run(DatabaseExport | MessageText | AnsiCharset, {path("a.txt"), path("gone")}), 0);
    EXPECT_EQ(w::readBytes(path("out.txt")),
              "\"File\",\"Type\",\"Forum\",\"Section\",\"Message ID\",\"Parent ID\",\"Subject\",\"To\","
              "\"To ID\",\"From\",\"From ID\",\"Creation Date\",\"Creation Time\",\"Message Body\"\r\n");
}

TEST_F(DriverTest, appending_to_a_database_export_writes_no_second_header_line) {
    std::string a = message("a.msg");
    const uint16_t db = DatabaseExport | MessageText | AnsiCharset;
    ASSERT_EQ(run(db, {a}), 0);
    std::string once = w::readBytes(path("out.txt"));
    ASSERT_EQ(run(db | AppendOutput, {a}), 0);
    std::string twice = w::readBytes(path("out.txt"));
    // Points just past the first line break, so the rest of the string is the record without the
    // column names. The appended file must equal header, record, record.
    size_t headerEnd = once.find("\r\n") + 2;
    EXPECT_EQ(twice, once + once.substr(headerEnd));
}

TEST_F(DriverTest, appending_formfeed_text_to_a_file_with_data_starts_with_a_formfeed) {
    std::string a = message("a.msg");
    { std::ofstream(path("out.txt"), std::ios::binary) << "old"; }
    // The same file is named twice and converted twice; repeated specifications are not merged.
    ASSERT_EQ(run(FormfeedSeparated | MessageText | AnsiCharset | AppendOutput, {a, a}), 0);
    std::string out = w::readBytes(path("out.txt"));
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out.substr(0, 4), "old\f");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 2);  // leading one, then between the files
}

// Deletion depends on the file being empty at the end, not on who created it: this one existed
// before the run and is removed all the same.
TEST_F(DriverTest, appending_nothing_to_an_empty_file_deletes_it) {
    { std::ofstream(path("out.txt")); }
    EXPECT_EQ(run(kText | AppendOutput, {path("gone")}), 0);
    EXPECT_FALSE(fs::exists(path("out.txt")));
}

TEST_F(DriverTest, a_write_that_fails_is_not_reported_as_a_finished_run) {
    // On Linux this device can be opened, but writes to it fail for lack of space. The error
    // therefore appears during writing or flushing, and must still reach the return code.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::string a = message("a.msg", std::string(70000, 'x'));
    ConvertRequest r;
    r.flags = Header | AnsiCharset;
    r.outputPath = "/dev/full";
    r.fileSpecs = {a};
    EXPECT_EQ(lib.convert(r), KAVRIN_OUTPUT_FAILED);
    EXPECT_TRUE(fs::exists("/dev/full"));
}

// The run writes nothing, which would delete an ordinary output file. A device has to be exempt,
// or a run with enough rights would remove it from the system.
TEST_F(DriverTest, an_empty_output_that_is_no_regular_file_is_never_removed) {
    if (!fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/null";
    ConvertRequest r;
    r.flags = kText;
    r.outputPath = "/dev/null";
    r.fileSpecs = {path("gone.msg")};
    EXPECT_EQ(lib.convert(r), KAVRIN_OK);
    EXPECT_TRUE(fs::exists("/dev/null"));
}

TEST_F(DriverTest, replacing_the_output_truncates_what_was_there) {
    std::string a = message("a.msg");
    { std::ofstream(path("out.txt")) << std::string(10000, 'x'); }
    ASSERT_EQ(run(kText, {a}), 0);
    // No field of the test message contains an x, so finding one would mean old bytes were left
    // behind.
    EXPECT_EQ(w::readBytes(path("out.txt")).find('x'), std::string::npos);
}

// The separator line shows the margin and the line length in effect.
struct RunOptionCase {
    // Becomes the last part of the test name, where googletest accepts only letters, digits and
    // underscores.
    const char *name;
    uint16_t flags;
    int16_t margin, lineLength;
    size_t expectMargin, expectRule;  // spaces, then L - 1 separator characters
};

// Joins the file-based fixture with parameters, so each case gets its own directory and engine.
class RunOptionTest : public DriverTest, public ::testing::WithParamInterface<RunOptionCase> {};

// NoSeparators is left out, so the output opens with a separator line. Asking for margin 30 and
// length 80 with LineWrap gives 20 spaces and 79 equals signs.
TEST_P(RunOptionTest, margin_and_line_length_are_clamped_as_the_run_needs) {
    const RunOptionCase &c = GetParam();
    std::string a = message("a.msg");
    ASSERT_EQ(run(c.flags | AnsiCharset, {a}, "out.txt", c.margin, c.lineLength), 0);
    std::string out = w::readBytes(path("out.txt"));
    std::string firstLine = out.substr(0, out.find("\r\n"));
    EXPECT_EQ(firstLine, std::string(c.expectMargin, ' ') + std::string(c.expectRule, '='));
}

// With LineWrap the margin is held to 0 to 20 and the length to 65 to 255. Without it both
// requests are ignored in favour of 0 and 80, hence a rule of 79.
INSTANTIATE_TEST_SUITE_P(
    Clamps, RunOptionTest,
    ::testing::Values(RunOptionCase{"wrap_margin_30_becomes_20", LineWrap, 30, 80, 20, 79},
                      RunOptionCase{"negative_margin_becomes_0", LineWrap, -4, 80, 0, 79},
                      RunOptionCase{"no_wrap_ignores_margin_and_length", 0, 5, 200, 0, 79},
                      RunOptionCase{"length_40_becomes_65", LineWrap, 0, 40, 0, 64},
                      RunOptionCase{"length_300_becomes_255", LineWrap, 3, 300, 3, 254},
                      RunOptionCase{"wrap_keeps_margin_and_length", LineWrap, 7, 100, 7, 99}),
    [](const ::testing::TestParamInfo<RunOptionCase> &param) { return std::string(param.param.name); });

// The settings a run works with, from the flags and numbers it was given.
struct NormaliseCase {
    const char *name;
    uint16_t flags;
    int margin, lineLength, tabSize;
    // Listed as flags, margin, line length and tab size. The flags are part of the result because
    // normalising can add or drop some.
    kavrin::RunSettings expected;
};

// Needs no directory or engine, since normaliseRun is a free function that works on its arguments
// alone.
class NormaliseRun : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseRun, gives_the_settings_the_run_works_with) {
    const NormaliseCase &c = GetParam();
    EXPECT_EQ(kavrin::normaliseRun(c.flags, c.margin, c.lineLength, c.tabSize), c.expected);
}

// Database export drops LineWrap itself, so length 100 falls back to 80, while TAPCIS keeps wrap
// and length and loses only the margin. Tab sizes are held to 2 to 32 with ExpandTabs and are 8
// otherwise. Either header choice switches on Header, and maximum removes the minimum flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseRun,
    ::testing::Values(
        NormaliseCase{"wrap_clamps_margin_and_length", LineWrap, 30, 300, 8, {LineWrap, 20, 255, 8}},
        NormaliseCase{"wrap_lifts_short_lines_and_negative_margins", LineWrap, -3, 40, 8, {LineWrap, 0, 65, 8}},
        NormaliseCase{"no_wrap_means_80_and_no_margin", 0, 5, 200, 8, {0, 0, 80, 8}},
        NormaliseCase{"database_drops_wrap_and_margin", DatabaseExport | LineWrap, 9, 100, 8,
                      {DatabaseExport, 0, 80, 8}},
        NormaliseCase{"tapcis_keeps_wrap_without_margin", TapcisFormat | LineWrap, 9, 100, 8,
                      {TapcisFormat | LineWrap, 0, 100, 8}},
        NormaliseCase{"tabs_clamped_with_expand_tabs", ExpandTabs, 0, 80, 1, {ExpandTabs, 0, 80, 2}},
        NormaliseCase{"tabs_clamped_above", ExpandTabs, 0, 80, 40, {ExpandTabs, 0, 80, 32}},
        NormaliseCase{"tabs_8_without_expand_tabs", 0, 0, 80, 3, {0, 0, 80, 8}},
        NormaliseCase{"minimum_header_sets_header", MinimumHeader, 0, 80, 8, {MinimumHeader | Header, 0, 80, 8}},
        NormaliseCase{"maximum_wins_over_minimum", MaximumHeader | MinimumHeader, 0, 80, 8,
                      {MaximumHeader | Header, 0, 80, 8}}),
    [](const ::testing::TestParamInfo<NormaliseCase> &param) { return std::string(param.param.name); });

TEST_F(DriverTest, tapcis_and_database_runs_drop_the_margin) {
    std::string a = message("a.msg", "Line one\r\n");
    ASSERT_EQ(run(TapcisFormat | MessageText | AnsiCharset | LineWrap, {a}, "out.txt", 10, 80), 0);
    std::string out = w::readBytes(path("out.txt"));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: any of the ten requested margin columns would make it fail.
    EXPECT_EQ(out.rfind("#: ", 0), 0u) << out;
}

struct TabCase {
    uint16_t flags;
    int16_t tabSize;
    std::string expect;  // the text line "a<TAB>b" after normalisation
};

// A tab fills up to the next multiple of the tab size. After "a" in the first column, size 2 adds
// one space, size 4 adds three and size 32 adds thirty-one.
TEST_F(DriverTest, tab_size_is_clamped_with_expand_tabs_and_8_without) {
    std::string a = message("a.msg", "a\tb");
    const TabCase cases[] = {
        {ExpandTabs, 1, "a b"},                            // 2 columns
        {ExpandTabs, 40, "a" + std::string(31, ' ') + "b"},  // 32 columns
        {ExpandTabs, 4, "a   b"},
        {0, 4, "a\tb"},  // not expanded at all
    };
    for (const TabCase &c : cases) {
        ASSERT_EQ(run(kText | c.flags, {a}, "out.txt", 0, 80, c.tabSize), 0);
        std::string out = w::readBytes(path("out.txt"));
        // The blank line before and the line break after pin down the whole line, so a surplus
        // space on either side fails too.
        EXPECT_NE(out.find("\r\n\r\n" + c.expect + "\r\n"), std::string::npos) << c.tabSize << ": " << out;
    }
}

TEST_F(DriverTest, maximum_header_wins_over_minimum_header) {
    std::string a = message("a.msg");
    ASSERT_EQ(run(MaximumHeader | MinimumHeader | AnsiCharset, {a}), 0);
    std::string both = w::readBytes(path("out.txt"));
    ASSERT_EQ(run(MaximumHeader | AnsiCharset, {a}), 0);
    EXPECT_EQ(both, w::readBytes(path("out.txt")));
    // Equal outputs alone would also pass if neither held the full header, so its heading is
    // looked for as well.
    EXPECT_NE(both.find("Common Header info:"), std::string::npos);
}

// The hard link and the symbolic link have names that do not match *.msg, yet lead to the same
// file as a.msg. The check must therefore compare the files themselves, and do so before opening,
// as truncation would destroy the source.
TEST_F(DriverTest, output_that_is_one_of_the_sources_is_refused_and_left_alone) {
    std::string a = message("a.msg");
    std::string before = w::readBytes(a);
    fs::create_hard_link(a, path("link.txt"));
    fs::create_symlink(a, path("sym.txt"));
    for (const char *output : {"a.msg", "A.MSG", "link.txt", "sym.txt"}) {
        // Both modes are tried, because appending would alter the source just as replacing would.
        for (uint16_t extra : {uint16_t{0}, uint16_t{AppendOutput}}) {
            std::string out = path(output);
            if (!fs::exists(out)) continue;  // A.MSG only exists on case-folding file systems
            EXPECT_EQ(run(kText | extra, {path("*.msg")}, output), KAVRIN_OUTPUT_FAILED) << output;
            EXPECT_TRUE(reports.empty());
            EXPECT_EQ(w::readBytes(a), before) << output;
        }
    }
    // A name in another case reaches the source through the case-insensitive search.
    EXPECT_EQ(run(kText, {path("A.MSG")}, "a.msg"), KAVRIN_OUTPUT_FAILED);
    EXPECT_EQ(w::readBytes(a), before);
}

TEST_F(DriverTest, an_output_the_run_makes_among_its_sources_is_no_source) {
    message("a.msg");
    message("z.msg", "Last.");
    fs::create_symlink("made-by-run.msg", path("link-out.txt"));  // dangling: the run makes its target
    ASSERT_EQ(run(kText, {path("a.msg"), path("z.msg")}, "expected.txt"), 0);
    const std::string expected = w::readBytes(path("expected.txt"));
    // m.msg sorts between the two sources and would be read in mid-run if it counted as one. The
    // link's own name does not match the pattern, but the target it brings into being does.
    for (const char *output : {"m.msg", "link-out.txt"}) {
        EXPECT_EQ(run(kText, {path("*.msg")}, output), 0) << output;
        std::vector<std::string> names;
        for (const Report &r : reports) names.push_back(r.path);
        EXPECT_EQ(names, (std::vector<std::string>{path("a.msg"), path("z.msg")})) << output;
        EXPECT_EQ(w::readBytes(path(output)), expected) << output;
        // Removes the file itself, not the link. Left in place, it would exist before the next run
        // and match *.msg as a real source.
        fs::remove(path(output == std::string("m.msg") ? "m.msg" : "made-by-run.msg"));
    }
    // A specification that finds only the new output found nothing.
    EXPECT_EQ(run(kText, {path("new.txt")}, "new.txt"), 0);
    EXPECT_EQ(reports, (std::vector<Report>{{ResultFileNotFound, "new.txt     ", path("new.txt")}}));
    EXPECT_FALSE(fs::exists(path("new.txt")));
}

// Byte E9 becomes C3 A9 and byte 80, the euro sign in Windows-1252, becomes E2 82 AC. Byte 81 has
// no character there and is kept as code point 81, written C2 81. The request is built by hand
// because run() takes no encoding.
TEST_F(DriverTest, utf8_output_turns_windows_text_into_utf8) {
    std::string a = message("a.msg", "Caf\xe9 \x80 \x81");
    ConvertRequest r;
    r.flags = kText;
    r.outputPath = path("out.txt");
    r.fileSpecs = {a};
    r.encoding = kavrin::OutputEncoding::Utf8;
    ASSERT_EQ(lib.convert(r), 0);
    EXPECT_NE(w::readBytes(path("out.txt")).find("Caf\xc3\xa9 \xe2\x82\xac \xc2\x81\r\n"), std::string::npos);
}

TEST_F(DriverTest, independent_instances_convert_on_threads_with_identical_output) {
    std::vector<std::string> sources;
    for (int i = 0; i < 20; ++i)
        sources.push_back(message("m" + std::to_string(i) + ".msg", "Text number " + std::to_string(i)));
    // The single-threaded result serves as the reference. All outputs end in .txt, so no thread's
    // *.msg search can pick up another's output.
    ASSERT_EQ(run(LineWrap | Header | MessageText, {path("*.msg")}, "single.txt"), 0);
    std::string expected = w::readBytes(path("single.txt"));
    std::vector<std::thread> threads;
    // Starts at 99 so that a thread which never stored its code fails the check. The size is fixed
    // before the threads start and each writes only its own element, so no lock is needed.
    std::vector<uint16_t> codes(4, 99);
    for (int t = 0; t < 4; ++t) {
        // The index is copied because the loop changes it while threads run. Everything else is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            Engine own;
            own.init();
            ConvertRequest r;
            r.flags = LineWrap | Header | MessageText;
            r.outputPath = path("t" + std::to_string(t) + ".txt");
            r.fileSpecs = {path("*.msg")};
            codes[static_cast<size_t>(t)] = own.convert(r);
        });
    }
    // Codes and files may be read only after the join, which guarantees that every thread has
    // finished writing them.
    for (auto &th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(codes[static_cast<size_t>(t)], 0);
        EXPECT_EQ(w::readBytes(path("t" + std::to_string(t) + ".txt")), expected);
    }
}

}  // namespace
