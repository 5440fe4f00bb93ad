// The installer's Qt-free parts: version blocks and the replace rule,
// install directory forms and their making, copying with SZDD expansion
// (mscompress makes the compressed files) and how each copy fault shows,
// the loaded-library check on real processes, the group's command text and
// the program group service's failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_test_support.h"
#include "install_test_support.h"
#include "install/directories.h"
#include "install/file_copy.h"
#include "install/group_commands.h"
#include "install/install_plan.h"
#include "install/loaded_modules.h"
#include "install/program_group.h"
#include "install/version_block.h"

namespace {

using kavrin::testing::directoryNames;
using kavrin::testing::readFileBytes;
using kavrin::testing::ScratchDirectory;
using kavrin::testing::writeFileBytes;
using namespace kvinstall;

// Running body as this user works only when the tests themselves run as root, because setgroups
// and setuid to another user need that privilege. Without it the child exits with 3 and the caller
// compares against "child failed".
constexpr uid_t kNobody = 65534;

// Runs body in a forked child, as user when given, and returns what it
// returned; "child failed" when it did not finish.
std::string inChild(const std::function<std::string()> &body, std::optional<uid_t> user = std::nullopt,
                    std::function<void(pid_t)> whileRunning = nullptr) {
    // The pipe is the only way back: after fork the child has its own copy of memory, so a
    // variable set or a test failure recorded there never reaches the parent. That is why body
    // returns text and the parent does the comparing.
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        // The order matters. Once setuid has given up root, the process may no longer change its
        // groups, so the supplementary groups go first, then the group id, then the user id.
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) ::_exit(3);
        const std::string result = body();
        // The child leaves through _exit on each path, so it neither unwinds into the test runner
        // nor destroys its copies of the test's objects, such as a scratch directory the parent
        // still uses.
        if (::write(out[1], result.data(), result.size()) < 0) ::_exit(4);
        ::_exit(0);
    }
    ::close(out[1]);
    // The callback runs before waitpid, so the pid still belongs to this child even if it has
    // already finished, and a signal sent from here cannot hit an unrelated process.
    if (whileRunning) whileRunning(pid);
    std::string result;
    char buffer[256];
    // Reading ends when the last write end closes, which is why the parent closed its own first.
    // It drains the pipe before waiting, since a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal fails WIFEXITED, and one that could not change user or write exits
    // non-zero. Either way any text already read is dropped.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : "child failed";
}

// Turns a result into one comparable line: the step reached, the errno text if there is one, then
// the problem. A truncated source gives "copy cut-short", a refused write "copy File too large".
// The arrays are indexed by the enumerators' numeric values, so they must be kept in the same
// order as the enums.
std::string describe(const CopyResult &r) {
    static const char *steps[] = {"done", "open-source", "create-target", "copy"};
    static const char *problems[] = {"", " damaged", " cut-short", " empty"};
    std::string text = steps[static_cast<int>(r.step)];
    if (r.error) text += std::string(" ") + std::strerror(r.error);
    return text + problems[static_cast<int>(r.problem)];
}

// Keeps the twelve permission bits, including set-id and sticky, and drops the file type, so a
// regular file of mode 0644 gives "0644". Any stat failure reads as "missing".
std::string mode(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "missing";
    char text[8];
    std::snprintf(text, sizeof text, "%04o", st.st_mode & 07777);
    return text;
}

// Bytes that compress and are not all alike.
std::string sampleBytes(size_t size) {
    std::string bytes(size, '\0');
    // The fixed start value makes the bytes the same on each run, and unsigned arithmetic wraps
    // without harm. Positions 0, 7, 14 and so on take bits 16 to 23 of x; the others cycle through
    // 'a' to 'm', so position 12 is 'm' and position 15 is 'c'.
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245 + 12345;
        bytes[i] = static_cast<char>(i % 7 == 0 ? (x >> 16) & 0xFF : 'a' + i % 13);
    }
    return bytes;
}

// path + "_" made by mscompress.
std::string compress(const std::string &path) {
    // The single quotes keep the shell from splitting or expanding the path, so the path itself
    // must not contain one. The uncompressed file stays beside the new one.
    const std::string command = std::string(KAVRIN_MSCOMPRESS) + " '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path + "_";
}

// ---------------------------------------------------------------- versions

TEST(InstallVersions, ReplaceExactlyWhenTheOfferedVersionIsGreaterPartByPartUnsigned) {
    struct Case {
        FileVersion existing;
        FileVersion offered;
        bool replace;
    };
    const Case cases[] = {
        {{2, 3, 5, 0}, {2, 3, 5, 1}, true},
        {{2, 4, 0, 0}, {2, 3, 5, 1}, false},
        {{2, 3, 5, 1}, {2, 3, 5, 1}, false},
        {{1, 65535, 65535, 65535}, {2, 0, 0, 0}, true},
        {{2, 2, 0, 0}, {2, 2, 0, 0}, false},
        {{0x7FFF, 0, 0, 0}, {0x8000, 0, 0, 0}, true},  // unsigned, not signed 16-bit
        {{2, 3, 6, 0}, {2, 3, 5, 9}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(recommendReplacing(c.existing, c.offered), c.replace)
            << formatVersion(c.existing) << " -> " << formatVersion(c.offered);
    }
    EXPECT_TRUE(recommendReplacing(std::nullopt, {1, 0, 0, 0})) << "no readable version";
    EXPECT_EQ(formatVersion({65535, 0, 10, 2}), "65535.0.10.2");
}

TEST(InstallVersions, StandInHasThePlanSizeAndItsVersionReadsBackFromTheFile) {
    ScratchDirectory dir;
    for (const PlanFile &file : kInstallPlan) {
        // Only the plan's entries for the Windows directory are checked here, each against its own
        // size and version from the plan.
        if (file.destination != Destination::WindowsDirectory) continue;
        const std::string bytes = makeStandInLibrary(file.target, file.version, file.size);
        EXPECT_EQ(bytes.size(), file.size) << file.target;
        writeFileBytes(dir.file(file.target), bytes);
        EXPECT_EQ(readFileVersion(dir.file(file.target)), file.version) << file.target;
    }
}

TEST(InstallVersions, RecordFoundAcrossReadPiecesAndNotWhenCutOrMissing) {
    ScratchDirectory dir;
    const std::string record = makeStandInLibrary("X.DLL", {7, 6, 5, 4}, 0);
    // These four bytes are 0xFEEF04BD, the signature of a Windows fixed version block, in
    // little-endian order.
    const size_t at = record.find("\xBD\x04\xEF\xFE");
    ASSERT_NE(at, std::string::npos);
    // The signature 20 bytes before the end of the first 64 KiB read.
    std::string straddling(65536 - 20, 'x');
    // The signature lands at offset 65516, so 20 bytes of the record fall in the first piece and
    // the rest in the second. A search that treated each piece alone would not see a whole record.
    straddling += record.substr(at);
    straddling += std::string(1000, 'y');
    writeFileBytes(dir.file("straddling"), straddling);
    EXPECT_EQ(readFileVersion(dir.file("straddling")), (FileVersion{7, 6, 5, 4}));

    writeFileBytes(dir.file("cut"), record.substr(0, record.size() - 1));
    EXPECT_EQ(readFileVersion(dir.file("cut")), std::nullopt) << "a record must be whole";
    // At 200000 bytes this is longer than three pieces of 64 KiB (196608), so the search has to go
    // through several reads and still end without a match.
    writeFileBytes(dir.file("none"), std::string(200000, 'z'));
    EXPECT_EQ(readFileVersion(dir.file("none")), std::nullopt);
    EXPECT_EQ(readFileVersion(dir.file("absent")), std::nullopt);
}

// ------------------------------------------------------------ directories

TEST(InstallDirectories, RefusedFormsAndTheCharactersThatWouldChangeTheGroupCommands) {
    struct Case {
        std::string text;
        DirectoryForm form;
        char character;
    };
    // The character is reported only for MeaningfulCharacter and is 0 otherwise. Brackets,
    // parentheses, commas and quotes are syntax in the group commands, while '$', '%', '{' and
    // spaces are not. The longest accepted path is 4095 bytes, the '/' and 4094 more; one byte
    // further is TooLong.
    const Case cases[] = {
        {"", DirectoryForm::Empty, 0},
        {"kavrinw", DirectoryForm::NotAbsolute, 0},
        {"./kavrinw", DirectoryForm::NotAbsolute, 0},
        {"/home/ann/kavrinw", DirectoryForm::Accepted, 0},
        {"/home/ann/my $dir 100% {x}", DirectoryForm::Accepted, 0},
        {"/a[b", DirectoryForm::MeaningfulCharacter, '['},
        {"/a]b", DirectoryForm::MeaningfulCharacter, ']'},
        {"/a(b", DirectoryForm::MeaningfulCharacter, '('},
        {"/a)b", DirectoryForm::MeaningfulCharacter, ')'},
        {"/a,b", DirectoryForm::MeaningfulCharacter, ','},
        {"/a\"b", DirectoryForm::MeaningfulCharacter, '"'},
        {"/" + std::string(4094, 'd'), DirectoryForm::Accepted, 0},
        {"/" + std::string(4095, 'd'), DirectoryForm::TooLong, 0},
    };
    for (const Case &c : cases) {
        const DirectoryCheck check = checkDirectoryForm(c.text);
        EXPECT_EQ(check.form, c.form) << c.text.substr(0, 40);
        EXPECT_EQ(check.character, c.character) << c.text.substr(0, 40);
    }
}

TEST(InstallDirectories, EveryMissingParentIsMadeAndANonDirectoryOrAnotherUsersDirectoryFails) {
    ScratchDirectory dir;
    EXPECT_EQ(makeDirectory(dir.file("a/b/c")), std::nullopt);
    EXPECT_EQ(directoryNames(dir.file("a/b")), std::vector<std::string>{"c"});
    EXPECT_EQ(makeDirectory(dir.file("a/b/c")), std::nullopt) << "an existing directory";
    EXPECT_EQ(makeDirectory(dir.file("t/u/")), std::nullopt) << "a trailing '/'";
    EXPECT_EQ(makeDirectory("/"), std::nullopt);

    writeFileBytes(dir.file("file"), "x");
    // The failure names the component that stopped the work, not the path asked for: "file" is a
    // regular file, so neither "sub" nor "deeper" is reached.
    std::optional<DirectoryFailure> failed = makeDirectory(dir.file("file/sub/deeper"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->path, dir.file("file"));
    EXPECT_EQ(failed->error, ENOTDIR);
    failed = makeDirectory(dir.file("file"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error, ENOTDIR);

    ::chmod(dir.path().c_str(), 0755);
    ::mkdir(dir.file("roots").c_str(), 0755);
    // The scratch directory was opened to 0755 so that the other user can pass through it. The
    // refusal then comes at "roots/mine", the first missing component, and not at some parent.
    const std::string asNobody = inChild(
        [&] {
            const std::optional<DirectoryFailure> f = makeDirectory(dir.file("roots/mine/sub"));
            return f ? f->path + " " + std::strerror(f->error) : std::string("made");
        },
        kNobody);
    EXPECT_EQ(asNobody, dir.file("roots/mine") + " Permission denied");
}

// ---------------------------------------------------------------- copying

class InstallCopy : public ::testing::Test {
protected:
    ScratchDirectory dir;
    // Large enough to pass the 100000-byte file limit used below, and mixed enough that its
    // compressed form differs from it.
    const std::string contents = sampleBytes(300000);
};

TEST_F(InstallCopy, CompressedFilesExpandPlainOnesCopyAndTheModeIsExact) {
    writeFileBytes(dir.file("PROGRAM"), contents);
    const std::string packed = compress(dir.file("PROGRAM"));
    // Makes sure the source really is in another form; otherwise a plain copy would satisfy the
    // checks on expansion.
    ASSERT_NE(readFileBytes(packed), contents);
    writeFileBytes(dir.file("PLAIN.TXT"), "plain text\n");

    // With this mask a newly created file would lose its group and other bits, 0755 becoming 0700
    // and 0644 becoming 0600. Finding the exact modes afterwards shows that the copy does not
    // leave them to the mask. The mask is process-wide, so it is put back before anything else is
    // made.
    const mode_t oldMask = ::umask(077);
    const CopyResult expanded = copyExpanded(packed, dir.file("program"), 0755);
    const CopyResult plain = copyExpanded(dir.file("PLAIN.TXT"), dir.file("plain.txt"), 0644);
    ::umask(oldMask);
    EXPECT_EQ(describe(expanded), "done");
    EXPECT_EQ(expanded.bytesWritten, contents.size());
    EXPECT_EQ(readFileBytes(dir.file("program")), contents);
    EXPECT_EQ(mode(dir.file("program")), "0755");
    EXPECT_EQ(describe(plain), "done");
    EXPECT_EQ(readFileBytes(dir.file("plain.txt")), "plain text\n");
    EXPECT_EQ(mode(dir.file("plain.txt")), "0644");
}

// Each fault as it happens, with what the copy reports; an existing target
// keeps its bytes and nothing is left beside it.
TEST_F(InstallCopy, FaultsAreReportedAndTheExistingTargetStaysAsItWas) {
    writeFileBytes(dir.file("DATA"), contents);
    const std::string packed = readFileBytes(compress(dir.file("DATA")));
    ::mkdir(dir.file("out").c_str(), 0755);
    // The target has a directory to itself, so any leftover working file shows up in the listing.
    const std::string target = dir.file("out/target");

    struct Case {
        const char *name;
        std::function<void()> prepare;
        std::string source;
        std::string expected;
    };
    // Ten bytes are fewer than the 14 of an SZDD header, yet such a file is reported as cut short
    // and not copied as plain text. An empty source is a fault of its own.
    const std::vector<Case> cases = {
        {"cut_short", [&] { writeFileBytes(dir.file("CUT_"), packed.substr(0, packed.size() / 2)); },
         dir.file("CUT_"), "copy cut-short"},
        {"header_cut_short", [&] { writeFileBytes(dir.file("HEAD_"), packed.substr(0, 10)); }, dir.file("HEAD_"),
         "copy cut-short"},
        {"empty_source", [&] { writeFileBytes(dir.file("EMPTY"), ""); }, dir.file("EMPTY"), "copy empty"},
        {"missing_source", [] {}, dir.file("MISSING"), "open-source No such file or directory"},
        {"source_is_a_directory", [&] { ::mkdir(dir.file("DIR").c_str(), 0755); }, dir.file("DIR"),
         "open-source Is a directory"},
    };
    for (const Case &c : cases) {
        // Written anew for each case, so that one case's damage could not be taken for another's.
        writeFileBytes(target, "the installed file");
        c.prepare();
        EXPECT_EQ(describe(copyExpanded(c.source, target, 0644)), c.expected) << c.name;
        EXPECT_EQ(readFileBytes(target), "the installed file") << c.name;
        EXPECT_EQ(directoryNames(dir.file("out")), std::vector<std::string>{"target"}) << c.name;
    }

    // These two cases come after the loop because "adir" would add a second name to the listing
    // checked there.
    writeFileBytes(dir.file("GOOD_"), packed);
    ::mkdir(dir.file("out/adir").c_str(), 0755);
    EXPECT_EQ(describe(copyExpanded(dir.file("GOOD_"), dir.file("out/adir"), 0644)), "create-target Is a directory");
    // The copy does not make missing parents; that is left to makeDirectory.
    EXPECT_EQ(describe(copyExpanded(dir.file("GOOD_"), dir.file("nowhere/target"), 0644)),
              "create-target No such file or directory");
}

TEST_F(InstallCopy, AFullDiskFailsTheCopyWithItsReasonAndKeepsTheOldFile) {
    writeFileBytes(dir.file("DATA"), contents);
    const std::string packed = compress(dir.file("DATA"));
    writeFileBytes(dir.file("target"), "old");
    // The limit is set in a child because it holds for the whole process. SIGXFSZ would end that
    // process by default; once ignored, the write past 100000 bytes fails with EFBIG instead,
    // which stands in for a full disk. The reported path must be the target's own name, not that
    // of a working file.
    const std::string result = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const CopyResult r = copyExpanded(packed, dir.file("target"), 0644);
        return describe(r) + " " + r.path;
    });
    EXPECT_EQ(result, "copy File too large " + dir.file("target"));
    EXPECT_EQ(readFileBytes(dir.file("target")), "old");
    EXPECT_EQ(directoryNames(dir.path()), (std::vector<std::string>{"DATA", "DATA_", "target"}));
}

TEST_F(InstallCopy, AnotherUsersFilesAndDirectoriesAreRefusedWithTheirReason) {
    ::chmod(dir.path().c_str(), 0755);
    writeFileBytes(dir.file("SECRET"), "root only");
    ::chmod(dir.file("SECRET").c_str(), 0600);
    writeFileBytes(dir.file("PUBLIC"), "anyone");
    ::mkdir(dir.file("rootdir").c_str(), 0755);
    ::mkdir(dir.file("shared").c_str(), 0777);
    writeFileBytes(dir.file("shared/roots"), "root's file");
    ::chmod(dir.file("shared/roots").c_str(), 0644);

    const std::string result = inChild(
        [&] {
            // The source is opened before the target is touched, so an unreadable source is
            // reported as open-source and no "copy" appears in the shared directory.
            return describe(copyExpanded(dir.file("SECRET"), dir.file("shared/copy"), 0644)) + "|" +
                   describe(copyExpanded(dir.file("PUBLIC"), dir.file("rootdir/copy"), 0644)) + "|" +
                   describe(copyExpanded(dir.file("PUBLIC"), dir.file("shared/roots"), 0644));
        },
        kNobody);
    EXPECT_EQ(result, "open-source Permission denied|create-target Permission denied|create-target Permission denied");
    EXPECT_EQ(readFileBytes(dir.file("shared/roots")), "root's file");
    EXPECT_EQ(directoryNames(dir.file("shared")), std::vector<std::string>{"roots"});
}

TEST_F(InstallCopy, KilledInTheMiddleTheTargetIsTheOldFileOrTheWholeNewOne) {
    // 48 MiB give the parent time to catch the copy before it ends.
    const std::string big = sampleBytes(48 << 20);
    writeFileBytes(dir.file("BIG"), big);
    ::mkdir(dir.file("out").c_str(), 0755);
    writeFileBytes(dir.file("out/target"), "old");
    // The child's text is ignored: it is "child failed" after the kill, or "done" if the copy won
    // the race.
    inChild([&] { return describe(copyExpanded(dir.file("BIG"), dir.file("out/target"), 0644)); }, std::nullopt,
            [&](pid_t pid) {
                // Wait until the copy is under way beside the target.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                // The directory starts with "target" alone, so a second name means the copy has
                // begun its working file. If that moment is missed, the loop gives up after 20
                // seconds and the kill follows anyway; the check below holds in both cases.
                while (std::chrono::steady_clock::now() < deadline) {
                    const std::vector<std::string> names = directoryNames(dir.file("out"));
                    if (names.size() == 2 && readFileBytes(dir.file("out/" + names[0])).size() > 0) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                ::kill(pid, SIGKILL);
            });
    const std::string after = readFileBytes(dir.file("out/target"));
    EXPECT_TRUE(after == "old" || after == big) << "a partial target of " << after.size() << " bytes";
}

TEST(InstallSources, CurrentDirectoryFirstThenTheProgramsDirectoryInEitherCase) {
    ScratchDirectory cwd;
    ScratchDirectory disk;
    writeFileBytes(disk.file("readme.wri"), "disk");
    writeFileBytes(disk.file("BWCC.DLL"), "disk");
    writeFileBytes(cwd.file("BWCC.DLL"), "here");
    kavrin::testing::CurrentDirectory here(cwd.path());
    // A hit in the current directory comes back as the bare name, a hit in the program's directory
    // with its path. BWCC.DLL is in both, so the order decides; README.WRI is only there in lower
    // case.
    EXPECT_EQ(findSource("BWCC.DLL", disk.path()), "BWCC.DLL");
    EXPECT_EQ(findSource("README.WRI", disk.path()), disk.file("readme.wri"));
    EXPECT_EQ(findSource("PARADOX.TX_", disk.path()), std::nullopt);
}

// ------------------------------------------------------- loaded libraries

TEST(InstallLoadedLibraries, MappedFileNamesStandForThePlansLibraries) {
    // The whole file name has to match, with case: after ".so" only dotted numbers may follow, so
    // ".so.1.2.0" counts while ".so.1." and ".so.bak" do not. The kernel adds " (deleted)" to a
    // mapping whose file was unlinked, as happens when a library in use is replaced.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/opt/k/libkavrinw.so.1", "KAVRINW.DLL"},
        {"/opt/k/libkavrinw.so", "KAVRINW.DLL"},
        {"/opt/k/libkavrinw.so.1.2.0 (deleted)", "KAVRINW.DLL"},
        {"/w/system/BWCC.DLL", "BWCC.DLL"},
        {"/w/CTL3DV2.DLL", "CTL3DV2.DLL"},
        {"/opt/k/libkavrinw.so.bak", std::nullopt},
        {"/opt/k/libkavrinw.so.1.", std::nullopt},
        {"/opt/k/libkavrinwx.so", std::nullopt},
        {"/w/bwcc.dll", std::nullopt},
        {"[heap]", std::nullopt},
    };
    for (const auto &[path, library] : cases) EXPECT_EQ(planLibraryOf(path), library) << path;
}

// Helper processes that map a library file; a proc root that holds only
// them (links to their real entries) keeps other processes of the machine
// out of the answer.
TEST(InstallLoadedLibraries, EachLibraryOnceInTheOrderOfTheProcessesThatMapIt) {
    ScratchDirectory dir;
    writeFileBytes(dir.file("BWCC.DLL"), std::string(4096, 'b'));
    writeFileBytes(dir.file("libkavrinw.so.1"), std::string(4096, 'k'));
    writeFileBytes(dir.file("other.so"), std::string(4096, 'o'));
    ::mkdir(dir.file("proc").c_str(), 0755);

    std::vector<std::unique_ptr<kavrin::testing::MappedFileProcess>> helpers;
    std::vector<pid_t> ids;
    // BWCC.DLL is mapped by two processes to show that it is listed once, and other.so, which is
    // not in the plan, must not be listed at all.
    for (const char *name : {"other.so", "BWCC.DLL", "libkavrinw.so.1", "BWCC.DLL"}) {
        helpers.push_back(std::make_unique<kavrin::testing::MappedFileProcess>(dir.file(name)));
        ASSERT_TRUE(helpers.back()->ready());
        ids.push_back(helpers.back()->pid());
        ::symlink(("/proc/" + std::to_string(ids.back())).c_str(), dir.file("proc/" + std::to_string(ids.back())).c_str());
    }
    // Processes by ascending id: the order they were started in unless the
    // ids wrapped around.
    std::vector<std::string> expected;
    std::vector<std::pair<pid_t, const char *>> byId = {
        {ids[0], nullptr}, {ids[1], "BWCC.DLL"}, {ids[2], "KAVRINW.DLL"}, {ids[3], "BWCC.DLL"}};
    // Sorting goes by pid; the pids are distinct, so the name pointers are never compared. With
    // ascending ids the expected list is BWCC.DLL, then KAVRINW.DLL.
    std::sort(byId.begin(), byId.end());
    for (const auto &[pid, library] : byId) {
        if (library && std::find(expected.begin(), expected.end(), library) == expected.end()) expected.push_back(library);
    }
    const std::vector<std::string> found = loadedPlanLibraries(dir.file("proc"));
    // The real proc file system sees them too (among whatever else runs).
    const std::vector<std::string> everywhere = loadedPlanLibraries();
    // Both scans need the helpers alive with their mappings, so they are released only now.
    helpers.clear();
    EXPECT_EQ(found, expected);
    EXPECT_NE(std::find(everywhere.begin(), everywhere.end(), "BWCC.DLL"), everywhere.end());
    EXPECT_NE(std::find(everywhere.begin(), everywhere.end(), "KAVRINW.DLL"), everywhere.end());
    // A proc root that cannot be read counts as nothing loaded, not as an error.
    EXPECT_TRUE(loadedPlanLibraries(dir.file("no-such-proc")).empty());
}

// ------------------------------------------------------------ group text

TEST(InstallGroupCommands, CommandTextForAShortDirectoryByteForByte) {
    EXPECT_EQ(groupCommandText("/home/ann/kavrinw"),
              "[CreateGroup(Kavrin for Windows)]"
              "[AddItem(/home/ann/kavrinw/wkavrin.exe,Kavrin for Windows,/home/ann/kavrinw/wkavrin.exe,0,21,0,"
              "/home/ann/kavrinw)]"
              "[AddItem(winhelp /home/ann/kavrinw/wkavrin.hlp,Kavrin for Windows Help,winhelp.exe,0,96,0,"
              "/home/ann/kavrinw)]"
              "[AddItem(write /home/ann/kavrinw/readme.wri,Read me first,write.exe,0,171,0,/home/ann/kavrinw)]"
              "[AddItem(notepad /home/ann/kavrinw/paradox.txt,Paradox\xA9 import script,notepad.exe,0,246,0,"
              "/home/ann/kavrinw)]"
              "[AddItem(notepad /home/ann/kavrinw/infoslct.txt,Info Select\xA9 note,notepad.exe,0,321,0,"
              "/home/ann/kavrinw)]");

    // A space, a '$' and a '%' go in as typed: the text is data, never run.
    const std::string typed = "/home/ann/my $HOME 100%";
    std::string expected = groupCommandText("/home/ann/kavrinw");
    // The search resumes behind the inserted text, so what was just put in is not scanned again.
    for (size_t at = expected.find("/home/ann/kavrinw"); at != std::string::npos;
         at = expected.find("/home/ann/kavrinw", at + typed.size())) {
        expected.replace(at, std::string("/home/ann/kavrinw").size(), typed);
    }
    EXPECT_EQ(groupCommandText(typed), expected);
}

TEST(InstallGroupCommands, ALongestDirectoryStandsInAllElevenPlacesAndTheTextReadsBack) {
    const std::string longest = "/" + std::string(4094, 'k');
    const std::string shortText = groupCommandText("/D");
    const std::string text = groupCommandText(longest);
    // The program's item names the directory three times and the other four items twice each,
    // which makes eleven. Each place trades the 2 bytes of "/D" for 4095.
    EXPECT_EQ(text.size(), shortText.size() - 11 * 2 + 11 * longest.size());
    std::string expected = shortText;
    for (size_t at = expected.find("/D"); at != std::string::npos; at = expected.find("/D", at + longest.size())) {
        expected.replace(at, 2, longest);
    }
    EXPECT_EQ(text, expected);

    const std::optional<std::vector<GroupCommand>> commands = parseGroupCommands(text);
    ASSERT_TRUE(commands);
    // One CreateGroup and five AddItem commands, so index 4 below is the fourth item.
    ASSERT_EQ(commands->size(), 6u);
    EXPECT_EQ((*commands)[0].name, "CreateGroup");
    EXPECT_EQ((*commands)[0].arguments, std::vector<std::string>{"Kavrin for Windows"});
    EXPECT_EQ((*commands)[4].arguments,
              (std::vector<std::string>{"notepad " + longest + "/paradox.txt", "Paradox\xA9 import script",
                                        "notepad.exe", "0", "246", "0", longest}));
    // Each text breaks one rule: no command at all, a missing ']', ')' or '[', an empty name, an
    // unclosed quote. Empty text is a failure, not an empty list.
    for (const char *broken : {"", "[CreateGroup(x)", "[CreateGroup(x]", "CreateGroup(x)", "[(x)]", "[A(\"x)]"}) {
        EXPECT_FALSE(parseGroupCommands(broken)) << broken;
    }
}

// ----------------------------------------------------- group service faults

unsigned gDisconnects = 0;
// The count runs for the whole process and is not set back, so another test using this callback
// would have to compare with the value at its own start.
unsigned countDisconnect(GroupNotification n) {
    if (n == GroupNotification::Disconnect) ++gDisconnects;
    return 0;
}

TEST(InstallGroupService, NoConversationWhenItsPlacesCannotBeWrittenOrTheNameIsWrong) {
    ScratchDirectory dir;
    writeFileBytes(dir.file("file"), "x");
    // A regular file stands where the data directory should be, so connect fails with that path as
    // its reason, and execute then refuses because there is no conversation.
    ProgramGroupService blocked(nullptr, {dir.file("file"), dir.file("config")});
    EXPECT_FALSE(blocked.connect("PROGMAN", "PROGMAN"));
    EXPECT_EQ(blocked.failure(), dir.file("file") + ": Not a directory");
    EXPECT_FALSE(blocked.execute(groupCommandText("/x")));

    ProgramGroupService service(nullptr, {dir.file("data"), dir.file("config")});
    EXPECT_FALSE(service.connect("PROGMAN", "GROUPS"));
    // The same service can still connect after a refused attempt, and the application name is
    // accepted in lower case.
    EXPECT_TRUE(service.connect("progman", "PROGMAN"));
}

TEST(InstallGroupService, UnknownRequestsAreRefusedAndAFailedWriteEndsTheConversation) {
    ScratchDirectory dir;
    ProgramGroupService service(&countDisconnect, {dir.file("data"), dir.file("config")});
    ASSERT_TRUE(service.connect("PROGMAN", "PROGMAN"));
    // All of these run in one conversation, and the order counts: the lone AddItem comes before
    // any request with CreateGroup, so no group can exist yet. A refusal gives its reason but
    // leaves the conversation open and sends no Disconnect.
    const std::pair<const char *, const char *> refused[] = {
        {"[ShowGroup(x,1)]", "ShowGroup: no such command"},
        {"[AddItem(/x/y,Y)]", "AddItem: no group"},
        {"[CreateGroup(G)][AddItem(calc c.txt,C)]", "calc: no such program here"},
        {"[CreateGroup(G)][AddItem(notepad,N)]", "notepad: no file to open"},
        {"not commands", "the request is not a list of commands"},
    };
    for (const auto &[request, why] : refused) {
        EXPECT_FALSE(service.execute(request)) << request;
        EXPECT_EQ(service.failure(), why);
        EXPECT_TRUE(service.connected());
    }
    EXPECT_EQ(gDisconnects, 0u);

    // The group's entry directory is taken by a file.
    ::mkdir(dir.file("data/applications").c_str(), 0755);
    writeFileBytes(dir.file("data/applications/kavrin-for-windows"), "x");
    // The request itself is valid; it fails only because its group directory cannot be made.
    // Unlike a refusal, this closes the conversation and notifies Disconnect exactly once.
    EXPECT_FALSE(service.execute(groupCommandText(dir.path())));
    EXPECT_EQ(service.failure(), dir.file("data/applications/kavrin-for-windows") + ": Not a directory");
    EXPECT_FALSE(service.connected());
    EXPECT_EQ(gDisconnects, 1u);
}

}  // namespace
