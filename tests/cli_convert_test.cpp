// `kavrin convert`: the options give the desktop application's run options,
// the output is exactly what the library writes, failures are named with
// their result texts, and the whole-run checks stop a run that would
// overwrite a source before anything is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_harness_test.h"

namespace kavrin::clitest {
namespace {

namespace w = writer;

// Windows-1252 0x80..0x9F as Unicode; the five undefined bytes map to the C1
// controls of the same value.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Encodes a code point in one to three bytes, which is enough here: the inputs are single bytes
// and entries of kHighControls, at most 0x2122. For example 0xF6 becomes C3 B6, and 0x20AC becomes
// E2 82 AC.
std::string utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// Gives the expected UTF-8 independently of the library. Only 0x80 to 0x9F need the table, as
// Windows-1252 equals Unicode at the other values: byte 0x80 takes entry 0 and becomes 0x20AC,
// while 0xF6 stays 0xF6.
std::string utf8FromWindows1252(const std::string &bytes) {
    std::string out;
    for (char c : bytes) {
        // char may be signed, and then 0x80 and above would be negative: the range test would fail
        // and the value would be wrong.
        const auto b = static_cast<unsigned char>(c);
        out += utf8(b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char32_t{b});
    }
    return out;
}

// Sources that show every run option: a long line, tabs, empty lines, a
// thread (for the map) and an e-mail.
class ConvertFixture : public ::testing::Test {
protected:
    void SetUp() override {
        w::ForumMessageFile msg = forumMessage("Options", w::cimDate(1995, 3, 5, 14, 3, 9), "Bill Armitage", "70551,34");
        // The long line has 111 characters, more than each wrap length in the cases (65, 70 and
        // 80), so it has to be broken whenever wrapping is on. The blank lines in a row give
        // --strip-empty something to remove.
        msg.text = "First\tcolumn\tsecond\r\n\r\n\r\n" + std::string(30, 'w') + " " + std::string(30, 'v') + " " +
                   std::string(30, 'u') + " end of a long line\r\nLast line.\r\n";
        w::write(dir.path() / "src" / "00001001.MSG", msg);
        w::write(dir.path() / "src" / "00001002.THD", thread("Signals", w::cimDate(1996, 4, 1)));
        w::write(dir.path() / "src" / "00001003.PLX",
                 email("Saturday", w::cimDate(2000, 1, 1), "Tom", "72345,1010", "Harold", "76543,2101"));
        // The second specification is in lower case although the file is named .THD, so a run
        // without errors also shows that matching ignores case.
        specs = {dir / "src/*.MSG", dir / "src/*.thd", dir / "src/00001003.PLX"};
    }

    // Puts the sources first, then the output, then the options of the case. The tests give the
    // same specs to the library run, so both sides convert the same files in the same order.
    std::vector<std::string> convertArgs(const std::vector<std::string> &options, const std::string &output) const {
        std::vector<std::string> args{"convert"};
        args.insert(args.end(), specs.begin(), specs.end());
        args.insert(args.end(), {"-o", output});
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }

    // dir / "name" gives a string, ready for arguments and messages, while dir.path() gives a
    // filesystem path.
    Scratch dir;
    std::vector<std::string> specs;
};

// Pairs command line options with the values a direct library run needs to produce the same bytes.
struct OptionCase {
    const char *name;
    std::vector<std::string> options;
    // The complete flag word. The default 0x0B03 is 0x800 + 0x200 + 0x100 + 0x2 + 0x1: expanded
    // tabs, wrapping, ANSI, text and header. --no-wrap takes away 0x200 and gives 0x0903;
    // --strip-empty adds 0x400 and gives 0x0F03. The database format replaces them all with
    // 0x0080.
    uint16_t flags;
    // These are passed on even when a flag makes one of them idle: with --no-wrap the line length
    // is still 80 and the margin still 7.
    int16_t margin, lineLength, tabSize;
    // UTF-8 has no flag: that case keeps the default 0x0B03, ANSI bit included, and differs in
    // this field alone.
    Encoding encoding = Encoding::Native;
};

class ConvertOptions : public ConvertFixture, public ::testing::WithParamInterface<OptionCase> {};

// Compares two ways to the same output: the program with its options, and a direct library run
// with the values of the case. A wrong mapping of an option shows up as a difference in the files.
TEST_P(ConvertOptions, WriteTheLibrarysBytesForTheDialogsRunOptions) {
    const OptionCase &c = GetParam();
    const Outcome run = kavrin(convertArgs(c.options, dir / "out.txt"));
    ASSERT_EQ(run.status, 0) << run.err;
    // A run that succeeds says nothing, neither on standard output nor on standard error.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    LibraryRun expected;
    expected.flags = c.flags;
    expected.leftMargin = c.margin;
    expected.lineLength = c.lineLength;
    expected.tabSize = c.tabSize;
    expected.encoding = c.encoding;
    expected.fileSpecs = specs;
    const std::string want = libraryOutput(expected, dir.path() / "expected.txt");
    // Without this check two empty files would count as equal, and the case would pass without
    // converting anything.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(readBytes(dir / "out.txt"), want);
}

// Header 0x1, MessageText 0x2, MaximumHeader 0x4, MinimumHeader 0x8,
// MessageMap 0x10, Formfeed 0x20, TapCIS 0x40, Database 0x80, Ansi 0x100,
// LineWrap 0x200, Strip 0x400, ExpandTabs 0x800.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertOptions,
    ::testing::Values(
        OptionCase{"Defaults", {}, 0x0B03, 0, 80, 8},
        OptionCase{"Formfeed", {"--format", "formfeed"}, 0x0B23, 0, 80, 8},
        OptionCase{"DatabaseClearsTextOptions", {"--format", "database", "--charset", "oem"}, 0x0080, 0, 80, 8},
        OptionCase{"TapcisKeepsWrapStripTabs",
                   {"--format", "tapcis", "--strip-empty", "--wrap", "70", "--margin", "4"}, 0x0F40, 4, 70, 8},
        OptionCase{"MinimumHeaderWithoutText", {"--header", "minimum", "--no-text"}, 0x0B08, 0, 80, 8},
        OptionCase{"MaximumHeader", {"--header", "maximum"}, 0x0B06, 0, 80, 8},
        OptionCase{"MapReplacesText", {"--header", "none", "--map"}, 0x0B10, 0, 80, 8},
        OptionCase{"NoWrapStillPassesTheMargin", {"--no-wrap", "--margin", "7"}, 0x0903, 7, 80, 8},
        OptionCase{"TabsAndStrip", {"--tabs", "4", "--strip-empty"}, 0x0F03, 0, 80, 4},
        OptionCase{"NoTabsShortLinesWideMargin", {"--no-tabs", "--wrap", "65", "--margin", "20"}, 0x0303, 20, 65, 8},
        OptionCase{"Oem", {"--charset", "oem"}, 0x0A03, 0, 80, 8},
        OptionCase{"Utf8", {"--charset", "utf8"}, 0x0B03, 0, 80, 8, Encoding::Utf8}),
    [](const ::testing::TestParamInfo<OptionCase> &param) { return std::string(param.param.name); });

TEST_F(ConvertFixture, RunTwiceReplacesTheOutputUnlessAppending) {
    const std::string out = dir / "out.txt";
    ASSERT_EQ(kavrin(convertArgs({}, out)).status, 0);
    const std::string once = readBytes(out);
    ASSERT_EQ(kavrin(convertArgs({}, out)).status, 0);
    // A second run that added to the file would give twice the content.
    EXPECT_EQ(readBytes(out), once);

    // Formfeed makes the appended part differ from the first one, so the old bytes must have been
    // kept and the new options applied to the addition only.
    ASSERT_EQ(kavrin(convertArgs({"--append", "--format", "formfeed"}, out)).status, 0);
    LibraryRun append;
    // The formfeed case's 0x0B23 plus 0x1000 for appending.
    append.flags = 0x1B23;  // formfeed with AppendOutput
    append.fileSpecs = specs;
    const std::string expectedPath = dir / "expected.txt";
    // The library appends too, so its file must start with the same bytes as the program's output
    // had before the third run.
    w::writeBytes(expectedPath, once);
    EXPECT_EQ(readBytes(out), libraryOutput(append, expectedPath));
}

TEST_F(ConvertFixture, EachWritesOneFilePerSourceNamedLikeIt) {
    // README has no dot and yet is matched by *.*, as the expected error for it shows. It fails
    // the run with status 1 but does not stop the other three files.
    w::writeBytes(dir.path() / "src" / "README", "not a CIM file");
    Outcome run = kavrin({"convert", dir / "src/*.*", "--each", dir / "same"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kavrin: " + dir / "src/README" + ": Error: Invalid file format...\n");
    run = kavrin({"convert", dir / "src/*.*", "--each", dir / "renamed", "--ext", "txt"});
    EXPECT_EQ(run.status, 1);

    const auto same = readTree(dir.path() / "same");
    const auto renamed = readTree(dir.path() / "renamed");
    const char *sources[] = {"00001001.MSG", "00001002.THD", "00001003.PLX"};
    const char *outputs[] = {"00001001.txt", "00001002.txt", "00001003.txt"};
    ASSERT_EQ(same.size(), 3u);  // README converts to nothing, and an empty output is removed
    ASSERT_EQ(renamed.size(), 3u);
    for (size_t i = 0; i < std::size(sources); ++i) {
        // Each source is converted alone by the library with the default flags. Without the append
        // flag, expected.txt is replaced on every pass.
        LibraryRun one;
        one.flags = 0x0B03;
        one.fileSpecs = {dir / "src/" + sources[i]};
        const std::string want = libraryOutput(one, dir.path() / "expected.txt");
        EXPECT_EQ(same.at(sources[i]), want) << sources[i];
        // The renamed file has the same bytes: --ext changes the name of an output, not its
        // content.
        EXPECT_EQ(renamed.at(outputs[i]), want) << outputs[i];
    }
}

// With a dot in the name, --ext replaces what follows it, as 00001001.MSG becomes 00001001.txt in
// the test above. Without one there is nothing to replace, and README becomes README.txt.
TEST_F(ConvertFixture, EachWithExtensionAppendsItToANameWithoutDot) {
    w::write(dir.path() / "plain" / "README", forumMessage("Dotless", w::cimDate(1995, 1, 1), "A", "1,1"));
    ASSERT_EQ(kavrin({"convert", dir / "plain/README", "--each", dir / "out", "--ext", "txt"}).status, 0);
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "README.txt"));
}

TEST(ConvertJobs, ManyThreadsWriteTheSameFilesAndReportsAsOne) {
    Scratch dir;
    // The names count up from 00000000.MSG, so the two damaged files below overwrite numbers 20
    // and 31 and leave 46 good ones.
    writeManyMessages(dir.path() / "src", 48);
    w::Bytes damaged = w::encode(forumMessage("Broken", w::cimDate(1996, 1, 2), "Nobody", "1,1"));
    // The two damages fail at different stages: 40 bytes are enough to be recognised but not for a
    // whole header, while the three bytes of the other file are not taken for a CIM file at all.
    w::truncate(damaged, 40);
    w::writeBytes(dir.path() / "src" / "00000020.MSG", damaged);
    w::writeBytes(dir.path() / "src" / "00000031.MSG", "VIS");

    const Outcome one = kavrin({"convert", dir / "src/*.MSG", "--each", dir / "one", "--jobs", "1", "--wrap", "70"});
    const Outcome eight = kavrin({"convert", dir / "src/*.MSG", "--each", dir / "eight", "--jobs", "8", "--wrap", "70"});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(eight.status, 1);
    const auto a = readTree(dir.path() / "one");
    EXPECT_EQ(a.size(), 46u);  // the two damaged files write nothing
    EXPECT_EQ(a, readTree(dir.path() / "eight"));
    // Reports follow the order of the sources. With eight jobs the files may finish in another
    // order, but the text must still be the same, which the comparison below checks.
    EXPECT_EQ(one.err, "kavrin: " + dir / "src/00000020.MSG" + ": Error reading message header...\n" +
                           "kavrin: " + dir / "src/00000031.MSG" + ": Error: Invalid file format...\n");
    EXPECT_EQ(eight.err, one.err);
}

TEST(ConvertCharset, Utf8MapsEveryHighByteOfWindows1252) {
    Scratch dir;
    std::string high;
    // The counter is an int because an unsigned char could never reach 0x100 and the loop would
    // not end. It yields 128 bytes.
    for (int b = 0x80; b < 0x100; ++b) high += static_cast<char>(b);
    // High bytes in the subject and the name bring the header into the check as well, not only the
    // text.
    w::ForumMessageFile msg = forumMessage("High \xC4\xD6\xDC", w::cimDate(1995, 1, 1), "J\xF6rg", "1,1");
    msg.text = high + "\r\n";
    w::write(dir.path() / "HIGH.MSG", msg);

    // The 128 high bytes form one line. Wrapping at the default 80 could split it, and the search
    // for the unbroken run below would fail.
    ASSERT_EQ(kavrin({"convert", dir / "HIGH.MSG", "-o", dir / "ansi.txt", "--no-wrap"}).status, 0);
    ASSERT_EQ(kavrin({"convert", dir / "HIGH.MSG", "-o", dir / "utf8.txt", "--no-wrap", "--charset", "utf8"}).status, 0);
    const std::string ansi = readBytes(dir / "ansi.txt");
    const std::string converted = readBytes(dir / "utf8.txt");
    // First makes sure that the ANSI output carries the bytes unchanged, since the expected UTF-8
    // is derived from that file.
    ASSERT_NE(ansi.find(high), std::string::npos);
    // Compares the whole file, so the two runs may differ in nothing but the encoding.
    EXPECT_EQ(converted, utf8FromWindows1252(ansi));
    EXPECT_NE(converted.find(utf8FromWindows1252(high)), std::string::npos);
    EXPECT_TRUE(isValidUtf8(converted));
}

TEST(ConvertFailures, EveryFailingFileIsNamedWithItsResultText) {
    Scratch dir;
    const auto cabinet = writeMixedCabinet(dir.path());
    const std::string railway = cabinet.folders[0].string();
    const Outcome run = kavrin({"convert", railway + "/*.*", dir / "nothing/*.XYZ", "-o", dir / "out.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The whole text is compared, so a line for a file that converted well would fail the test
    // too. The errors follow the specifications, and for a directory that cannot be read the
    // system's reason is added in brackets.
    EXPECT_EQ(run.err, "kavrin: " + railway + "/00001003.MSG: Error reading message header...\n" + "kavrin: " +
                           railway + "/NOTES.TXT: Error: Invalid file format...\n" + "kavrin: " + dir /
                           "nothing/*.XYZ" + ": Error: File not found... (cannot read the directory: No such file or directory)\n");
}

TEST(ConvertFailures, RelativeSpecificationsAreReportedWithTheirFullPath) {
    Scratch dir;
    w::writeBytes(dir.path() / "src" / "BAD.MSG", "VIS000");
    // The second argument is the working directory of the run. Both names are relative to it, but
    // the message must give the full path of the source.
    const Outcome run = kavrin({"convert", "src/BAD.MSG", "-o", "out.txt"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kavrin: " + dir / "src/BAD.MSG" + ": Error: Invalid file format...\n");
}

TEST(ConvertFailures, AnOutputThatCannotBeCreatedFailsTheRun) {
    Scratch dir;
    w::write(dir.path() / "A.MSG", forumMessage("A", w::cimDate(1995, 1, 1), "A", "1,1"));
    // The directory of a -o output is not created, unlike that of --each, so the run ends with the
    // system's reason for the failed creation.
    const Outcome run = kavrin({"convert", dir / "A.MSG", "-o", dir / "missing/out.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kavrin: cannot create " + dir / "missing/out.txt" + ": No such file or directory\n");
}

// A new output is made in its place: when its write fails it is removed
// again, so no partial file is left under its name.
TEST(ConvertFailures, ANewOutputWhoseWriteFailsIsRemoved) {
    Scratch dir;
    w::ForumMessageFile big = forumMessage("Big", w::cimDate(1995, 1, 1), "A", "1,1");
    // At 40000 characters the converted text goes well beyond the 8192 bytes that limited allows
    // for a file, while A.MSG stays far below.
    big.text = std::string(40000, 'x') + "\r\n";
    w::write(dir.path() / "src" / "A.MSG", forumMessage("A", w::cimDate(1995, 1, 1), "A", "1,1"));
    w::write(dir.path() / "src" / "BIG.MSG", big);
    const RunAs limited{{}, false, 8192};

    const Outcome one = kavrin({"convert", dir / "src/BIG.MSG", "-o", dir / "new.txt"}, limited);
    // With a single output the failed write ends the run with 3. Below, under --each, it costs
    // only one of two files, so the status is 1.
    EXPECT_EQ(one.status, 3) << one.err;
    EXPECT_NE(one.err.find("cannot write " + dir / "new.txt" + ": File too large"), std::string::npos) << one.err;
    EXPECT_FALSE(fs::exists(dir.path() / "new.txt"));

    const Outcome each = kavrin({"convert", dir / "src/*.MSG", "--each", dir / "each", "--jobs", "1"}, limited);
    EXPECT_EQ(each.status, 1) << each.err;
    EXPECT_NE(each.err.find("cannot write " + dir / "each/BIG.MSG" + ": File too large"), std::string::npos)
        << each.err;
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir.path() / "each")) names.push_back(e.path().filename());
    // Only the output that failed is removed; A.MSG, which was written in the same run, stays.
    EXPECT_EQ(names, std::vector<std::string>{"A.MSG"});
}

// ---- Whole-run checks: exit 3 and nothing written --------------------------

class WholeRunCheck : public ::testing::Test {
protected:
    // The names are chosen to collide: d1 and d2 both have an A.MSG, and d1 has an A.THD that
    // differs only in its extension. The snapshot comes last so that it includes all three.
    void SetUp() override {
        w::write(dir.path() / "d1" / "A.MSG", forumMessage("A", w::cimDate(1995, 1, 1), "A", "1,1"));
        w::write(dir.path() / "d2" / "A.MSG", forumMessage("B", w::cimDate(1995, 1, 2), "B", "2,2"));
        w::write(dir.path() / "d1" / "A.THD", thread("T", w::cimDate(1995, 1, 3)));
        before = readTree(dir.path());
    }
    // Runs the program and expects status 3, one line on standard error that contains reason, and
    // a tree equal to before. A test that adds files of its own must take the snapshot again
    // first, or the last check fails.
    void expectRefused(const std::vector<std::string> &args, const std::string &reason) {
        const Outcome run = kavrin(args);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        // The first newline must be the last character, which means exactly one line. Empty output
        // would pass here, as npos equals 0 - 1 in size_t, but the search for the reason above has
        // then already failed.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(readTree(dir.path()), before);
    }
    Scratch dir;
    std::map<std::string, std::string> before;
};

// Without --ext each output keeps its source's name, so every one of them would land on its own
// source. The message names the first, A.MSG.
TEST_F(WholeRunCheck, EachIntoTheSourceDirectoryIsRefused) {
    expectRefused({"convert", dir / "d1/*.*", "--each", dir / "d1"},
                  "the output " + dir / "d1/A.MSG" + " is the source file " + dir / "d1/A.MSG" + " itself");
}

TEST_F(WholeRunCheck, OutputLinkedToASourceIsRefused) {
    fs::create_directories(dir.path() / "out");
    // The output path differs from the source path, but the link leads to the same file, so
    // comparing names would not be enough.
    fs::create_symlink(dir.path() / "d2" / "A.MSG", dir.path() / "out" / "A.MSG");
    before = readTree(dir.path());
    expectRefused({"convert", dir / "d2/A.MSG", "--each", dir / "out"}, "is the source file");
}

// Here no output exists yet. The clash is between two planned outputs and has to be found from the
// names alone, since the second file would replace the first.
TEST_F(WholeRunCheck, TwoSourcesOfTheSameNameAreRefused) {
    expectRefused({"convert", dir / "d1/A.MSG", dir / "d2/A.MSG", "--each", dir / "out"},
                  dir / "d1/A.MSG" + " and " + dir / "d2/A.MSG" + " would both be written to " + dir / "out/A.MSG");
}

// A.MSG and A.THD are different outputs under their own names, but with the new extension both
// become A.txt.
TEST_F(WholeRunCheck, AnExtensionThatMakesTwoOutputsOneIsRefused) {
    expectRefused({"convert", dir / "d1/*.*", "--each", dir / "out", "--ext", "txt"}, "would both be written to");
}

// The outputs of a large --each run are found by one listing of their
// directory: an output that is there is still checked like any other.
TEST_F(WholeRunCheck, ManyOutputsInOneDirectoryAreCheckedEach) {
    // Makes M1000.MSG to M1039.MSG. Three output directories follow: the sources' own, one with a
    // link to a source, and one with an unrelated message.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "M" + std::to_string(1000 + i) + ".MSG";
        w::write(dir.path() / "many" / name, forumMessage(name, w::cimDate(1995, 1, 1), "A", "1,1"));
    }
    // This file is not a source of the run, only an older message of the same name. It is refused
    // because it is a CIM message, even though no source would be lost.
    w::write(dir.path() / "out" / "M1033.MSG", forumMessage("old", w::cimDate(1995, 1, 1), "A", "1,1"));
    fs::create_directories(dir.path() / "linked");
    fs::create_symlink(dir.path() / "many" / "M1017.MSG", dir.path() / "linked" / "M1017.MSG");
    before = readTree(dir.path());
    // All forty outputs are sources here, and the first by name is the one reported.
    expectRefused({"convert", dir / "many/*.*", "--each", dir / "many"},
                  "the output " + dir / "many/M1000.MSG" + " is the source file " + dir / "many/M1000.MSG" + " itself");
    expectRefused({"convert", dir / "many/*.*", "--each", dir / "linked"}, "is the source file");
    expectRefused({"convert", dir / "many/*.*", "--each", dir / "out"},
                  "the output " + dir / "out/M1033.MSG" + " is a CIM message file");
}

TEST_F(WholeRunCheck, SingleOutputThatIsASourceIsRefused) {
    expectRefused({"convert", dir / "d1/*.*", "-o", dir / "d1/A.THD"}, "is the source file");
}

// ---- Command line -------------------------------------------------------------

class BadArguments : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadArguments, GiveExitStatus2AndOneLineOnStandardError) {
    Scratch dir;
    // The run starts in an empty directory, so relative outputs such as x, y or out.txt would
    // appear there and be seen by the last check.
    const Outcome run = kavrin(GetParam(), dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // rfind with position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(run.err.rfind("kavrin: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_TRUE(readTree(dir.path()).empty());
}

// Sources such as a.msg do not exist, yet the status must be 2 for the arguments and not 1 for a
// failed file. The numbers lie outside the accepted ranges: margin 21 fails here while 20 works in
// ConvertOptions, and wrap 40 fails while 65 works. The dates cover a thirteenth month, a range
// that ends before it starts, and a range with one end only.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadArguments,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"unpack"},
                      std::vector<std::string>{"convert", "a.msg"},
                      std::vector<std::string>{"convert", "-o", "out.txt"},
                      std::vector<std::string>{"convert", "a.msg", "-o", "x", "--each", "y"},
                      std::vector<std::string>{"convert", "a.msg", "-o", "x", "--wrap", "40"},
                      std::vector<std::string>{"convert", "a.msg", "-o", "x", "--margin", "21"},
                      std::vector<std::string>{"convert", "a.msg", "-o", "x", "--tabs", "1"},
                      std::vector<std::string>{"convert", "a.msg", "-o", "x", "--wrap", "70", "--no-wrap"},
                      std::vector<std::string>{"convert", "a.msg", "-o", "x", "--format", "pdf"},
                      std::vector<std::string>{"convert", "a.msg", "-o", "x", "--charset", "latin1"},
                      std::vector<std::string>{"convert", "a.msg", "-o", "x", "--ext", "txt"},
                      std::vector<std::string>{"convert", "a.msg", "--each", "y", "--append"},
                      std::vector<std::string>{"convert", "a.msg", "-o", "x", "--format", "database", "--header", "maximum"},
                      std::vector<std::string>{"convert", "a.msg", "-o", "x", "--format", "tapcis", "--map"},
                      std::vector<std::string>{"convert", "a.msg", "-o", "x", "--jobs", "0"},
                      std::vector<std::string>{"convert", "a.msg", "-o", "x", "--colour"},
                      std::vector<std::string>{"export", "cabinet"},
                      std::vector<std::string>{"export", "cabinet", "out", "--append"},
                      std::vector<std::string>{"list", "folder", "--sort", "size"},
                      std::vector<std::string>{"list", "folder", "--between", "13/01/95", "12/31/95"},
                      std::vector<std::string>{"list", "folder", "--between", "12/31/95", "01/01/95"},
                      std::vector<std::string>{"list", "folder", "--between", "01/01/95"},
                      std::vector<std::string>{"list", "folder", "--type", "fax"},
                      std::vector<std::string>{"list", "folder", "--from", "a", "--from-id", "1,1"},
                      std::vector<std::string>{"thread", "x.thd", "--wrap", "10"},
                      std::vector<std::string>{"probe"}));

// Help that was asked for is a result and not an error: it goes to standard output, with status 0
// and nothing on standard error.
TEST(Help, DocumentsTheCommandsAndExitStatuses) {
    const Outcome run = kavrin({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const char *text : {"convert", "export", "folders", "list", "thread", "probe", "Exit status:",
                             "1  some files failed", "2  the command line was wrong", "3  the run could not start"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    const Outcome convert = kavrin({"convert", "--help"});
    EXPECT_EQ(convert.status, 0);
    EXPECT_NE(convert.out.find("--charset"), std::string::npos);
    EXPECT_NE(convert.out.find("Exit status"), std::string::npos);
}

}  // namespace
}  // namespace kavrin::clitest

namespace kavrin::clitest {
namespace {

// ---- What a new user meets ------------------------------------------------------

TEST(FirstSteps, VersionAndDryRunWriteNothing) {
    Scratch dir;
    const Outcome version = kavrin({"--version"});
    EXPECT_EQ(version.status, 0);
    // Only the start is fixed, so more may follow the version number.
    EXPECT_EQ(version.out.rfind("kavrin 1.2", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("(conversion library 1.2)"), std::string::npos) << version.out;

    writeManyMessages(dir.path() / "src", 3);
    // Taken after the sources are made, so a created directory or a changed source would show in
    // the comparison at the end.
    const auto before = sha256Tree(dir.path());
    Outcome run = kavrin({"convert", dir / "src/*.MSG", "--each", dir / "out", "--dry-run"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The missing output directory is announced as well, before the files that would go into it.
    EXPECT_EQ(run.out, "would create the directory " + dir / "out" + "\nwould write " + dir / "out/00000000.MSG" +
                           " from 1 file\nwould write " + dir / "out/00000001.MSG" + " from 1 file\nwould write " +
                           dir / "out/00000002.MSG" + " from 1 file\n");
    // The output is one of the sources, so the dry run must refuse it just as a real run does.
    run = kavrin({"convert", dir / "src/*.MSG", "-o", dir / "src/00000001.MSG", "--dry-run"});
    EXPECT_EQ(run.status, 3);  // the same checks as a run
    EXPECT_EQ(sha256Tree(dir.path()), before);
}

TEST(FirstSteps, ATerminalGetsASummaryLine) {
    Scratch dir;
    writeManyMessages(dir.path() / "src", 3);
    // Gives the one failed file of the summary. The file after it loses its last five bytes, which
    // leaves the header whole and makes it the one partly read; with the three good messages that
    // is 5 files.
    w::writeBytes(dir.path() / "src" / "00000009.MSG", "VIS000\x02");
    const std::string message = w::encode(forumMessage("Cut", w::cimDate(1995, 1, 1), "A", "1,1"));
    w::writeBytes(dir.path() / "src" / "00000008.MSG", message.substr(0, message.size() - 5));  // inside its text
    // script(1) gives the run a terminal; its output is the terminal's.
    const std::string command = std::string(KAVRIN_CLI_BINARY) + " convert '" + dir / "src" + "/*.MSG' -o '" +
                                dir / "out.txt" + "'";
    // -e makes script return the exit status of its command, so the value checked after pclose is
    // kavrin's own. -q drops script's own messages, and /dev/null takes the place of its log file.
    std::FILE *pipe = ::popen(("script -qec \"" + command + "\" /dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string screen;
    char buffer[4096];
    // Reads to the end of the output before pclose, so that the program is not cut off while it
    // still writes.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) screen.append(buffer, n);
    EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 1);
    EXPECT_NE(screen.find("kavrin: 5 files: 3 converted, 1 partly read, 1 failed"), std::string::npos) << screen;
    // The same files without a terminal: the summary must be missing, so that captured error
    // output holds only the failures.
    EXPECT_EQ(kavrin({"convert", dir / "src/*.MSG", "-o", dir / "out.txt"}).err.find("5 files"), std::string::npos);
}

}  // namespace
}  // namespace kavrin::clitest
