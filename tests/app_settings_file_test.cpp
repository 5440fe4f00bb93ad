// Saving the settings never destroys them, in the real program run as a user
// who is not root (permissions only hold for others): a file that could not
// be read at start-up is never replaced, a file in a directory that takes no
// new files is written in place, and settings that cannot be saved are named
// with the system's reason in message 2010.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_program_support.h"
#include "app_test_support.h"
#include "child_process.h"

namespace {

namespace fs = std::filesystem;
namespace kt = kavrin::testing;

const std::string kLastGoodRun(kt::kLastGoodRunSettings);
const std::string kDefaults(kt::kDefaultSettingsFile);

// The start-up directory and its wkavrin.ini, as owner and mode make them.
struct SaveCase {
    const char *defect;
    bool directoryTheirs;  // else root's, where nobody makes no new file
    bool fileThere;
    bool fileTheirs;
    mode_t fileMode;
    std::string before;
    std::string after;          // the file when the program has ended
    bool sameFile;              // the same inode: not renamed over
    const char *reason;         // of message 2010; null: no message
};

void PrintTo(const SaveCase &c, std::ostream *os) { *os << c.defect; }

class SettingsSave : public ::testing::TestWithParam<SaveCase> {
protected:
    void SetUp() override {
        ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
        for (const std::string &sub : {home, runtime}) {
            fs::create_directory(sub);
            ASSERT_EQ(::chown(sub.c_str(), kt::kNobodyUid, kt::kNobodyGid), 0);
            ASSERT_EQ(::chmod(sub.c_str(), 0700), 0);
        }
        fs::create_directory(start);
        ASSERT_EQ(::chmod(start.c_str(), 0755), 0);
        // The program, its library (found through $ORIGIN/../lib) and the
        // probe where nobody may run them: the build tree may lie below a
        // directory that only root enters.
        fs::create_directory(scratch.file("bin"));
        fs::create_directory(scratch.file("lib"));
        fs::copy_file(KAVRIN_WKAVRIN, programPath);
        fs::copy_file(KAVRIN_LIBRARY, scratch.file("lib/libkavrinw.so.1"));
        fs::copy_file(KAVRIN_MESSAGE_PROBE, probePath);
    }

    kt::ProgramRun run() {
        return kt::runProgram(programPath, probePath, start,
                              {{{"HOME", home}, {"XDG_RUNTIME_DIR", runtime}, {"KAVRIN_PROBE_CLOSE_AFTER_MS", "300"}},
                               true});
    }

    kt::ScratchDirectory scratch;
    const std::string home = scratch.file("home");
    const std::string runtime = scratch.file("home/runtime");
    const std::string start = scratch.file("start");
    const std::string settings = start + "/wkavrin.ini";
    const std::string programPath = scratch.file("bin/wkavrin");
    const std::string probePath = scratch.file("lib/message_probe.so");
};

TEST_P(SettingsSave, NeverDestroysWhatIsThere) {
    const SaveCase &c = GetParam();
    if (c.directoryTheirs) {
        ASSERT_EQ(::chown(start.c_str(), kt::kNobodyUid, kt::kNobodyGid), 0);
    }
    struct stat before {};
    if (c.fileThere) {
        kt::writeFileBytes(settings, c.before);
        if (c.fileTheirs) {
            ASSERT_EQ(::chown(settings.c_str(), kt::kNobodyUid, kt::kNobodyGid), 0);
        }
        ASSERT_EQ(::chmod(settings.c_str(), c.fileMode), 0);
        ASSERT_EQ(::stat(settings.c_str(), &before), 0);
    }

    const kt::ProgramRun program = run();
    ASSERT_TRUE(program.exited) << program.output;
    EXPECT_EQ(program.status, 0) << program.output;
    std::vector<std::string> expected;
    if (c.reason) {
        expected.push_back("MESSAGE|WinKavrin 1.20 - Attention !|exclamation|The settings could not be saved in " +
                           settings + ": " + c.reason + "...");
    }
    EXPECT_EQ(kt::linesStartingWith(program.output, "MESSAGE|"), expected) << program.output;

    EXPECT_EQ(kt::directoryNames(start), c.fileThere || !c.after.empty() ? std::vector<std::string>{"wkavrin.ini"}
                                                                         : std::vector<std::string>{})
        << "no temporary file is left";
    if (!c.fileThere) return;
    EXPECT_EQ(kt::readFileBytes(settings), c.after);
    struct stat after {};
    ASSERT_EQ(::stat(settings.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.fileMode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_ino == before.st_ino, c.sameFile);
    if (c.after == c.before) {
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << "not written at all";
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsSave,
    ::testing::Values(
        // Started with the defaults; the defaults must not replace the file.
        SaveCase{"unreadable_file_of_another_user", true, true, false, 0000, kLastGoodRun, kLastGoodRun, true,
                 "Permission denied"},
        // Writable, but it could not be read: what it holds is unknown.
        SaveCase{"write_only_file", true, true, true, 0200, kLastGoodRun, kLastGoodRun, true, "Permission denied"},
        SaveCase{"read_only_file", true, true, true, 0444, kLastGoodRun, kLastGoodRun, true, "Permission denied"},
        // A rejected file is replaced; here it can only be written in place.
        SaveCase{"writable_file_in_a_read_only_directory", false, true, true, 0640,
                 "[Version]=1,21\r\n" + kLastGoodRun.substr(16), kDefaults, true, nullptr},
        SaveCase{"read_only_directory_without_a_file", false, false, false, 0, "", "", false, "Permission denied"},
        SaveCase{"writable_directory_replaces_through_a_temporary", true, true, true, 0600,
                 "[Version]=1,21\r\n" + kLastGoodRun.substr(16), kDefaults, false, nullptr}),
    [](const auto &param) { return std::string(param.param.defect); });

}  // namespace
