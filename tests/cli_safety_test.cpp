// What the tool does when things go wrong: nothing that existed is
// destroyed, and whatever happens the user knows exactly what was rescued.
// Permissions are tested as the user nobody, a full disk as a small tmpfs or a
// file-size limit, an interruption as a real SIGINT; every test checks the
// sources by SHA-256 before and after.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_harness_test.h"

namespace kavrin::clitest {
namespace {

namespace w = writer;
using nlohmann::json;

// Reads an index.jsonl with one JSON object to a line. An empty index gives no rows, the newline
// at the end adds none, and a line that is not JSON throws and so fails the test.
std::vector<json> jsonRows(const fs::path &index) {
    std::istringstream lines(readBytes(index));
    std::vector<json> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(json::parse(line));
    return rows;
}

// Finds the first row whose source path ends with the given text, or returns null. The pointer
// leads into the caller's vector, which must therefore outlive it. Callers begin the text with a
// slash so that a whole file name is matched: "/00002013.PLX" does not match a source that ends in
// "/.00002013.PLX".
const json *rowOf(const std::vector<json> &rows, const std::string &sourceEnd) {
    for (const json &row : rows) {
        const std::string source = row["source"];
        if (source.size() >= sourceEnd.size() && source.compare(source.size() - sourceEnd.size(), sourceEnd.size(), sourceEnd) == 0)
            return &row;
    }
    return nullptr;
}

// The files of a tree, without the directories.
std::vector<std::string> filesOf(const fs::path &root) {
    std::vector<std::string> names;
    for (const auto &[name, bytes] : readTree(root))
        if (name.back() != '/') names.push_back(name);
    // The names come from a map and are therefore sorted.
    return names;
}

// ---- 1. CIM files are never replaced or appended to --------------------------

class CimOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        cabinet = writeMixedCabinet(dir.path() / "cim");
        inBasket = cabinet.inBasket.string();
        w::write(cabinet.inBasket / "00006002.PLX",
                 email("Second", w::cimDate(2001, 9, 21), "Ann", "1,1", "Bob", "2,2"));
        // The snapshot covers the whole scratch directory and is taken last, after the second
        // message was added. A stray output anywhere in it would be a new entry in the map, so the
        // comparison finds added files as well as changed ones.
        before = sha256Tree(dir.path());
    }
    // Expects the command to be refused with status 3, with the output named as the caller spelled
    // it and a promise that nothing was written, and then holds the promise against the snapshot.
    // A test that adds files of its own must take the snapshot again first.
    void expectRefused(const std::vector<std::string> &args, const std::string &file) {
        const Outcome run = kavrin(args);
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_NE(run.err.find("the output " + file + " is a CIM message file"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run.err;
        EXPECT_EQ(sha256Tree(dir.path()), before);
    }
    Scratch dir;
    w::CabinetPaths cabinet;
    std::string inBasket;
    std::map<std::string, std::string> before;
};

// Neither mode may touch the other message: replacing would lose it, and appending text to it
// would spoil its format.
TEST_F(CimOutputs, AnotherMessageOfTheBasketIsNotReplaced) {
    expectRefused({"convert", inBasket + "/00006001.PLX", "-o", inBasket + "/00006002.PLX"},
                  inBasket + "/00006002.PLX");
    expectRefused({"convert", inBasket + "/00006001.PLX", "-o", inBasket + "/00006002.PLX", "--append"},
                  inBasket + "/00006002.PLX");
}

TEST_F(CimOutputs, EachIntoAnotherCabinetFolderIsRefused) {
    // The out basket's message keeps its name and meets the in basket's copy.
    w::writeBytes(cabinet.inBasket / "00007001.PLX", readBytes(cabinet.outBasket / "00007001.PLX"));
    before = sha256Tree(dir.path());
    expectRefused({"convert", cabinet.outBasket.string() + "/*.PLX", "--each", inBasket}, inBasket + "/00007001.PLX");
}

TEST_F(CimOutputs, ALinkToAMessageIsNotFollowedIntoIt) {
    fs::create_symlink(cabinet.inBasket / "00006002.PLX", dir.path() / "out.txt");
    before = sha256Tree(dir.path());
    // The refusal names the link, which is what the user typed, although it is the file behind it
    // that is a message.
    expectRefused({"convert", inBasket + "/00006001.PLX", "-o", dir / "out.txt"}, dir / "out.txt");
}

// ---- 2. A replaced output is replaced only once the new one is complete -------

class Replacing : public ::testing::Test {
protected:
    void SetUp() override {
        w::ForumMessageFile big = forumMessage("Big", w::cimDate(1995, 1, 1), "A", "1,1");
        // The text is far larger than the 8192 bytes that the failing test allows, so its write
        // breaks off in the middle of the output.
        big.text = std::string(40000, 'x') + "\r\n";
        w::write(dir.path() / "src" / "BIG.MSG", big);
        // Only the source folder is hashed, because out.txt beside it is meant to change in some
        // of these tests.
        sources = sha256Tree(dir.path() / "src");
        w::writeBytes(dir.path() / "out.txt", "the old output\r\n");
        ::chmod((dir / "out.txt").c_str(), 0640);
    }
    // Lists what lies directly in the scratch directory, hidden files included, so that a
    // temporary file left beside the output is seen. It is sorted because directory_iterator
    // promises no order.
    std::vector<std::string> entries() {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    Scratch dir;
    std::map<std::string, std::string> sources;
};

TEST_F(Replacing, AFailedWriteLeavesTheOldFileAndNoPartialNewOne) {
    // The third value is the file-size limit; the run keeps the current directory and its user.
    // Writing past 8192 bytes then fails with "File too large", much as a full disk would stop it.
    const Outcome run = kavrin({"convert", dir / "src/BIG.MSG", "-o", dir / "out.txt"}, RunAs{{}, false, 8192});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("cannot write " + dir / "out.txt" + ": File too large"), std::string::npos) << run.err;
    EXPECT_EQ(readBytes(dir / "out.txt"), "the old output\r\n");
    // Two entries and no more: the unfinished new output has been removed as well.
    EXPECT_EQ(entries(), (std::vector<std::string>{"out.txt", "src"}));
    EXPECT_EQ(sha256Tree(dir.path() / "src"), sources);
}

TEST_F(Replacing, TheNewFileKeepsTheModeAndALinkKeepsPointingAtIt) {
    // The link's target is relative and so is resolved in the link's own directory, whatever
    // directory the tool runs in.
    fs::create_symlink("out.txt", dir.path() / "link.txt");
    const Outcome run = kavrin({"convert", dir / "src/BIG.MSG", "-o", dir / "link.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.txt"));
    LibraryRun request;
    // The flag word that matches a run without options. The runs with --no-wrap further down are
    // compared using 0x0903, which differs in a single bit.
    request.flags = 0x0B03;
    request.fileSpecs = {dir / "src/BIG.MSG"};
    EXPECT_EQ(readBytes(dir / "out.txt"), libraryOutput(request, dir.path() / "expected" ));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out.txt").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits. A newly created file would
    // commonly get 0644, so 0640 shows that the mode was carried over from the replaced file.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(sha256Tree(dir.path() / "src"), sources);
}

TEST_F(Replacing, AnEmptyResultRemovesTheOldFileAsTheLibraryDoes) {
    w::writeBytes(dir.path() / "src" / "NOTES.TXT", "no CIM file");
    // The hashes are taken again because NOTES.TXT has just been added to the sources.
    sources = sha256Tree(dir.path() / "src");
    const Outcome run = kavrin({"convert", dir / "src/NOTES.TXT", "-o", dir / "out.txt"});
    EXPECT_EQ(run.status, 1);
    // With no text to write, the old output goes away rather than staying as if it came from this
    // run; status 1 tells that the file was not converted.
    EXPECT_FALSE(fs::exists(dir.path() / "out.txt"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"src"}));
    EXPECT_EQ(sha256Tree(dir.path() / "src"), sources);
}

TEST_F(Replacing, StandardOutputAndDevicesAreWrittenDirectly) {
    const Outcome toStdout = kavrin({"convert", dir / "src/BIG.MSG", "-o", "-"});
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    LibraryRun request;
    request.flags = 0x0B03;
    request.fileSpecs = {dir / "src/BIG.MSG"};
    // Standard output carries the converted text and nothing else, byte for byte what the library
    // writes to a file.
    EXPECT_EQ(toStdout.out, libraryOutput(request, dir.path() / "expected"));
    const Outcome toNull = kavrin({"convert", dir / "src/BIG.MSG", "-o", "/dev/null"});
    EXPECT_EQ(toNull.status, 0) << toNull.err;
    // An ordinary output may be replaced or removed, which a run with enough rights could also do
    // to a device node. The name must still be there.
    EXPECT_TRUE(fs::exists("/dev/null"));
    EXPECT_EQ(sha256Tree(dir.path() / "src"), sources);
}

// ---- 3. One export at a time into a directory ----------------------------------

TEST(ExportLock, ASecondExportIntoTheSameDirectoryIsRefusedWhileTheFirstRuns) {
    Scratch dir;
    // The size and the single job give the test time to catch the first export while it is still
    // working.
    const auto cabinet = writeLargeCabinet(dir.path() / "cim", 2000);
    const auto sources = sha256Tree(dir.path() / "cim");
    Running first({"export", cabinet.cabinetDirectory.string(), dir / "out", "--jobs", "1"});
    ASSERT_TRUE(waitForFiles(first, dir.path() / "out", 1)) << "the first export ended before it was caught";
    // Stopping the first export keeps it from finishing while the second one runs, which makes the
    // overlap certain. The second has to refuse at once: if it waited for the first to finish,
    // neither would go on.
    first.signal(SIGSTOP);
    const Outcome second = kavrin({"export", cabinet.cabinetDirectory.string(), dir / "out"});
    // The first export is let go before anything is checked, since wait would not return for a
    // stopped process.
    first.signal(SIGCONT);
    EXPECT_EQ(second.status, 3);
    EXPECT_EQ(second.err, "kavrin: another kavrin export is writing into " + dir / "out" + "; nothing was written\n");
    const Outcome done = first.wait();
    EXPECT_EQ(done.status, 0) << done.err;
    // 2000 messages in the big folder and 20 in the small one. The refused export must not have
    // disturbed the index of the first.
    EXPECT_EQ(jsonRows(dir.path() / "out" / "index.jsonl").size(), 2020u);
    expectIndexMatchesTree(dir.path() / "out");
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "INCOMPLETE"));
    EXPECT_EQ(sha256Tree(dir.path() / "cim"), sources);
}

// ---- 4. and 5. Every folder and every entry is accounted for --------------------

class Unreadable : public ::testing::Test {
protected:
    void SetUp() override {
        // Root passes permission checks, so the tool has to run as another user for a refusal to
        // be real, and only root can start it that way.
        if (!haveNobody()) GTEST_SKIP() << "needs root and the user nobody to test permissions";
        cabinet = writeMixedCabinet(dir.path() / "cim");
        fs::create_directories(dir.path() / "rw");
        // The user nobody needs a directory it may write to; otherwise the exports would fail on
        // their output before they met the unreadable source.
        giveToNobody(dir.path() / "rw");
        sources = sha256Tree(dir.path() / "cim");
    }
    void TearDown() override {
        if (fs::exists(cabinet.folders[0])) fs::permissions(cabinet.folders[0], fs::perms::owner_all);
    }
    Scratch dir;
    w::CabinetPaths cabinet;
    std::map<std::string, std::string> sources;
};

TEST_F(Unreadable, AFolderThatCannotBeReadIsNamedAndIndexed) {
    const std::string railway = cabinet.folders[0].string();
    fs::permissions(cabinet.folders[0], fs::perms::none);
    // The second value of RunAs runs the tool as nobody. The test itself stays root and can still
    // read and restore everything.
    const Outcome run = kavrin({"export", cabinet.cabinetDirectory.string(), dir / "rw/out"}, RunAs{{}, true});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("folder \"Railway Club\": cannot read its directory " + railway + ": Permission denied"),
              std::string::npos)
        << run.err;
    const auto rows = jsonRows(dir.path() / "rw" / "out" / "index.jsonl");
    // This row stands for the folder itself. The files in it could not be listed, so without the
    // row the index would pass over the loss in silence.
    const json *row = rowOf(rows, "/RAILWAY.FLD");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*row)["status"], "failed");
    EXPECT_EQ((*row)["reason"], "unreadable: Permission denied");

    // Asked for this one folder, list gives status 1 as well, with the system's reason in place of
    // a claim that the folder does not exist.
    const Outcome list = kavrin({"list", railway}, RunAs{{}, true});
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err, "kavrin: " + railway + ": cannot read the folder: Permission denied\n");
    fs::permissions(cabinet.folders[0], fs::perms::owner_all);
    EXPECT_EQ(sha256Tree(dir.path() / "cim"), sources);
}

TEST_F(Unreadable, AMessageThatCannotBeReadIsNamedWithTheSystemsReason) {
    const fs::path file = cabinet.folders[1] / "00002001.PLX";
    // The folder stays readable and only the file is closed, so its name is known while its
    // contents are not. The failure therefore belongs to the file's row and the other messages are
    // still exported.
    fs::permissions(file, fs::perms::none);
    const Outcome run = kavrin({"export", cabinet.cabinetDirectory.string(), dir / "rw/out"}, RunAs{{}, true});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(file.string() + ": unreadable: Permission denied"), std::string::npos) << run.err;
    const auto rows = jsonRows(dir.path() / "rw" / "out" / "index.jsonl");
    const json *row = rowOf(rows, "/00002001.PLX");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*row)["status"], "failed");
    EXPECT_EQ((*row)["reason"], "unreadable: Permission denied");

    const Outcome convert = kavrin({"convert", file.string(), "-o", dir / "rw/one.txt"}, RunAs{{}, true});
    EXPECT_EQ(convert.status, 1);
    // The library's own message comes first and would mislead by itself, as the file does exist;
    // the system's reason follows in parentheses.
    EXPECT_EQ(convert.err, "kavrin: " + file.string() + ": Error: File not found... (unreadable: Permission denied)\n");
    const Outcome list = kavrin({"list", cabinet.folders[1].string()}, RunAs{{}, true});
    EXPECT_EQ(list.status, 1);
    EXPECT_NE(list.err.find(file.string() + ": unreadable: Permission denied"), std::string::npos) << list.err;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(sha256Tree(dir.path() / "cim"), sources);
}

TEST(FolderEntries, EveryEntryThatIsNotConvertedGetsARowWithItsReason) {
    Scratch dir;
    const auto cabinet = writeMixedCabinet(dir.path() / "cim");
    const fs::path cafe = cabinet.folders[1];
    // Opening a FIFO to read blocks until something writes to it, so the export must judge this
    // entry by its type and not by trying it. A mistake here shows as a hang.
    ASSERT_EQ(::mkfifo((cafe / "00002009.PLX").c_str(), 0644), 0);
    // A directory may carry a message's name; the extension does not make it a file.
    fs::create_directories(cafe / "00002010.MSG");
    fs::create_symlink(cafe / "gone.PLX", cafe / "00002011.PLX");
    // This link points at its own name, so following it never reaches a file. The one above points
    // at a name that does not exist, and the two get different reasons.
    fs::create_symlink("00002012.PLX", cafe / "00002012.PLX");
    w::write(cafe / ".00002013.PLX", email("Hidden", w::cimDate(2000, 1, 1), "A", "1,1", "B", "2,2"));
    const auto sources = sha256Tree(dir.path() / "cim");

    const Outcome run = kavrin({"export", cabinet.cabinetDirectory.string(), dir / "out"});
    EXPECT_EQ(run.status, 1);
    const auto rows = jsonRows(dir.path() / "out" / "index.jsonl");
    struct Expected {
        const char *name, *status, *reason;
    };
    // What is left out by rule (no regular file, or hidden) is skipped; a link that should have
    // led to a message and did not is failed. The last entry is an ordinary message, which has an
    // empty reason.
    for (const Expected &e : {Expected{"00002009.PLX", "skipped", "not a regular file"},
                              Expected{"00002010.MSG", "skipped", "not a regular file"},
                              Expected{"00002011.PLX", "failed", "dangling symbolic link"},
                              Expected{"00002012.PLX", "failed", "symbolic link loop"},
                              Expected{".00002013.PLX", "skipped", "hidden file"},
                              Expected{"00002001.PLX", "converted", ""}}) {
        const json *row = rowOf(rows, std::string("/CAFE.FLD/") + e.name);
        ASSERT_NE(row, nullptr) << e.name;
        EXPECT_EQ((*row)["status"], e.status) << e.name;
        EXPECT_EQ((*row)["reason"], e.reason) << e.name;
        // Whatever has a reason in the index must also be named on standard error, with its full
        // path.
        if (e.reason[0] != '\0') {
            EXPECT_NE(run.err.find(cafe.string() + "/" + e.name + ": "), std::string::npos) << e.name << run.err;
        }
    }
    // The mixed cabinet holds nine files: four in RAILWAY.FLD, three in CAFE.FLD and one in each
    // basket. The five entries made above are added; CABINET.DAT gets no row.
    EXPECT_EQ(rows.size(), 9u + 5u);
    const json *hidden = rowOf(rows, "/.00002013.PLX");
    // A hidden file is not converted, but its hash is recorded, so the index still identifies what
    // was passed over.
    EXPECT_EQ((*hidden)["sha256"], sha256Hex(readBytes(cafe / ".00002013.PLX")));
    expectIndexMatchesTree(dir.path() / "out");
    EXPECT_EQ(sha256Tree(dir.path() / "cim"), sources);
}

// ---- 6. Files read only in part -------------------------------------------------------

// A letter of 502 bytes, two texts: what a cut leaves of it is easy to see.
w::EMailFile letter() {
    w::EMailFile mail = email("Rota", w::cimDate(2001, 9, 20, 18), "Margaret Ellison", "71234,567", "Harold Pemberton",
                              "76543,2101");
    mail.email.contents = {w::textItem("first"), w::textItem("second")};
    // The two rows of dashes and equals signs give the letter its length. The tests expect 502 in
    // messages, so changing a text here means changing them too.
    mail.texts = {"Dear Harold,\r\nthe rota for October:\r\n" + std::string(120, '-') + "\r\n",
                  "Signal box: Tuesdays.\r\n" + std::string(133, '=') + "\r\nMargaret\r\n"};
    return mail;
}

TEST(PartialFiles, AFileCutShortIsReportedAsPartlyReadEverywhere) {
    Scratch dir;
    w::Cabinet cabinet;
    w::Layout mailLayout;
    // encode also fills in the layout, which gives the offset of a named part such as "text[1]".
    // The cuts are placed by these names and stay right when a text changes its length.
    const std::string mail = w::encode(letter(), &mailLayout);
    // Stops at once if the letter no longer has the size that the expected messages quote.
    ASSERT_EQ(mail.size(), 502u);
    // Cut inside the second text: every length the file gives is known.
    const size_t mailCut = mailLayout.offset("text[1]") + 20;
    // mailCut is the number of bytes kept, and so also the first number in the expected "only ...
    // of 502 bytes could be read".
    cabinet.inBasket.push_back({"00006001.PLX", w::truncated(mail, mailCut)});
    w::Layout threadLayout;
    const std::string threadBytes = w::encode(thread("Points", w::cimDate(2001, 3, 8, 6)), &threadLayout);
    // Cut inside the third message's header: what followed it is unknown.
    const std::string cutThread = w::truncated(threadBytes, threadLayout.offset("messages[2]") + 9);
    w::Folder railway{{"RAILWAY", "FLD", "Railway Club", {}}, {}, true};
    railway.files.push_back({"00001001.MSG", w::encode(forumMessage("Whole", w::cimDate(1995, 3, 5), "Bill", "1,2"))});
    railway.files.push_back({"00001002.THD", cutThread});
    cabinet.folders.push_back(railway);
    const auto paths = w::writeCabinet(dir.path() / "cim", cabinet);
    const auto sources = sha256Tree(dir.path() / "cim");
    const std::string cutMail = (paths.inBasket / "00006001.PLX").string();
    const std::string cutThreadPath = (paths.folders[0] / "00001002.THD").string();
    // The e-mail can say how much is missing because the lengths in it are known. The thread is
    // cut where the next length was still to come, so its message gives no numbers.
    const std::string mailLine = "only " + std::to_string(mailCut) + " of 502 bytes could be read";

    // The output is the library's, byte for byte; the run says what it lacks.
    Outcome run = kavrin({"convert", cutMail, "-o", dir / "mail.txt"});
    EXPECT_EQ(run.status, 1);
    // The incomplete text is written all the same; the line on standard error and status 1 keep it
    // from passing for a whole one.
    EXPECT_EQ(run.err, "kavrin: " + cutMail + ": " + mailLine + "; the text is incomplete\n");
    LibraryRun request;
    request.flags = 0x0B03;
    request.fileSpecs = {cutMail};
    EXPECT_EQ(readBytes(dir / "mail.txt"), libraryOutput(request, dir.path() / "expected.txt"));

    run = kavrin({"convert", paths.folders[0].string() + "/*.*", "--each", dir / "each"});
    EXPECT_EQ(run.status, 1);
    // Two files are converted and one line is expected: the whole message beside the cut thread is
    // not mentioned.
    EXPECT_EQ(run.err, "kavrin: " + cutThreadPath + ": the file ends inside a record; the text is incomplete\n");
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "each" / "00001002.THD"));

    run = kavrin({"export", paths.cabinetDirectory.string(), dir / "out"});
    EXPECT_EQ(run.status, 1);
    const auto rows = jsonRows(dir.path() / "out" / "index.jsonl");
    struct Expected {
        const char *source, *status, *reason;
    };
    // The index has a status of its own for these files, between converted and failed, with the
    // same reason that convert prints.
    for (const Expected &e : {Expected{"/00006001.PLX", "partial", mailLine.c_str()},
                              Expected{"/00001002.THD", "partial", "the file ends inside a record"},
                              Expected{"/00001001.MSG", "converted", ""}}) {
        const json *row = rowOf(rows, e.source);
        ASSERT_NE(row, nullptr) << e.source;
        EXPECT_EQ((*row)["status"], e.status) << e.source;
        EXPECT_EQ((*row)["reason"], e.reason) << e.source;
        EXPECT_EQ((*row)["result"], 0) << e.source;  // the library's code stays as it is
        EXPECT_NE((*row)["output"], "") << e.source;  // what could be read is rescued
    }
    // The export adds the same ending to the reason when it prints it, so the wording agrees with
    // that of convert.
    EXPECT_NE(run.err.find(cutMail + ": " + mailLine + "; the text is incomplete\n"), std::string::npos) << run.err;
    expectIndexMatchesTree(dir.path() / "out");

    // The thread shows its first two messages, and says the rest is missing.
    run = kavrin({"thread", cutThreadPath});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Author 1  #500\n  Author 2  #501\n");
    EXPECT_EQ(run.err, "kavrin: " + cutThreadPath +
                           ": the file ends inside a record; the thread is shown as far as it could be read\n");
    // The same thread without the cut, as a check on the test: it has a third message, a reply to
    // the second, and gives status 0. What was missing above was therefore lost by the cut.
    w::writeBytes(dir.path() / "whole.thd", threadBytes);
    run = kavrin({"thread", dir / "whole.thd"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Author 1  #500\n  Author 2  #501\n    Author 3  #502\n");
    EXPECT_EQ(sha256Tree(dir.path() / "cim"), sources);
}

// No prefix of a file converts as if it were whole: each one is named as
// partly read or failed, but for a thread cut between two messages (a whole
// shorter thread, as far as the file can tell).
TEST(PartialFiles, EveryPrefixOfAnEmailAndAThreadIsNamed) {
    Scratch dir;
    const std::string mail = w::encode(letter());
    w::Layout layout;
    const std::string threadBytes = w::encode(thread("Points", w::cimDate(2001, 3, 8, 6)), &layout);
    std::set<size_t> boundaries;
    // Collects the offsets at which the three messages start; the full size is added below.
    for (size_t m = 1; m <= 3; ++m) boundaries.insert(layout.offset("messages[" + std::to_string(m - 1) + "]"));
    boundaries.insert(threadBytes.size());
    std::vector<std::string> expectedNamed;
    for (size_t size = 1; size < mail.size(); ++size) {
        // Adding 1000 keeps the number at four digits, so that names sort as text in the order of
        // their sizes: the prefix of 2 bytes is M1002.PLX and that of 10 is M1010.PLX.
        const std::string name = "M" + std::to_string(1000 + size) + ".PLX";
        w::writeBytes(dir.path() / "src" / name, mail.substr(0, size));
        expectedNamed.push_back(name);
    }
    for (size_t size = 1; size < threadBytes.size(); ++size) {
        const std::string name = "T" + std::to_string(1000 + size) + ".THD";
        w::writeBytes(dir.path() / "src" / name, threadBytes.substr(0, size));
        // A cut at the start of the second or third message leaves a whole, shorter thread and is
        // not expected to be named. A cut at the start of the first is a boundary too, but leaves
        // no message at all; the second condition puts it back among the named.
        if (!boundaries.contains(size) || size < layout.offset("messages[1]")) expectedNamed.push_back(name);
    }
    const auto sources = sha256Tree(dir.path() / "src");
    // All the prefixes go through one run, so the test also shows that a broken file does not stop
    // those after it.
    const Outcome run = kavrin({"convert", dir / "src/*.*", "--each", dir / "out"});
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> named;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
        const std::string prefix = "kavrin: " + dir / "src/";
        // Every line of standard error must be about one of the files. The name is what lies
        // between the prefix and the next colon.
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        named.push_back(line.substr(prefix.size(), line.find(':', prefix.size()) - prefix.size()));
    }
    std::sort(expectedNamed.begin(), expectedNamed.end());
    // The names are compared in the order they were printed, without sorting them, so the run has
    // to report in name order and name a file just once.
    EXPECT_EQ(named, expectedNamed);
    EXPECT_EQ(sha256Tree(dir.path() / "src"), sources);
}

// An e-mail's only text takes the rest of the file as far as the work buffer
// holds it; a longer one was cut there with result 0 and nothing said.
TEST(PartialFiles, AnEmailTextLongerThanTheWorkBufferIsRescuedOrNamed) {
    Scratch dir;
    w::EMailFile mail = email("Long", w::cimDate(1996, 4, 1), "A", "1,1", "B", "2,2");
    std::string text;
    while (text.size() < 70000) text += "Line " + std::to_string(text.size()) + " of a long letter.\r\n";
    // This last line marks the end of the text: finding it in an output shows that nothing was cut
    // off before it.
    text += "The end.\r\n";
    mail.texts = {text};
    w::write(dir.path() / "src" / "LONG.PLX", mail);
    w::write(dir.path() / "src" / "SHORT.MSG", forumMessage("Short", w::cimDate(1995, 1, 1), "A", "1,1"));
    const auto sources = sha256Tree(dir.path() / "src");

    // Alone, it is converted again with a work buffer that holds it.
    Outcome run = kavrin({"convert", dir / "src/*.*", "--each", dir / "each", "--no-wrap"});
    // The text was saved in full, so the status is 0, and the line on standard error is a note
    // rather than an error.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "kavrin: " + dir / "src/LONG.PLX" +
                           ": the text is larger than the usual work buffer; converted with one of 131072 bytes\n");
    EXPECT_NE(readBytes(dir / "each/LONG.PLX").find("The end."), std::string::npos);

    // With other files in one output it cannot be: it is named as cut.
    run = kavrin({"convert", dir / "src/*.*", "-o", dir / "all.txt", "--no-wrap"});
    // Here text is lost, so the status is 1, though the file is the same as before.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kavrin: " + dir / "src/LONG.PLX" + ": the text is larger than the work buffer and was cut short\n");
    // Checks that the warning is true: the last line really is missing from the joined output.
    EXPECT_EQ(readBytes(dir / "all.txt").find("The end."), std::string::npos);
    EXPECT_EQ(sha256Tree(dir.path() / "src"), sources);
}

// ---- 7. Texts larger than the work buffer ----------------------------------------------

TEST(LargeTexts, AnArticleTooLargeForTheWorkBufferIsConvertedWithALargerOne) {
    Scratch dir;
    w::DisplayArticleFile article;
    article.common.subject = "Long";
    std::string text, lastLine;
    // The loop stops once the text has at least 72000 bytes, which is over the usual buffer and
    // within the 131072 of the larger one. The last line is kept so that the output can be
    // searched for it.
    for (int i = 0; text.size() < 72000; ++i) {
        lastLine = "Line " + std::to_string(i) + " of a long article.";
        text += lastLine + "\r\n";
    }
    article.text = text;
    w::write(dir.path() / "src" / "LONG.ART", article);
    w::write(dir.path() / "src" / "SHORT.MSG", forumMessage("Short", w::cimDate(1995, 1, 1), "A", "1,1"));
    const auto sources = sha256Tree(dir.path() / "src");

    // With --ext the output takes the new extension in place of the old one: SHORT.MSG becomes
    // SHORT.txt.
    const Outcome run = kavrin({"convert", dir / "src/*.*", "--each", dir / "out", "--ext", "txt", "--no-wrap"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "kavrin: " + dir / "src/LONG.ART" +
                           ": the text is larger than the usual work buffer; converted with one of 131072 bytes\n");
    LibraryRun request;
    request.flags = 0x0903;
    request.fileSpecs = {dir / "src/SHORT.MSG"};
    // The short message is compared with a library run of the usual buffer, to show that the large
    // neighbour changed nothing about it.
    EXPECT_EQ(readBytes(dir / "out/SHORT.txt"), libraryOutput(request, dir.path() / "expected"));
    const std::string longOut = readBytes(dir / "out/LONG.txt");
    EXPECT_NE(longOut.find("Line 0 of a long article."), std::string::npos);
    EXPECT_NE(longOut.find(lastLine), std::string::npos);
    // The larger instance writes what the library writes with that buffer.
    {
        // The library is used in the test's own process here, because the buffer size is an option
        // of the instance and LibraryRun has no field for it.
        Library large(LibraryOptions{.bufferBytes = 131072});
        ASSERT_EQ(large.init(), KAVRIN_OK);
        Options noWrap;  // the word 0x0903
        noWrap.lineWrap = false;
        large.convert(noWrap, dir / "large.txt", {dir / "src/LONG.ART"});
        EXPECT_EQ(longOut, readBytes(dir / "large.txt"));
    }

    ASSERT_EQ(fs::create_directories(dir.path() / "cim"), true);
    w::Cabinet cabinet;
    cabinet.folders.push_back(w::Folder{{"LONG", "FLD", "Long", {}}, {}, true});
    // The same article inside a cabinet, to show that export enlarges the buffer as convert does.
    cabinet.folders[0].files.push_back({"LONG.ART", w::encode(article)});
    const auto paths = w::writeCabinet(dir.path() / "cim", cabinet);
    ASSERT_EQ(kavrin({"export", paths.cabinetDirectory.string(), dir / "exported"}).status, 0);
    const auto rows = jsonRows(dir.path() / "exported" / "index.jsonl");
    ASSERT_NE(rowOf(rows, "/LONG.ART"), nullptr);
    EXPECT_EQ((*rowOf(rows, "/LONG.ART"))["status"], "converted");
    // A converted row may carry a reason: it tells how the text was saved, not that something
    // failed. Success must be read from the status.
    EXPECT_EQ((*rowOf(rows, "/LONG.ART"))["reason"],
              "the text is larger than the usual work buffer; converted with one of 131072 bytes");
    EXPECT_EQ(sha256Tree(dir.path() / "src"), sources);
}

// ---- 8. Dates as the files store them ------------------------------------------------

TEST(StoredDates, ADateThatIsNoRealDateIsEmptyAndKeptAsStored) {
    Scratch dir;
    struct Dated {
        const char *file;
        w::CimDate date;
        const char *iso;     // nullptr: no real date
        const char *stored;
    };
    // The first three are impossible: a month 0, a 31 February and an hour 25 with 99 minutes. The
    // other three are real, two of them beyond the reach of a signed 32-bit time. The stored form
    // repeats the numbers without leading zeros, so it can show any of them.
    const Dated dated[] = {
        {"ZERO.MSG", w::cimDate(1995, 0, 1, 12), nullptr, "1995-0-1 12:0:0"},
        {"FEB.MSG", w::cimDate(1996, 2, 31, 10), nullptr, "1996-2-31 10:0:0"},
        {"HOUR.MSG", w::cimDate(1996, 3, 5, 25, 99, 99), nullptr, "1996-3-5 25:99:99"},
        {"JUNE.MSG", w::cimDate(1996, 6, 1, 8, 30), "1996-06-01T08:30:00", "1996-6-1 8:30:0"},
        {"LATE.MSG", w::cimDate(2040, 7, 4, 12), "2040-07-04T12:00:00", "2040-7-4 12:0:0"},
        {"LAST.MSG", w::cimDate(2225, 12, 31, 23, 59, 59), "2225-12-31T23:59:59", "2225-12-31 23:59:59"},
    };
    w::Cabinet cabinet;
    w::Folder folder{{"DATES", "FLD", "Dates", {}}, {}, true};
    // The file name also serves as the subject, which gives the sorted table below a known order.
    for (const Dated &d : dated) folder.files.push_back({d.file, w::encode(forumMessage(d.file, d.date, "Ann", "1,1"))});
    cabinet.folders.push_back(folder);
    const auto paths = w::writeCabinet(dir.path() / "cim", cabinet);
    const auto sources = sha256Tree(dir.path() / "cim");

    // A date that makes no sense is not a failure: the export ends with status 0.
    ASSERT_EQ(kavrin({"export", paths.cabinetDirectory.string(), dir / "out"}).status, 0);
    const auto rows = jsonRows(dir.path() / "out" / "index.jsonl");
    Outcome list = kavrin({"list", "--json", paths.folders[0].string()});
    ASSERT_EQ(list.status, 0) << list.err;
    const json listed = json::parse(list.out);
    for (const Dated &d : dated) {
        const json *row = rowOf(rows, std::string("/") + d.file);
        ASSERT_NE(row, nullptr) << d.file;
        // An impossible date must be JSON null, not an empty string or a date moved to the nearest
        // real day.
        const json want = d.iso ? json(d.iso) : json(nullptr);
        EXPECT_EQ((*row)["date"], want) << d.file;
        EXPECT_EQ((*row)["stored_date"], d.stored) << d.file;
        // The list is in date order, so the entry is looked up by its file name.
        const auto entry = std::find_if(listed.begin(), listed.end(), [&](const json &m) {
            return fs::path(m["file"].get<std::string>()).filename() == d.file;
        });
        ASSERT_NE(entry, listed.end()) << d.file;
        EXPECT_EQ((*entry)["date"], want) << d.file;
        EXPECT_EQ((*entry)["stored_date"], d.stored) << d.file;
    }
    // The CSV index says the same, with an empty date.
    const std::string csv = readBytes(dir / "out/index.csv");
    // The date field between the two commas is empty and the stored numbers follow it. A reader of
    // the CSV gets no null to tell the two cases apart, but still sees what the file held.
    EXPECT_NE(csv.find("/FEB.MSG,Dates/FEB.txt,,,forum-message,,1996-2-31 10:0:0,"), std::string::npos) << csv;

    // Newest first by the stored numbers: 2040 and 2225 are the newest.
    std::vector<std::string> order;
    for (const json &m : listed) order.push_back(fs::path(m["file"].get<std::string>()).filename());
    // Impossible dates take part in the order by their numbers: month 3 stands above month 2 of
    // 1996, and month 0 of 1995 comes last.
    EXPECT_EQ(order, (std::vector<std::string>{"LAST.MSG", "LATE.MSG", "JUNE.MSG", "HOUR.MSG", "FEB.MSG", "ZERO.MSG"}));
    // Only a real date lies between two dates.
    list = kavrin({"list", "--json", paths.folders[0].string(), "--between", "1996-01-01", "1996-12-31"});
    ASSERT_EQ(list.status, 0) << list.err;
    // FEB.MSG and HOUR.MSG also carry the year 1996, but they have no real date to compare, so
    // JUNE.MSG is the one that is left.
    ASSERT_EQ(json::parse(list.out).size(), 1u);
    EXPECT_EQ(json::parse(list.out)[0]["stored_date"], "1996-6-1 8:30:0");
    // The table shows the stored numbers of a date that is none.
    list = kavrin({"list", paths.folders[0].string(), "--sort", "subject"});
    // The words "not a date" stand in the date column itself, so an impossible value cannot be
    // taken for a real one printed badly.
    EXPECT_NE(list.out.find("HOUR.MSG  not a date: 1996-3-5 25:99:99  forum-message"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("LATE.MSG  2040-07-04 12:00:00"), std::string::npos) << list.out;
    EXPECT_EQ(sha256Tree(dir.path() / "cim"), sources);
}

// ---- 9. Paths a script can find ------------------------------------------------------

TEST(IndexPaths, BytesThatAreNotUtf8AndPercentSignsAreEscaped) {
    Scratch dir;
    const auto cabinet = writeMixedCabinet(dir.path() / "cim");
    const fs::path cafe = cabinet.folders[1];
    // The byte 0xE9 alone is not valid UTF-8, so it cannot stand in JSON as it is and is written
    // %E9.
    fs::rename(cafe / "00002001.PLX", cafe / "caf\xE9.PLX");
    // A percent sign has to be escaped too, as %25; otherwise a file really named "caf%E9.PLX"
    // could not be told from the one above.
    fs::rename(cafe / "00002002.ART", cafe / "100%.ART");
    // This name is valid UTF-8 and stays as it is.
    fs::rename(cafe / "00002003.NWS", cafe / "\xC3\xA9t\xC3\xA9.NWS");
    // The cabinet holds a damaged message and a file that is no CIM file, so the export ends with
    // status 1 whatever the names are.
    ASSERT_EQ(kavrin({"export", cabinet.cabinetDirectory.string(), dir / "out"}).status, 1);
    const auto rows = jsonRows(dir.path() / "out" / "index.jsonl");
    const std::string base = cafe.string() + "/";
    EXPECT_NE(rowOf(rows, "/caf%E9.PLX"), nullptr);
    EXPECT_NE(rowOf(rows, "/100%25.ART"), nullptr);
    EXPECT_NE(rowOf(rows, "/\xC3\xA9t\xC3\xA9.NWS"), nullptr);
    // The escapes belong to the index. On disk the output keeps the raw byte of its source, so a
    // script has to undo them before it opens the path, as the next check shows.
    EXPECT_EQ((*rowOf(rows, "/caf%E9.PLX"))["output"], "Caf\xC3\xA9 Notes/caf%E9.txt");
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "Caf\xC3\xA9 Notes" / "caf\xE9.txt"));

    const Outcome list = kavrin({"list", "--json", cafe.string()});
    ASSERT_EQ(list.status, 0);
    std::vector<std::string> files;
    for (const json &m : json::parse(list.out)) files.push_back(m["file"]);
    // Sorting makes the check independent of the messages' dates. std::string compares bytes as
    // unsigned, which puts the name that begins with 0xC3 last.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{base + "100%25.ART", base + "caf%E9.PLX", base + "\xC3\xA9t\xC3\xA9.NWS"}));
}

// ---- 10. A full disk ------------------------------------------------------------------

// A tmpfs of `kib` KiB, unmounted with the object; skipped where mounting is
// not allowed.
class SmallDisk {
public:
    // Creates the mount point and tries to mount there. A refusal is not reported but remembered,
    // so a test has to ask mounted() before it relies on the size; without the mount it would
    // write to the ordinary disk.
    SmallDisk(const fs::path &at, int kib) : at_(at) {
        fs::create_directories(at);
        const std::string options = "size=" + std::to_string(kib) + "k";
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        // MNT_DETACH takes the mount out of the tree even while something still uses it. The tests
        // declare the disk after their Scratch, so it is destroyed first and the directory is no
        // longer a mount point when Scratch removes it.
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

// With and without the web archive and the mail, whose files are written by
// the same jobs (and, for an mbox, joined by the run).
const std::vector<std::vector<std::string>> kOutputKinds = {{}, {"--html"}, {"--html", "--mail", "eml"}};
// The interruption test adds the mbox, a single file made of a whole folder's mail, which changes
// what may be left behind.
const std::vector<std::vector<std::string>> kInterruptedKinds = {
    {}, {"--html"}, {"--html", "--mail", "eml"}, {"--html", "--mail", "mbox"}};

// Names a combination in a failure message: {"--html"} becomes "text --html", and the empty list
// is "text", since the text files are written in every case.
std::string kindName(const std::vector<std::string> &kind) {
    std::string name = "text";
    for (const std::string &arg : kind) name += " " + arg;
    return name;
}

// Returns the arguments with more added at the end. They are taken by value, so the caller's list
// is not changed.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string> &more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// With one job the files before the failure are there to index; with four, a
// worker that falls behind may meet the full disk first, and everything the
// others wrote after its file in the run's order is taken back: the index may
// then be empty, but it always matches the tree.
TEST(FullDisk, AnExportStopsAtTheFirstWriteFailureAndIndexesWhatItWrote) {
    for (const char *jobs : {"1", "4"}) {
        for (const std::vector<std::string> &kind : kOutputKinds) {
            SCOPED_TRACE(kindName(kind) + ", --jobs " + jobs);
            Scratch dir;
            const auto cabinet = writeLargeCabinet(dir.path() / "cim", 300);
            const auto sources = sha256Tree(dir.path() / "cim");
            // One mebibyte for the output of 320 messages: enough to begin, too little to finish.
            // The sources lie outside the mount.
            SmallDisk disk(dir.path() / "disk", 1024);
            if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
            const Outcome run =
                kavrin(with({"export", cabinet.cabinetDirectory.string(), dir / "disk/out", "--jobs", jobs}, kind));
            EXPECT_EQ(run.status, 1) << run.err;
            size_t full = 0;
            // Counts how often the reason appears; moving one character on after a hit lets the
            // next search pass it. One report is expected even with four workers that may all meet
            // the full disk.
            for (size_t at = 0; (at = run.err.find("No space left on device", at)) != std::string::npos; ++at) ++full;
            EXPECT_EQ(full, 1u) << run.err;
            EXPECT_NE(run.err.find("the export stopped at a write failure after "), std::string::npos) << run.err;
            const fs::path out = dir.path() / "disk" / "out";
            ASSERT_TRUE(fs::exists(out / "INCOMPLETE"));
            // rfind with position 0 tests whether the text begins with these words.
            EXPECT_EQ(readBytes(out / "INCOMPLETE").rfind("kavrin: the export stopped at a write failure after ", 0), 0u);
            const auto rows = jsonRows(out / "index.jsonl");
            if (std::string(jobs) == "1") {
                EXPECT_GT(rows.size(), 0u);
            }
            EXPECT_LT(rows.size(), 322u);
            // A file whose output was not completed gets no row here, not even a failed one,
            // because --resume will take it up again.
            for (const json &row : rows) EXPECT_EQ(row["status"], "converted") << row.dump();
            expectIndexMatchesTree(out);

            // With room again, --resume finishes it as one run would have.
            ASSERT_EQ(::mount("tmpfs", (dir / "disk").c_str(), "tmpfs", MS_REMOUNT, "size=32m"), 0);
            // The output options are not repeated: the interrupted export has to supply them
            // itself, or the tree would not match one made with the same kind.
            const Outcome resumed = kavrin({"export", "--resume", cabinet.cabinetDirectory.string(), out.string()});
            EXPECT_EQ(resumed.status, 0) << resumed.err;
            ASSERT_EQ(kavrin(with({"export", cabinet.cabinetDirectory.string(), dir / "whole"}, kind)).status, 0);
            // Names and bytes must both agree, indexes included. Nothing in the tree may therefore
            // depend on where it was written or on how many runs it took.
            EXPECT_EQ(readTree(out), readTree(dir.path() / "whole"));
            EXPECT_EQ(sha256Tree(dir.path() / "cim"), sources);
        }
    }
}

TEST(FullDisk, EachStopsAtTheFirstFailureAndSaysWhy) {
    Scratch dir;
    writeManyMessages(dir.path() / "src", 200);
    const auto sources = sha256Tree(dir.path() / "src");
    // 64 KiB cannot hold the outputs of 200 messages.
    SmallDisk disk(dir.path() / "disk", 64);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const Outcome run = kavrin({"convert", dir / "src/*.MSG", "--each", dir / "disk/each", "--jobs", "1"});
    EXPECT_EQ(run.status, 1);
    // Two lines: the failure with its reason, and the notice that the run stopped. Trying the
    // remaining files would add a line for each.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    EXPECT_NE(run.err.find(": No space left on device\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the run stopped at the first write failure: "), std::string::npos) << run.err;
    // Unfinished outputs would show as names that begin with a dot; the failed one must have been
    // cleared away although the disk was full.
    for (const std::string &file : filesOf(dir.path() / "disk" / "each")) EXPECT_NE(file[0], '.') << file;
    EXPECT_EQ(sha256Tree(dir.path() / "src"), sources);
}

// ---- 11. Interruption ---------------------------------------------------------------------

TEST(Interrupt, AnExportStopsCleanlyAndResumeFinishesItByteForByte) {
    for (const std::vector<std::string> &kind : kInterruptedKinds) {
        SCOPED_TRACE(kindName(kind));
        Scratch dir;
        const auto cabinet = writeLargeCabinet(dir.path() / "cim", 1500);
        const auto sources = sha256Tree(dir.path() / "cim");
        const std::string cab = cabinet.cabinetDirectory.string();
        // The reference: the same export with the same options, run without interruption. It
        // leaves out --jobs, as the number of workers must not change the result.
        ASSERT_EQ(kavrin(with({"export", cab, dir / "whole", "--charset", "utf8", "--wrap", "70"}, kind)).status, 0);

        Running run(with({"export", cab, dir / "out", "--charset", "utf8", "--wrap", "70", "--jobs", "2"}, kind));
        // Forty entries of 1500 show that the export is well into the folder and still has most of
        // it to do.
        ASSERT_TRUE(waitForFiles(run, dir.path() / "out" / "Big", 40)) << "the export ended before it was caught";
        run.signal(SIGINT);
        const Outcome stopped = run.wait();
        // The tool tidies up and then still ends by the signal itself, not with an exit status, so
        // a calling shell can see that it was interrupted.
        EXPECT_EQ(stopped.signal, SIGINT);
        const fs::path out = dir.path() / "out";
        ASSERT_TRUE(fs::exists(out / "INCOMPLETE"));
        // The first line of INCOMPLETE with its newline. The same line must have been shown to the
        // user, so the file and the terminal agree.
        const std::string line = readBytes(out / "INCOMPLETE").substr(0, readBytes(out / "INCOMPLETE").find('\n') + 1);
        EXPECT_EQ(line.rfind("kavrin: the export was interrupted after ", 0), 0u) << line;
        EXPECT_NE(stopped.err.find(line), std::string::npos) << stopped.err;
        const auto rows = jsonRows(out / "index.jsonl");
        // Both folders together hold 1520 messages; a full index would mean that the signal came
        // too late to test anything.
        EXPECT_LT(rows.size(), 1520u);
        expectIndexMatchesTree(out);
        // Temporary files begin with a dot, and a worker may have had one open in any subfolder
        // when the signal came.
        for (const std::string &file : filesOf(out)) EXPECT_EQ(file.find("/."), std::string::npos) << "left behind: " << file;
        if (!kind.empty() && kind.back() == "mbox") {
            // The folder whose mbox was not done is left whole for --resume:
            // no mbox, none of its rows, none of its text files or pages.
            EXPECT_FALSE(fs::exists(out / "Big.mbox"));
            for (const json &row : rows) EXPECT_NE(row["folder"], "Big") << row.dump();
            EXPECT_TRUE(filesOf(out / "Big").empty());
        }

        // The resumed run names neither the charset, the wrap width nor the kind, and must still
        // continue with those of the interrupted one.
        const Outcome resumed = kavrin({"export", "--resume", cab, dir / "out"});
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_FALSE(fs::exists(out / "INCOMPLETE"));
        // Equal to the reference in every file, so a user cannot tell afterwards that the export
        // was broken off.
        EXPECT_EQ(readTree(out), readTree(dir.path() / "whole"));
        EXPECT_EQ(sha256Tree(dir.path() / "cim"), sources);
    }
}

TEST(Interrupt, AResumeIsRefusedWhereNoExportWasInterrupted) {
    Scratch dir;
    const auto cabinet = writeMixedCabinet(dir.path() / "cim");
    // An existing but empty directory: without INCOMPLETE there are no options and no rows to
    // continue from.
    fs::create_directories(dir.path() / "out");
    Outcome run = kavrin({"export", "--resume", cabinet.cabinetDirectory.string(), dir / "out"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kavrin: " + dir / "out" + " holds no interrupted export (no INCOMPLETE file); nothing was written\n");
    // An output option beside --resume could contradict the files already written, so it is an
    // error of usage. Status 2 comes before the check of the directory, which would have given 3.
    run = kavrin({"export", "--resume", cabinet.cabinetDirectory.string(), dir / "out", "--charset", "oem"});
    EXPECT_EQ(run.status, 2);
}

// ---- 12. No hangs, and the real reason -------------------------------------------------------

TEST(RealReasons, AFifoIsNeverOpenedAndNotFoundSaysWhatIsThere) {
    Scratch dir;
    ASSERT_EQ(::mkfifo((dir / "00001001.THD").c_str(), 0644), 0);
    fs::create_directories(dir.path() / "00001002.MSG");
    // Reading the FIFO would wait for a writer and reading /dev/zero would not end, so both have
    // to be turned away by their type. If one were read, this test would hang instead of failing.
    const Outcome probe = kavrin({"probe", dir / "00001001.THD", "/dev/zero"});
    EXPECT_EQ(probe.status, 1);
    EXPECT_EQ(probe.err, "kavrin: " + dir / "00001001.THD" + ": not a regular file\nkavrin: /dev/zero: not a regular file\n");
    const Outcome thread = kavrin({"thread", dir / "00001001.THD"});
    // The thread command has a single file and nothing else to show, so it gives 3 where probe,
    // with a row for each file, gives 1.
    EXPECT_EQ(thread.status, 3);
    EXPECT_EQ(thread.err, "kavrin: " + dir / "00001001.THD" + ": cannot open the file: not a regular file\n");
    const Outcome convert = kavrin({"convert", dir / "00001002.MSG", "/dev/zero", "-o", dir / "out.txt"});
    EXPECT_EQ(convert.status, 1);
    // The library says "File not found..." for everything it cannot take. The words in parentheses
    // correct that, and they tell a directory from a device.
    EXPECT_EQ(convert.err, "kavrin: " + dir / "00001002.MSG" +
                               ": Error: File not found... (a directory, not a regular file)\n"
                               "kavrin: /dev/zero: Error: File not found... (not a regular file)\n");
}

}  // namespace
}  // namespace kavrin::clitest
