// The library version check in the real program, bound at load time: wkavrin
// runs with a second libkavrinw.so.1 that reports version 1.3 first on
// LD_LIBRARY_PATH, and with a preloaded probe that reports (and answers) its
// message boxes on standard output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "app_program_support.h"
#include "app_test_support.h"

namespace {

using kavrin::testing::joinedEnv;
using kavrin::testing::linesStartingWith;
using kavrin::testing::ProgramRun;
using kavrin::testing::readFileBytes;
using kavrin::testing::writeFileBytes;

// The program with the probe, in dir, with extra variables set.
ProgramRun runProgram(const std::string &dir, const std::vector<std::pair<std::string, std::string>> &env) {
    return kavrin::testing::runProgram(KAVRIN_WKAVRIN, KAVRIN_MESSAGE_PROBE, dir, {env, false});
}

const std::string kLastGoodRun(kavrin::testing::kLastGoodRunSettings);

class VersionCheck : public ::testing::Test {
protected:
    VersionCheck() {
        writeFileBytes(settingsPath, kLastGoodRun);
        ::stat(settingsPath.c_str(), &before);
    }

    struct stat settingsStat() const {
        struct stat now {};
        ::stat(settingsPath.c_str(), &now);
        return now;
    }

    kavrin::testing::ScratchDirectory dir;
    const std::string settingsPath = dir.file("wkavrin.ini");
    struct stat before {};
};

TEST_F(VersionCheck, LibraryReportingVersion13GetsMessage1020AndTheSettingsFileStaysUntouched) {
    const ProgramRun run = runProgram(dir.path(), {{"LD_LIBRARY_PATH", joinedEnv("LD_LIBRARY_PATH", KAVRIN_LIBRARY_1_3_DIR, ":")}});
    ASSERT_TRUE(run.exited) << "the program must end by itself\n" << run.output;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(linesStartingWith(run.output, "MESSAGE|"),
              std::vector<std::string>{"MESSAGE|WinKavrin 1.20 - Attention !|error|Incorrect KAVRINW.DLL.\\nVersion 1.2 "
                                       "expected\\nVersion 1.3 found!\\n\\nPlease re-install..."})
        << run.output;

    EXPECT_EQ(readFileBytes(settingsPath), kLastGoodRun);
    const struct stat after = settingsStat();
    EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(kavrin::testing::directoryNames(dir.path()), std::vector<std::string>{"wkavrin.ini"})
        << "nothing else written";
}

// The same run with the library the program was built with: it starts, and
// its close writes the settings (a new file with the same bytes), so the
// check above would notice a file that was written.
TEST_F(VersionCheck, LibraryOfTheBuildStartsTheProgramWhichRewritesTheSettings) {
    const ProgramRun run = runProgram(dir.path(), {{"KAVRIN_PROBE_CLOSE_AFTER_MS", "300"}});
    ASSERT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(linesStartingWith(run.output, "MESSAGE|").empty()) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "CLOSE|"), std::vector<std::string>{"CLOSE|Kavrin for Windows 1.20"});
    EXPECT_EQ(readFileBytes(settingsPath), kLastGoodRun);
    EXPECT_NE(settingsStat().st_ino, before.st_ino) << "replaced through a temporary file";
}

}  // namespace
