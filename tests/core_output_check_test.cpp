// Why a run could not write its output, as the desktop and the command line
// find it after the library's answer 1: the CIM file rule agrees with the
// library's refusal, and the reasons come from the system without a file
// being changed.
#include <gtest/gtest.h>

#include <kavrinw.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/core/output_check.h"
#include "child_process.h"
#include "testing/cim_writer.h"

namespace fs = std::filesystem;
namespace w = kavrin::writer;

namespace {

// Gives each test a fresh scratch directory with one source file in it, src/a.msg, and a way to
// compare the whole directory before and after a call. The derived suites add only their
// parameters.
class OutputCheck : public ::testing::Test {
protected:
    // CimRule and FailureText inherit this pair, so each suite opens the library once before its
    // first test and closes it after its last.
    static void SetUpTestSuite() { ASSERT_EQ(KAVRININIT(), KAVRIN_OK); }
    static void TearDownTestSuite() { KAVRINEXIT(); }
    void SetUp() override {
        // mkdtemp fills in the six X in place, so the pattern must be a writable string, and dir
        // can be taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "kavrin-output-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        w::write(dir / "src/a.msg", w::ForumMessageFile{});
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string &name) const { return (dir / name).string(); }

    // Every entry below the scratch directory with its bytes.
    std::map<std::string, std::string> tree() const {
        // Keyed by relative path in a sorted map, so two snapshots compare equal whatever order
        // the directory iterator delivers the entries in.
        std::map<std::string, std::string> entries;
        for (const auto &entry : fs::recursive_directory_iterator(dir)) {
            const std::string name = entry.path().lexically_relative(dir).string();
            // symlink_status does not follow links. A link is recorded by its target text, so the
            // dangling and looping links of the failure cases can be listed like any other entry.
            const fs::file_type type = fs::symlink_status(entry.path()).type();
            entries[name] = type == fs::file_type::symlink   ? "-> " + fs::read_symlink(entry.path()).string()
                            : type == fs::file_type::regular ? w::readBytes(entry.path())
                                                             : "(directory)";
        }
        return entries;
    }

    fs::path dir;
};

// The desktop's rule and the library's refusal, file by file.
struct HeadCase {
    // Also becomes the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char *defect;
    std::function<void(const fs::path &out)> make;
    // Expected of both sides: the answer of isCimMessageFile, and whether KAVRINMAIN returns
    // KAVRIN_OUTPUT_FAILED.
    bool cim;
};

// GoogleTest finds this through the argument's namespace. Without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const HeadCase &c, std::ostream *os) { *os << c.defect; }

class CimRule : public OutputCheck, public ::testing::WithParamInterface<HeadCase> {};

TEST_P(CimRule, AgreesWithTheLibrarysRefusal) {
    const fs::path out = dir / "out";
    GetParam().make(out);
    // Asked before the run, because a run that does not refuse the output may write to it and
    // change the bytes being judged.
    EXPECT_EQ(wkavrin::isCimMessageFile(out.string()), GetParam().cim);
    const std::string spec = path("src/a.msg");
    // A null pointer ends the list of sources. The first pointer borrows from spec, which must
    // outlive the call.
    const char *specs[] = {spec.c_str(), nullptr};
    // Only this one answer counts as the refusal; for a file that is not CIM, any other result of
    // the run passes.
    EXPECT_EQ(KAVRINMAIN(MessageText, 0, 80, 8, out.c_str(), specs, nullptr) == KAVRIN_OUTPUT_FAILED, GetParam().cim);
}

w::ForumMessageFile withKind(uint8_t kind) {
    w::ForumMessageFile file;
    file.common.kind = kind;
    return file;
}

// The file is captured by value, because the case table is built when the tests are registered and
// the argument is gone by the time a test calls the function.
template <class File>
std::function<void(const fs::path &)> cimFile(File file) {
    return [file](const fs::path &out) { w::write(out, file); };
}

std::function<void(const fs::path &)> bytes(std::string content) {
    return [content](const fs::path &out) { w::writeBytes(out, content); };
}

// The marks are built with an explicit length because they contain zero bytes; from a plain
// literal the string would end after VIS000. Six characters, three zeros and \x01 make ten bytes,
// and the nine-byte case leaves out just the last one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CimRule,
    ::testing::Values(HeadCase{"email", cimFile(w::EMailFile{}), true},
                      HeadCase{"forum_thread", cimFile(w::replyChainThread(2)), true},
                      HeadCase{"news_story", cimFile(w::NewsStoryFile{}), true},
                      HeadCase{"kind_byte_255", cimFile(withKind(255)), true},
                      HeadCase{"ten_byte_mark_only", bytes(std::string("VIS000\0\0\0\x01", 10)), true},
                      HeadCase{"nine_bytes", bytes(std::string("VIS000\0\0\0", 9)), false},
                      HeadCase{"second_mark_part_differs", bytes(std::string("VIS001\0\0\0\x01", 10)), false},
                      HeadCase{"mark_in_lower_case", bytes(std::string("vis000\0\0\0\x01", 10)), false},
                      HeadCase{"empty", bytes(""), false},
                      HeadCase{"text", bytes("Plain text\r\n"), false},
                      HeadCase{"link_to_a_cim_file",
                               [](const fs::path &out) {
                                   // The link's target is relative and resolves against the link's
                                   // own directory, so the real file has to stand beside the
                                   // output.
                                   w::write(out.parent_path() / "real.plx", w::EMailFile{});
                                   fs::create_symlink("real.plx", out);
                               },
                               true}),
    [](const auto &param) { return std::string(param.param.defect); });

// The text after a refusal, in its order, with nothing left changed.
struct FailureCase {
    const char *defect;
    std::function<std::string(const fs::path &dir)> make;  // returns the output
    const char *text;
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.defect; }

class FailureText : public OutputCheck, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureText, NamesTheFirstReasonThatHolds) {
    const std::string output = GetParam().make(dir);
    // Taken after make, so the snapshot includes what the case set up, and a file left behind by
    // the check would show as a difference.
    const auto before = tree();
    // The first pattern points into a directory that does not exist and must not disturb the
    // check; the second has to be expanded before src/a.msg is recognised as a source.
    EXPECT_EQ(wkavrin::outputFailureText(output, {path("missing/*.*"), path("src/*.msg")}), GetParam().text);
    EXPECT_EQ(tree(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureText,
    ::testing::Values(
        // A source is a CIM file too; that it is a source is said first.
        FailureCase{"one_of_the_sources", [](const fs::path &d) { return (d / "src/a.msg").string(); },
                    "Skipped: the output is one of the sources..."},
        FailureCase{"a_source_through_a_hard_link",
                    [](const fs::path &d) {
                        // The two names have nothing in common, so a comparison of paths would
                        // miss this. The expected text requires noticing that both lead to the
                        // same file.
                        fs::create_hard_link(d / "src/a.msg", d / "out.txt");
                        return (d / "out.txt").string();
                    },
                    "Skipped: the output is one of the sources..."},
        FailureCase{"another_cim_file",
                    [](const fs::path &d) {
                        // Lies outside src, so the source patterns do not match it and the second
                        // reason applies.
                        w::write(d / "cabinet/00006002.PLX", w::EMailFile{});
                        return (d / "cabinet/00006002.PLX").string();
                    },
                    "Not replaced: the output is a CIM message file..."},
        FailureCase{"a_directory",
                    [](const fs::path &d) {
                        fs::create_directory(d / "out.txt");
                        return (d / "out.txt").string();
                    },
                    "Cannot create the output file: Is a directory..."},
        FailureCase{"in_a_missing_directory", [](const fs::path &d) { return (d / "missing/out.txt").string(); },
                    "Cannot create the output file: No such file or directory..."},
        FailureCase{"dangling_link_into_a_missing_directory",
                    [](const fs::path &d) {
                        // The link itself exists, but the directory of its target does not, so
                        // creating the file through the link fails.
                        fs::create_symlink("missing/target.txt", d / "out.txt");
                        return (d / "out.txt").string();
                    },
                    "Cannot create the output file: No such file or directory..."},
        FailureCase{"link_loop",
                    [](const fs::path &d) {
                        fs::create_symlink("loop.txt", d / "out.txt");
                        fs::create_symlink("out.txt", d / "loop.txt");
                        return (d / "out.txt").string();
                    },
                    "Cannot create the output file: Too many levels of symbolic links..."}),
    [](const auto &param) { return std::string(param.param.defect); });

TEST_F(OutputCheck, ADirectoryOfAnotherUserGivesPermissionDeniedAsNobody) {
    fs::create_directory(dir / "theirs");
    // mkdtemp makes the directory accessible to its owner alone. Others need to read and pass
    // through it, so that the refusal comes from the directory theirs and not from its parent.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const std::string output = path("theirs/out.txt");
    const auto before = tree();
    EXPECT_EQ(kavrin::testing::asNobody([&] { return wkavrin::outputWriteError(output); }), EACCES);
    EXPECT_EQ(tree(), before);
}

TEST_F(OutputCheck, AFileThatOpensButCannotGrowGivesTheWriteReason) {
    w::writeBytes(dir / "out.txt", std::string(200, 'x'));
    const std::string output = path("out.txt");
    EXPECT_EQ(kavrin::testing::inChild([&] {
                  // The file already holds 200 bytes, so it still opens under a limit of 100, and
                  // only a write that would extend it fails. The limit is set in the child to
                  // leave the test process without it.
                  const rlimit limit{100, 100};
                  // 100 is not the expected error number, so a failed setrlimit cannot pass for
                  // the result.
                  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
                  return wkavrin::outputWriteError(output);
              }),
              EFBIG);
    EXPECT_EQ(wkavrin::outputWriteError(output), EIO) << "opens, room to spare: an I/O error is all that is left";
    EXPECT_EQ(w::readBytes(dir / "out.txt"), std::string(200, 'x'));
}

}  // namespace
