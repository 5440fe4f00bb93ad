// `kavrin export`: a whole cabinet into a tree of converted files with an
// index; damaged files are recorded and the rescue goes on; runs are
// reproducible for any number of jobs; the cabinet itself is never written.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli_harness_test.h"

namespace kavrin::clitest {
namespace {

namespace w = writer;

constexpr uint16_t kDefaultFlags = 0x0B03;  // standard header, text, ANSI, wrap, tabs

// Expected bytes come from the library itself, run in this process over the one source, so a test
// can hold the program's file against them byte for byte. The result file lies in scratch, which
// must not be the export directory, or readTree would count it there.
std::string converted(const std::string &source, const fs::path &scratch, uint16_t flags = kDefaultFlags) {
    LibraryRun request;
    request.flags = flags;
    request.fileSpecs = {source};
    return libraryOutput(request, scratch / "expected.out");
}

// Each test gets its own fixture object, and with it a new scratch directory and a newly written
// cabinet, so one test can damage or link things without touching the next. Exports go beside
// "cim", never into it, except where a test wants the refusal.
class ExportMixed : public ::testing::Test {
protected:
    void SetUp() override { cabinet = writeMixedCabinet(dir.path() / "cim"); }
    // The parent of the CABINET directory. The two baskets are siblings of CABINET, so paths in
    // the index's cabinet_path column are relative to this directory and not to the one given on
    // the command line.
    std::string root() const { return (dir.path() / "cim").string(); }
    Scratch dir;
    w::CabinetPaths cabinet;
};

// The whole index is spelled out here, so a change to a column, to the row order or to the way a
// value is written shows up in this test first. The sources are the nine files of
// writeMixedCabinet.
TEST_F(ExportMixed, WritesOneFilePerMessageAndAnIndexOfEveryFile) {
    const Outcome run = kavrin({"export", cabinet.cabinetDirectory.string(), dir / "out"});
    EXPECT_EQ(run.status, 1);  // the damaged message and the stray file
    EXPECT_EQ(run.out, "");
    const std::string railway = root() + "/CABINET/RAILWAY.FLD";
    // Both failures are in the same folder and are reported in the order of their index rows.
    // Seven files still get converted, so one bad source doesn't end the run.
    EXPECT_EQ(run.err, "kavrin: " + railway + "/00001003.MSG: Error reading message header...\n" + "kavrin: " +
                           railway + "/NOTES.TXT: Error: Invalid file format...\n");

    const std::string r = root();
    // status, reason, path in the cabinet, size and SHA-256 of a source.
    auto fixity = [&](const std::string &relative, const std::string &status = "converted,") {
        const std::string bytes = readBytes(r + "/" + relative);
        // The default status "converted," brings its own comma and so leaves the reason empty: the
        // text becomes ",converted,,BASKET.IN/00006001.PLX," and so on. A failure passes both
        // values, as in "failed,not a CIM file". Size and hash are taken from the source on disk,
        // so the writer may change its encoding without breaking this test.
        return "," + status + "," + relative + "," + std::to_string(bytes.size()) + "," + sha256Hex(bytes) + "\r\n";
    };
    // Baskets come first, then the folders by name: Café Notes precedes Railway Club although the
    // cabinet was built the other way round. Only values with a comma are quoted, such as
    // "71234,567". The date column is padded and the stored_date column isn't, so
    // 2001-09-20T18:00:00 stands beside 2001-9-20 18:0:0. Failed sources keep their row, with an
    // empty output and the result number 104 or 102.
    EXPECT_EQ(readBytes(dir / "out/index.csv"),
              "folder,source,output,html,mail,type,date,stored_date,sender,sender_id,recipient,recipient_id,subject,forum,section,result,"
              "result_text,status,reason,cabinet_path,size,sha256\r\n"
              "In Basket," + r + "/BASKET.IN/00006001.PLX,In Basket/00006001.txt,,,email,2001-09-20T18:00:00,2001-9-20 18:0:0,"
              "Margaret Ellison,\"71234,567\",Harold Pemberton,\"76543,2101\",Rota,,,0,Ok..." +
                  fixity("BASKET.IN/00006001.PLX") +
              "Out Basket," + r + "/BASKET.OUT/00007001.PLX,Out Basket/00007001.txt,,,email,2001-09-23T09:00:00,2001-9-23 9:0:0,,,"
              "Ingrid S\xC3\xB8rensen,\"75012,3344\",Branch line,,,0,Ok..." + fixity("BASKET.OUT/00007001.PLX") +
              "Caf\xC3\xA9 Notes," + r + "/CABINET/CAFE.FLD/00002001.PLX,Caf\xC3\xA9 Notes/00002001.txt,,,email,"
              "2000-01-01T00:12:05,2000-1-1 0:12:5,Tom Whitaker,\"72345,1010\",Harold Pemberton,\"76543,2101\",Saturday,,,0,Ok..." +
                  fixity("CABINET/CAFE.FLD/00002001.PLX") +
              "Caf\xC3\xA9 Notes," + r + "/CABINET/CAFE.FLD/00002002.ART,Caf\xC3\xA9 Notes/00002002.txt,,,"
              "display-article,1997-06-01T00:00:00,1997-6-1 0:0:0,RAILNEWS,,,,Timetable,,,0,Ok..." + fixity("CABINET/CAFE.FLD/00002002.ART") +
              "Caf\xC3\xA9 Notes," + r + "/CABINET/CAFE.FLD/00002003.NWS,Caf\xC3\xA9 Notes/00002003.txt,,,news-story,"
              "2001-02-27T11:00:00,2001-2-27 11:0:0,TNW,,,,Record year,,,0,Ok..." + fixity("CABINET/CAFE.FLD/00002003.NWS") +
              "Railway Club," + r + "/CABINET/RAILWAY.FLD/00001001.MSG,Railway Club/00001001.txt,,,forum-message,"
              "1995-03-05T14:03:09,1995-3-5 14:3:9,Bill Armitage,\"70551,34\",All,,Ashcombe Junction,Model Railroading,"
              "Layout Design,0,Ok..." + fixity("CABINET/RAILWAY.FLD/00001001.MSG") +
              "Railway Club," + r + "/CABINET/RAILWAY.FLD/00001002.THD,Railway Club/00001002.txt,,,forum-thread,"
              "2001-03-08T06:00:00,2001-3-8 6:0:0,Author 1,\"70000,1\",All,,Points and signals,Model Railroading,Layout Design,0,"
              "Ok..." + fixity("CABINET/RAILWAY.FLD/00001002.THD") +
              "Railway Club," + r + "/CABINET/RAILWAY.FLD/00001003.MSG,,,,forum-message,,,,,,,,,,104,"
              "Error reading message header..." + fixity("CABINET/RAILWAY.FLD/00001003.MSG", "failed,a header cannot be read") +
              "Railway Club," + r + "/CABINET/RAILWAY.FLD/NOTES.TXT,,,,not-cim,,,,,,,,,,102,"
              "Error: Invalid file format..." + fixity("CABINET/RAILWAY.FLD/NOTES.TXT", "failed,not a CIM file"));

    // The JSON lines say the same, as valid UTF-8.
    std::istringstream lines(readBytes(dir / "out/index.jsonl"));
    std::vector<nlohmann::json> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(nlohmann::json::parse(line));
    // Two baskets with one file each, three files in Café Notes and four in Railway Club make 9.
    // This has to be an ASSERT, because the lines below index into rows without a check of their
    // own.
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[2]["folder"], "Caf\xC3\xA9 Notes");
    EXPECT_EQ(rows[5]["forum"], "Model Railroading");
    EXPECT_EQ(rows[5]["sender_id"], "70551,34");
    // Row 7 is the truncated message. Its result is a JSON number and its output an empty string
    // rather than a missing key, which expectIndexMatchesTree also relies on when it reads the
    // output of each row.
    EXPECT_EQ(rows[7]["result"], 104);
    EXPECT_EQ(rows[7]["output"], "");
    EXPECT_EQ(rows[8]["type"], "not-cim");
    EXPECT_EQ(rows[1]["recipient"], "Ingrid S\xC3\xB8rensen");

    const auto tree = readTree(dir.path() / "out");
    std::vector<std::string> names;
    for (const auto &[name, bytes] : tree) names.push_back(name);
    // readTree returns a sorted map, so the names are in byte order, with capitals before
    // "index.csv". Neither 00001003 nor NOTES has an entry: a failed source must not leave an
    // empty or partial file behind.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Caf\xC3\xA9 Notes/", "Caf\xC3\xA9 Notes/00002001.txt", "Caf\xC3\xA9 Notes/00002002.txt",
                         "Caf\xC3\xA9 Notes/00002003.txt", "In Basket/", "In Basket/00006001.txt", "Out Basket/",
                         "Out Basket/00007001.txt", "Railway Club/", "Railway Club/00001001.txt",
                         "Railway Club/00001002.txt", "index.csv", "index.jsonl"}));
    EXPECT_EQ(tree.at("Railway Club/00001002.txt"), converted(railway + "/00001002.THD", dir.path()));
    EXPECT_EQ(tree.at("In Basket/00006001.txt"), converted(root() + "/BASKET.IN/00006001.PLX", dir.path()));
}

// The baskets are found through the parent of the cabinet directory, and for std::filesystem the
// parent of "cim/CABINET/" is "cim/CABINET", not "cim". The trees also contain the indexes with
// their source column, so equality shows that a relative argument yields the same full source
// paths as an absolute one.
TEST_F(ExportMixed, RelativeCabinetWithTrailingSlashFindsTheBaskets) {
    ASSERT_EQ(kavrin({"export", cabinet.cabinetDirectory.string(), dir / "absolute"}).status, 1);
    const Outcome run = kavrin({"export", "cim/CABINET/", "relative"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readTree(dir.path() / "relative"), readTree(dir.path() / "absolute"));
}

TEST_F(ExportMixed, SingleWritesOneFilePerFolder) {
    const Outcome run = kavrin({"export", cabinet.cabinetDirectory.string(), dir / "out", "--single", "--charset", "utf8"});
    EXPECT_EQ(run.status, 1);
    const auto tree = readTree(dir.path() / "out");
    // Four text files, one for each basket and folder, plus index.csv and index.jsonl. No
    // subdirectories are made in this mode.
    ASSERT_EQ(tree.size(), 6u);
    LibraryRun request;
    request.flags = kDefaultFlags;
    request.encoding = Encoding::Utf8;
    const std::string railway = root() + "/CABINET/RAILWAY.FLD/";
    // One library run over all four sources in the order of the index. The damaged message and the
    // stray file stay in the list, because whatever the library writes for them belongs in the
    // combined file too.
    request.fileSpecs = {railway + "00001001.MSG", railway + "00001002.THD", railway + "00001003.MSG",
                         railway + "NOTES.TXT"};
    EXPECT_EQ(tree.at("Railway Club.txt"), libraryOutput(request, dir.path() / "expected.txt"));
    EXPECT_TRUE(tree.contains("Caf\xC3\xA9 Notes.txt"));
    const std::string index = tree.at("index.csv");
    // Rows of one folder name the same shared output file here. A failed source still has an empty
    // output column, as the next check shows, even though the folder's file exists.
    EXPECT_NE(index.find("/RAILWAY.FLD/00001001.MSG,Railway Club.txt,,,forum-message"), std::string::npos) << index;
    EXPECT_NE(index.find("/RAILWAY.FLD/NOTES.TXT,,,,not-cim"), std::string::npos) << index;
}

TEST_F(ExportMixed, NeverWritesInsideTheCabinet) {
    // The link lies outside the cabinet but leads into it, so a comparison of path texts alone
    // would miss it. The output path has to be resolved before it is compared.
    fs::create_directory_symlink(cabinet.cabinetDirectory, dir.path() / "link");
    const auto before = readTree(dir.path() / "cim");
    // The four cases are the cabinet directory itself, a new directory within a folder, a path two
    // levels below a basket that doesn't exist yet, and a way in through the link. The basket case
    // matters because baskets lie beside CABINET and must be protected as well.
    for (const std::string &out : {cabinet.cabinetDirectory.string(), cabinet.folders[1].string() + "/rescue",
                                   cabinet.inBasket.string() + "/x/y", dir / "link/rescue"}) {
        const Outcome run = kavrin({"export", cabinet.cabinetDirectory.string(), out});
        EXPECT_EQ(run.status, 3) << out;
        EXPECT_NE(run.err.find("lies inside the cabinet directory"), std::string::npos) << run.err;
        // The first line break is also the last character, so there is just one line. On empty
        // text find gives npos, which equals 0 - 1 in size_t, so the check above is what rules out
        // silence.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    // readTree lists directories too, so a refused run that had already created "rescue" or "x/y"
    // would be noticed, not just a changed file.
    EXPECT_EQ(readTree(dir.path() / "cim"), before);
}

// A directory with unrelated content is left as it was: the one entry that remains is keep.txt, so
// not even an index was started.
TEST_F(ExportMixed, AnOutputDirectoryThatHoldsFilesIsRefused) {
    w::writeBytes(dir.path() / "out" / "keep.txt", "mine");
    const Outcome run = kavrin({"export", cabinet.cabinetDirectory.string(), dir / "out"});
    EXPECT_EQ(run.status, 3);
    // The / of Scratch binds tighter than + and gives a string, so the path is put together first
    // and then joined with the text on both sides.
    EXPECT_EQ(run.err, "kavrin: " + dir / "out" + " is not empty; export into a new or empty directory\n");
    EXPECT_EQ(readTree(dir.path() / "out").size(), 1u);
}

TEST(ExportRuns, AreByteIdenticalForAnyNumberOfJobs) {
    Scratch dir;
    w::Cabinet cabinet;
    cabinet.folders.push_back(w::Folder{{"MANY", "FLD", "Many", {}}, {}, true});
    cabinet.folders.push_back(w::Folder{{"MORE", "FLD", "More", {}}, {}, true});
    const auto paths = w::writeCabinet(dir.path() / "cim", cabinet);
    writeManyMessages(paths.folders[0], 60);
    writeManyMessages(paths.folders[1], 25);
    // Replaces message 7 of the 25 just written, so it has to come after writeManyMessages. The
    // space after \x02 ends the escape; without it the letters d and a would be read as further
    // hex digits.
    w::writeBytes(paths.folders[1] / "00000007.MSG", "VIS000\x02 damaged");

    const std::vector<std::string> options{"--wrap", "72", "--charset", "utf8"};
    // The output directory and the number of jobs are the only things that differ between runs.
    // The trees can be compared although the directories differ, because output paths in the index
    // are relative to the export directory.
    auto exportInto = [&](const std::string &out, const char *jobs) {
        std::vector<std::string> args{"export", paths.cabinetDirectory.string(), out, "--jobs", jobs};
        args.insert(args.end(), options.begin(), options.end());
        return kavrin(args);
    };
    const Outcome one = exportInto(dir / "one", "1");
    const Outcome eight = exportInto(dir / "eight", "8");
    // A second run with eight jobs, since two runs with the same number may still finish their
    // files in a different order.
    const Outcome again = exportInto(dir / "again", "8");
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.err.find('\n'), one.err.size() - 1) << "the damaged file only: " << one.err;
    // Messages must come out in the same order too, not as the jobs happen to finish.
    EXPECT_EQ(eight.err, one.err);
    const auto tree = readTree(dir.path() / "one");
    // Both baskets are empty but still get a directory. The second folder gives 24 files and not
    // 25, as message 7 is damaged. The sum is 90.
    EXPECT_EQ(tree.size(), 2 + 2 + 60 + 24 + 2u);  // baskets, folders, files, index
    EXPECT_EQ(readTree(dir.path() / "eight"), tree);
    EXPECT_EQ(readTree(dir.path() / "again"), tree);
}

TEST(ExportNames, FolderNamesAreMadeSafeAndUnique) {
    Scratch dir;
    w::Cabinet cabinet;
    // Each name tests one rule: separators become "_", so "a/b:c" gives "a_b_c"; dots at the ends
    // are dropped; "*" becomes "_"; "Same" and "same" must differ by more than case; and
    // "index.csv" must leave that name to the index and so becomes "index.csv (2)".
    const char *names[] = {"a/b:c", "Same", "same", "index.csv", ".hidden.", "*"};
    const char *bases[] = {"F1", "F2", "F3", "F4", "F5", "F6"};
    for (size_t i = 0; i < std::size(names); ++i) {
        w::Folder folder{{bases[i], "FLD", names[i], {}}, {}, true};
        // Each folder holds a file of the same name, so two folders sharing one output directory
        // would collide.
        folder.files.push_back({"A.MSG", w::encode(forumMessage(names[i], w::cimDate(1995, 1, 1), "A", "1,1"))});
        cabinet.folders.push_back(folder);
    }
    const auto paths = w::writeCabinet(dir.path() / "cim", cabinet);
    ASSERT_EQ(kavrin({"export", paths.cabinetDirectory.string(), dir / "out", "--format", "database"}).status, 0);
    std::vector<std::string> entries;
    // Keeps the top level: a name without a slash is a file there, and a directory ends in one.
    // Files inside folders have a slash but don't end in it, so they drop out.
    for (const auto &[name, bytes] : readTree(dir.path() / "out"))
        if (name.find('/') == std::string::npos || name.back() == '/') entries.push_back(name);
    // The first of two names that differ in case only keeps it (the folder
    // list's exchange sort puts "same" before "Same").
    EXPECT_EQ(entries, (std::vector<std::string>{"In Basket/", "Out Basket/", "Same (2)/", "_/", "a_b_c/", "hidden/",
                                                 "index.csv", "index.csv (2)/", "index.jsonl", "same/"}));
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "Same (2)" / "A.csv"));
}

TEST(ExportNames, AFolderWithoutDirectoryIsReportedAndIndexed) {
    Scratch dir;
    w::Cabinet cabinet;
    // The last value is false here and true in the other tests: the folder is listed in the
    // cabinet index, but its directory isn't created on disk.
    cabinet.folders.push_back(w::Folder{{"GONE", "FLD", "Gone", {}}, {}, false});
    const auto paths = w::writeCabinet(dir.path() / "cim", cabinet);
    const Outcome run = kavrin({"export", paths.cabinetDirectory.string(), dir / "out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kavrin: folder \"Gone\": cannot read its directory " + paths.cabinetDirectory.string() +
                           "/GONE.FLD: No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "Gone"));
    // The whole file is parsed as one value, and parse throws if anything but white space follows
    // it. This also proves that there is a single row: the missing folder gets one for itself and
    // the empty baskets add none.
    const nlohmann::json row = nlohmann::json::parse(readBytes(dir / "out/index.jsonl"));
    EXPECT_EQ(row["folder"], "Gone");
    EXPECT_EQ(row["status"], "failed");
    EXPECT_EQ(row["reason"], "unreadable: No such file or directory");
    EXPECT_EQ(row["cabinet_path"], "CABINET/GONE.FLD");
}

class ExportRefused : public ::testing::Test {
protected:
    // A refusal has its own status, 3, where 1 means that the export ran but some sources failed.
    // The message must be the whole of stderr, and the output directory must not exist afterwards,
    // so the cabinet has to be checked before anything is created.
    void expectRefused(const std::string &cabinetDir, const std::string &message) {
        const Outcome run = kavrin({"export", cabinetDir, dir / "out"});
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kavrin: " + message + "\n");
        EXPECT_FALSE(fs::exists(dir.path() / "out"));
    }
    Scratch dir;
};

TEST_F(ExportRefused, MissingCabinetDirectory) {
    expectRefused(dir / "nowhere", dir / "nowhere" + ": no such cabinet directory");
}

// The directory exists but has no index, which needs a different message from a wrong path: here
// the user can go on with --scan.
TEST_F(ExportRefused, DirectoryWithoutCabinetIndex) {
    fs::create_directories(dir.path() / "empty");
    expectRefused(dir / "empty", dir / "empty" + ": no CABINET.DAT here; give the directory that holds the cabinet index"
                                 " (--scan exports the folder directories found there)");
}

TEST_F(ExportRefused, DamagedCabinetIndex) {
    w::Cabinet cabinet;
    cabinet.header = "CIM KEYFIL";  // short and wrong
    const auto paths = w::writeCabinet(dir.path() / "cim", cabinet);
    expectRefused(paths.cabinetDirectory.string(),
                  paths.cabinetDirectory.string() + ": CABINET.DAT is damaged: it does not begin with a CIM cabinet header"
                                                    " (--scan exports the folder directories found there)");
}

}  // namespace
}  // namespace kavrin::clitest

namespace kavrin::clitest {
namespace {

// With the index unreadable, directories are recognised by their names. The run then goes on as
// usual, and the damaged index itself must stay as it is, which the hashes taken before and after
// confirm.
TEST(ExportScan, ADamagedCabinetIndexIsScannedForFolderDirectories) {
    Scratch dir;
    const auto cabinet = writeMixedCabinet(dir.path() / "cim");
    w::writeBytes(cabinet.index, "not a cabinet index at all");
    const auto before = sha256Tree(dir.path() / "cim");
    const Outcome run = kavrin({"export", cabinet.cabinetDirectory.string(), dir / "out", "--scan"});
    EXPECT_EQ(run.status, 1);  // the damaged message and the stray file, as before
    // rfind with position 0 can match only at the start, so this is a test for a prefix. The
    // reports on the two failed sources follow it and aren't compared here.
    EXPECT_EQ(run.err.rfind("kavrin: " + cabinet.cabinetDirectory.string() +
                                ": CABINET.DAT is damaged: it does not begin with a CIM cabinet header; exporting the "
                                "4 folder and basket directories found by their names instead\n",
                            0),
              0u)
        << run.err;
    std::vector<std::string> dirs;
    for (const auto &[name, bytes] : readTree(dir.path() / "out"))
        if (name.back() == '/') dirs.push_back(name);
    // Folder titles are stored in the index, so a scan has only the directory names to go by:
    // "CAFE.FLD" instead of "Café Notes".
    EXPECT_EQ(dirs, (std::vector<std::string>{"BASKET.IN/", "BASKET.OUT/", "CAFE.FLD/", "RAILWAY.FLD/"}));
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "CAFE.FLD" / "00002001.txt"));
    EXPECT_EQ(sha256Tree(dir.path() / "cim"), before);
}

TEST(ExportScan, ADryRunPlansEverythingAndWritesNothing) {
    Scratch dir;
    const auto cabinet = writeMixedCabinet(dir.path() / "cim");
    const Outcome run = kavrin({"export", cabinet.cabinetDirectory.string(), dir / "out", "--dry-run"});
    // The status is 0 although the same cabinet gives 1 in a real export, so the two bad sources
    // don't count as failures in a plan. They are still among the 9 rows announced below.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
    EXPECT_NE(run.out.find("would create the directory " + dir / "out/Railway Club\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("would write " + dir / "out/Railway Club/00001001.txt from 1 file\n"), std::string::npos);
    EXPECT_NE(run.out.find("would write " + dir / "out/index.csv and index.jsonl with 9 rows\n"), std::string::npos);
}

// Python's csv module reads the index as the JSON lines say it.
TEST(ExportScan, TheCsvIndexReadsBackWithPythonsCsvModule) {
    Scratch dir;
    const auto cabinet = writeMixedCabinet(dir.path() / "cim");
    ASSERT_EQ(kavrin({"export", cabinet.cabinetDirectory.string(), dir / "out"}).status, 1);
    // The script opens the CSV with newline='' so that the csv module sees the line ends itself.
    // Values are compared as text: a list such as mail is joined with line breaks, null becomes
    // empty and a number goes through str. A failed assert ends Python with a non-zero status, and
    // success prints the number of rows.
    const std::string script =
        "import csv, json, sys\n"
        "rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
        "lines = [json.loads(l) for l in open(sys.argv[2], encoding='utf-8')]\n"
        "assert len(rows) == len(lines), (len(rows), len(lines))\n"
        "for r, l in zip(rows, lines):\n"
        "    for k, v in l.items():\n"
        "        want = '\\n'.join(v) if isinstance(v, list) else '' if v is None else str(v)\n"
        "        assert r[k] == want, (k, r[k], v)\n"
        "print(len(rows))\n";
    w::writeBytes(dir.path() / "check.py", script);
    const std::string command = "python3 " + dir / "check.py" + " " + dir / "out/index.csv" + " " + dir / "out/index.jsonl";
    std::FILE *pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[64] = {};
    // Reads at most 63 bytes, enough for the short count. The output is read before pclose, which
    // waits for the script to end and returns its status.
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(std::string(buffer, n), "9\n");
}

}  // namespace
}  // namespace kavrin::clitest
