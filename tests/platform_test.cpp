// Tests of the platform layer: path rules, wildcard matching, directory
// search, CR LF text files, calendar helpers and Windows-1252 decoding.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/cp1252.h"
#include "platform/cp437.h"
#include "platform/dir_search.h"
#include "platform/dos_date.h"
#include "platform/path.h"
#include "platform/places.h"
#include "platform/text_file.h"
#include "filesystem_user.h"

#include "child_process.h"

namespace kp = kavrin::platform;
namespace fs = std::filesystem;
namespace kt = kavrin::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A fresh directory per test, removed with everything in it afterwards.
class TempDir : public ::testing::Test {
protected:
    // mkdtemp() fills in the X's inside the string's own buffer, so templ must be a writable
    // string of its own. The directory it makes has mode 0700. Tests that act as another user
    // therefore first open it with chmod 0755.
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "kavrin-platform-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        // The error_code overload reports trouble through ec and not by throwing, so a failed
        // cleanup does not turn into a failed test. Symbolic links are removed as links, and their
        // targets are left alone.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // The stream is a temporary that dies at the end of the statement, so the bytes are flushed
    // and the file closed before the method returns. Binary mode keeps CR and LF as given, and an
    // existing file is emptied first.
    void writeBytes(const std::string &name, const std::string &bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // Reads the raw bytes with no line end translation, so tests can see the CR bytes on disk. A
    // file that cannot be opened reads as an empty string.
    std::string readBytes(const std::string &name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Directory iteration has no fixed order, hence the sort. Hidden names are included, so
    // comparing this list with the expected one also shows a temporary file left behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Holds no trailing slash; path() adds the separator. Tests that want an empty name part
    // append the slash themselves.
    std::string dir_;
};

// Runs a block with the current directory changed, restoring it after.
class ScopedChdir {
public:
    // The old directory is stored by the member initializer, before the body changes it. The
    // current directory belongs to the whole process. As a local of the test body, the object puts
    // it back before TearDown() removes the temporary directory.
    explicit ScopedChdir(const std::string &to) : old_(fs::current_path()) { fs::current_path(to); }
    ~ScopedChdir() { fs::current_path(old_); }

private:
    fs::path old_;
};

// ---------------------------------------------------------------- paths

struct SplitCase {
    // In these rows dir followed by name gives path back, so splitting loses no character.
    const char *path;
    const char *dir;
    const char *name;
};

TEST(PathSplit, DirectoryPartKeepsLastSlashAndNamePartFollowsIt) {
    // Only '/' separates. The last two rows show that a backslash and a drive colon are plain name
    // characters: "a\b.plx" and "c:x.plx" have an empty directory part. A path ending in a slash
    // has an empty name part.
    const SplitCase cases[] = {
        {"", "", ""},
        {"x.plx", "", "x.plx"},
        {"/", "/", ""},
        {"/x.plx", "/", "x.plx"},
        {"cim/mail/a*.plx", "cim/mail/", "a*.plx"},
        {"/cim/mail/", "/cim/mail/", ""},
        {"a\\b.plx", "", "a\\b.plx"},
        {"c:x.plx", "", "c:x.plx"},
    };
    for (const SplitCase &c : cases) {
        EXPECT_EQ(kp::directoryPart(c.path), c.dir) << c.path;
        EXPECT_EQ(kp::namePart(c.path), c.name) << c.path;
    }
}

TEST(PathJoin, AddsOneSlashOnlyWhereNeeded) {
    EXPECT_EQ(kp::joinPath("/cim", "CABINET.DAT"), "/cim/CABINET.DAT");
    EXPECT_EQ(kp::joinPath("/cim/", "CABINET.DAT"), "/cim/CABINET.DAT");
    EXPECT_EQ(kp::joinPath("/", "tmp"), "/tmp");
    // An empty directory stands for the current one, never for the root.
    EXPECT_EQ(kp::joinPath("", "x.plx"), "x.plx");
}

struct MatchCase {
    const char *pattern;
    const char *name;
    bool matches;
};

// The ".*" rows can be read as follows. "a*.*" against "ab": the name has no dot, so the pattern
// counts as "a*" and matches. "a?.*" against "a" becomes "a?", which needs two characters, and
// fails. "*b.*" against "a.b" keeps its dot, because the name has one, and finds no "b." there.
TEST(WildcardMatch, StarQuestionMarkCaseFoldingAndDotStarRule) {
    // '@' (0x40) and '`' (0x60) differ by the same 0x20 bit as 'A' and 'a', so a folding that
    // merely masks that bit would wrongly make "@.txt" match. The bytes 0xC9 and 0xE9 are likewise
    // 0x20 apart and must stay different.
    const MatchCase cases[] = {
        // '*' any run, also empty
        {"*", "abc", true},
        {"a*", "a", true},
        {"a*c", "abbbc", true},
        {"a*c", "abcd", false},
        {"*c", "c", true},
        {"**", "x", true},
        {"*.plx", "mail.plx", true},
        {"*.plx", "mail.plxx", false},
        {"*.plx", ".plx", true},
        // '?' exactly one character, never none
        {"?", "a", true},
        {"?", "", false},
        {"?", "ab", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"???.msg", "abc.msg", true},
        {"???.msg", "ab.msg", false},
        {"a?", "a.", true},
        // ASCII case folding both ways; other bytes compared as they are
        {"*.PLX", "mail.plx", true},
        {"MAIL.plx", "mAiL.PlX", true},
        {"\xC9t\xC9.txt", "\xE9t\xE9.txt", false},
        {"[a].txt", "[A].TXT", true},
        {"@.txt", "`.txt", false},
        // ".*" also matches a name without a dot
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"abc.*", "abc", true},
        {"abc.*", "ABC", true},
        {"abc.*", "abc.d", true},
        {"abc.*", "abc.", true},
        {"abc.*", "abcd", false},
        {"abc.*", "ab", false},
        {"a*.*", "ab", true},
        {"a?.*", "a", false},
        {"*x.*", "y", false},
        {"*b.*", "a.b", false},  // the rule is for names without any dot
        // a pattern without ".*" needs its dot
        {"*.", "abc", false},
        {"abc", "abc.d", false},
        {"", "", true},
        {"", "a", false},
        // exact text with no wildcards
        {"thread.thd", "thread.thd", true},
        {"thread.thd", "thread.th", false},
    };
    for (const MatchCase &c : cases)
        EXPECT_EQ(kp::wildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

TEST(WildcardMatch, ManyStarsOnALongNameFinishWithoutExponentialBacktracking) {
    // The name holds no 'b', so "*a" thirty times followed by "*b" has to fail. A matcher that
    // retried every split of 20000 letters among 30 stars would not finish. One that returns to
    // just the latest star does, since earlier stars need no second try.
    const std::string name(20000, 'a');
    std::string pattern;
    for (int i = 0; i < 30; ++i) pattern += "*a";
    EXPECT_FALSE(kp::wildcardMatch(pattern + "*b", name));
    EXPECT_TRUE(kp::wildcardMatch(pattern + "*b", name + "b"));
    EXPECT_TRUE(kp::wildcardMatch(pattern + "*", name));
    // The name has a dot here, so ".*" is matched literally, and the 100 question marks must be
    // consumed before the star starts searching for "b.". There is no 'b' in the name, so the
    // search runs to the end and fails.
    EXPECT_FALSE(kp::wildcardMatch(std::string(100, '?') + "*b.*", std::string(5000, 'x') + ".y"));
}

// Square brackets are literal text to the matcher too, as the "[a].txt" row above shows, so a name
// with brackets must not be taken for a pattern.
TEST(WildcardMatch, HasWildcardsSeesStarAndQuestionMarkOnly) {
    EXPECT_TRUE(kp::hasWildcards("*.plx"));
    EXPECT_TRUE(kp::hasWildcards("a?c"));
    EXPECT_FALSE(kp::hasWildcards("[a-z].plx"));
    EXPECT_FALSE(kp::hasWildcards(""));
}

TEST(DirectoryOrder, SortsByFoldedNameThenRawBytes) {
    std::vector<std::string> names = {"b.msg", "abc", "ABC", "AbC", "_x", "ab", "ab.c", "Zeta", "\xE9t\xE9", "a", "AB"};
    // The lambda turns the three-way result into the "less than" that std::sort needs. Because raw
    // bytes break ties between folded equals, distinct names never compare equal, and it does not
    // matter that std::sort is not stable.
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return kp::compareDirectoryOrder(a, b) < 0; });
    // '_' (0x5F) sorts before the folded letters although it follows 'A'..'Z';
    // a high byte sorts after ASCII (unsigned).
    EXPECT_THAT(names, ElementsAre("_x", "a", "AB", "ab", "ab.c", "ABC", "AbC", "abc", "b.msg", "Zeta", "\xE9t\xE9"));
}

// Callers may test the sign alone. "ABC" comes before "abc" because the folded texts are equal and
// 'A' (0x41) is below 'a' (0x61). "Z" comes before the byte 0x80, which a comparison of signed
// chars would reverse.
TEST(DirectoryOrder, ComparisonIsASignAndZeroOnlyForEqualBytes) {
    EXPECT_EQ(kp::compareDirectoryOrder("abc", "abc"), 0);
    EXPECT_LT(kp::compareDirectoryOrder("ABC", "abc"), 0);
    EXPECT_GT(kp::compareDirectoryOrder("abc", "ABC"), 0);
    EXPECT_LT(kp::compareDirectoryOrder("Z", "\x80"), 0);
    // A folded prefix sorts first, whatever its raw bytes say.
    EXPECT_LT(kp::compareDirectoryOrder("ab", "ABc"), 0);
    // Folding decides first: "ab" is a prefix of "abc" and so is smaller, although its raw 'a'
    // (0x61) is above 'A' (0x41). Both argument orders are checked, so that the sign flips
    // properly.
    EXPECT_GT(kp::compareDirectoryOrder("ABc", "ab"), 0);
    EXPECT_TRUE(kp::equalsFolded("CABINET.DAT", "cabinet.dat"));
    EXPECT_FALSE(kp::equalsFolded("CABINET.DAT", "cabinet.da"));
    EXPECT_FALSE(kp::equalsFolded("\xC9", "\xE9"));
}

struct AbsoluteCase {
    const char *input;
    const char *expected;
};

TEST(AbsoluteDirectory, RemovesDotsAndSlashesLexically) {
    // The work is done on the text, so none of these directories has to exist. In "/a/b/../../.."
    // the first two steps up remove b and a, and the third stays at the root. ".hidden" and "..x"
    // are ordinary names, since only a whole component of "." or ".." is special.
    const AbsoluteCase cases[] = {
        {"/", "/"},
        {"//", "/"},
        {"/..", "/"},
        {"/a/b/", "/a/b"},
        {"//a//b//", "/a/b"},
        {"/a/./b/../c", "/a/c"},
        {"/a/b/../../..", "/"},
        {"/a/.hidden/..x", "/a/.hidden/..x"},
    };
    for (const AbsoluteCase &c : cases) EXPECT_EQ(kp::absoluteDirectory(c.input), c.expected) << c.input;
}

TEST_F(TempDir, AbsoluteDirectoryTakesRelativePathsFromTheCurrentDirectory) {
    // The current directory is reported with symbolic links resolved. If the temporary directory
    // is reached through a link, dir_ itself would differ from the results below, so the expected
    // base must be canonical.
    const std::string base = fs::canonical(dir_).string();
    ScopedChdir in(base);
    EXPECT_EQ(kp::absoluteDirectory(""), base);
    EXPECT_EQ(kp::absoluteDirectory("."), base);
    // Neither "sub" nor "other" is created, so the result depends on the text alone and not on
    // what is on disk.
    EXPECT_EQ(kp::absoluteDirectory("sub/"), base + "/sub");
    EXPECT_EQ(kp::absoluteDirectory("sub/../other/./x"), base + "/other/x");
    EXPECT_EQ(kp::absoluteDirectory(".."), fs::path(base).parent_path().string());
}

TEST_F(TempDir, FileIdFollowsSymlinksAndIsAbsentForMissingFiles) {
    writeBytes("one", "1");
    writeBytes("two", "2");
    // A relative link target is resolved from the directory that holds the link, so "one" is
    // enough whatever the current directory is.
    fs::create_symlink("one", path("link"));
    const auto one = kp::fileId(path("one"));
    ASSERT_TRUE(one.has_value());
    // Equal ids mean the same file under two names. The two separate files must give different
    // ids, and a missing file gives no id at all.
    EXPECT_EQ(kp::fileId(path("link")), one);
    EXPECT_NE(kp::fileId(path("two")), one);
    EXPECT_EQ(kp::fileId(path("missing")), std::nullopt);
}

TEST_F(TempDir, FindEntryFoldedPrefersExactNameThenFirstCaseVariant) {
    // The directory holds names that differ by case alone, so this test needs a case-sensitive
    // file system.
    writeBytes("CABINET.DAT", "");
    fs::create_directory(path("basket.in"));
    fs::create_directory(path("BASKET.OUT"));
    writeBytes("basket.out", "");  // an exact match of any kind wins
    writeBytes("fold.ext", "");
    writeBytes("FOLD.EXT", "");

    EXPECT_EQ(kp::findEntryFolded(dir_, "CABINET.DAT"), "CABINET.DAT");
    EXPECT_EQ(kp::findEntryFolded(dir_, "cabinet.dat"), "CABINET.DAT");
    EXPECT_EQ(kp::findEntryFolded(dir_, "BASKET.IN"), "basket.in");
    EXPECT_EQ(kp::findEntryFolded(dir_, "BASKET.OUT"), "BASKET.OUT");
    EXPECT_EQ(kp::findEntryFolded(dir_, "basket.out"), "basket.out");
    // Neither spelling on disk is exact, so the first in directory order wins. The folded names
    // are equal, and 'F' (0x46) is below 'f' (0x66), which puts "FOLD.EXT" ahead of "fold.ext".
    EXPECT_EQ(kp::findEntryFolded(dir_, "Fold.Ext"), "FOLD.EXT");
    EXPECT_EQ(kp::findEntryFolded(dir_, "missing.dat"), std::nullopt);
    EXPECT_EQ(kp::findEntryFolded(dir_ + "/nowhere", "CABINET.DAT"), std::nullopt);
    EXPECT_EQ(kp::findEntryFolded(dir_, ""), std::nullopt);

    // Resolving returns the spelling found on disk. When nothing matches, it falls back to the
    // requested spelling joined to the directory, so the result still names a path for a file that
    // does not exist yet. A slash already present is not doubled.
    EXPECT_EQ(kp::resolveFolded(dir_, "cabinet.dat"), dir_ + "/CABINET.DAT");
    EXPECT_EQ(kp::resolveFolded(dir_ + "/", "missing.dat"), dir_ + "/missing.dat");
}

TEST_F(TempDir, FindEntryFoldedWithEmptyDirectoryLooksInTheCurrentDirectory) {
    writeBytes("CABINET.DAT", "");
    ScopedChdir in(dir_);
    EXPECT_EQ(kp::findEntryFolded("", "cabinet.dat"), "CABINET.DAT");
    // The result has no leading slash or "./", which agrees with joinPath() for an empty
    // directory.
    EXPECT_EQ(kp::resolveFolded("", "cabinet.dat"), "CABINET.DAT");
}

// ---------------------------------------------------------------- directory search

class DirSearch : public TempDir {
protected:
    // The base SetUp() must run first, because it sets dir_, on which path() and writeBytes()
    // rely. The entries then mix regular files with other kinds whose names would match "*.plx".
    void SetUp() override {
        TempDir::SetUp();
        for (const char *name : {"Zeta.thd", "alpha.PLX", "ALPHA.plx", "beta.msg", "README", ".hidden.plx", ".dot"})
            writeBytes(name, "x");
        fs::create_directory(path("sub.plx"));
        // The link to a file counts as a file, while the link to a directory and the dangling link
        // do not. The search must therefore judge the target and not the link itself.
        fs::create_symlink("beta.msg", path("link.plx"));
        fs::create_symlink("sub.plx", path("dirlink.plx"));
        fs::create_symlink("gone", path("dangling.plx"));
        // A FIFO matches "*.plx" by name but is not a regular file. Opening one for reading would
        // block until a writer came, so the kind has to be learned without a plain open.
        ASSERT_EQ(::mkfifo(path("pipe.plx").c_str(), 0600), 0);
        // These two names are equal when folded. A search for "data.msg" meets the directory as
        // the exact match and has to go on to the file "DATA.MSG".
        fs::create_directory(path("data.msg"));
        writeBytes("DATA.MSG", "x");
    }
};

struct SearchCase {
    const char *spec;
    std::vector<std::string> expected;
};

TEST_F(DirSearch, YieldsRegularNonHiddenFilesInDirectoryOrder) {
    // The expected lists follow the folded order, so "DATA.MSG" stands between "beta.msg" and
    // "link.plx". "readme.*" finds "README" by case folding together with the rule for names
    // without a dot. "Alpha.Plx" is spelled like neither entry and gets "ALPHA.plx", because 'L'
    // sorts before 'l'.
    const SearchCase cases[] = {
        {"*.*", {"ALPHA.plx", "alpha.PLX", "beta.msg", "DATA.MSG", "link.plx", "README", "Zeta.thd"}},
        {"*", {"ALPHA.plx", "alpha.PLX", "beta.msg", "DATA.MSG", "link.plx", "README", "Zeta.thd"}},
        {"*.plx", {"ALPHA.plx", "alpha.PLX", "link.plx"}},
        {"readme.*", {"README"}},
        {"?eta.*", {"beta.msg", "Zeta.thd"}},
        {"*.nws", {}},
        {".*", {}},
        // names without wildcards: exact, else the first case variant
        {"alpha.PLX", {"alpha.PLX"}},
        {"Alpha.Plx", {"ALPHA.plx"}},
        {"readme", {"README"}},
        {"link.plx", {"link.plx"}},
        {"data.msg", {"DATA.MSG"}},  // the exact entry is a directory
        {"sub.plx", {}},
        {"dirlink.plx", {}},
        {"dangling.plx", {}},
        {"pipe.plx", {}},
        {".hidden.plx", {}},
        {"missing.plx", {}},
    };
    for (const SearchCase &c : cases) EXPECT_EQ(kp::findFiles(path(c.spec)), c.expected) << c.spec;
}

// The walk yields what the listing holds, batch by batch; a batch size that
// divides the count leaves one last pass that finds nothing.
std::vector<std::string> walkAll(const std::string &spec, size_t batchSize) {
    std::vector<std::string> names;
    // next() returns a pointer to a name, or null at the end. The loop copies the name at once, so
    // this helper does not depend on how long the pointer stays good.
    kp::FileWalk walk(spec, batchSize);
    while (const std::string *name = walk.next()) names.push_back(*name);
    // Asking again after the end must give null once more, and must not start the walk over.
    EXPECT_EQ(walk.next(), nullptr);
    return names;
}

TEST_F(DirSearch, WalkAndCountAgreeWithTheListing) {
    // The empty spec becomes dir_ plus a slash, which is an empty name in a real directory and not
    // a search of the current one. The specs cover patterns, exact names, a directory, missing
    // entries and a missing directory.
    for (const char *spec : {"*.*", "*.plx", "?eta.*", "*.nws", "Alpha.Plx", "data.msg", "sub.plx", "missing.plx",
                             "nowhere/*.*", ""}) {
        const auto listed = kp::findFiles(path(spec));
        // For the seven files of "*.*", batches of 1 and 7 divide the count, while 2 and 3 leave a
        // short last batch of one. For the three files of "*.plx", a batch of 3 divides it.
        for (size_t batch : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, kp::FileWalk::kBatchSize})
            EXPECT_EQ(walkAll(path(spec), batch), listed) << spec << " in batches of " << batch;
        EXPECT_EQ(kp::countFiles(path(spec)), listed.size()) << spec;
    }
}

TEST_F(DirSearch, EmptyDirectoryPartSearchesTheCurrentDirectory) {
    ScopedChdir in(dir_);
    EXPECT_THAT(kp::findFiles("*.plx"), ElementsAre("ALPHA.plx", "alpha.PLX", "link.plx"));
    EXPECT_THAT(kp::findFiles("zeta.THD"), ElementsAre("Zeta.thd"));
    // An empty directory stands for the current one here as well, as it does in joinPath().
    EXPECT_EQ(kp::listFiles(""), kp::findFiles("*.*"));
}

TEST_F(DirSearch, ListFilesIsEveryFileWithOrWithoutTrailingSlash) {
    const auto all = kp::findFiles(path("*.*"));
    // The seven are the five visible files created by name, DATA.MSG and the link to beta.msg. Two
    // hidden files, two directories, the FIFO, the dangling link and the link to a directory are
    // left out.
    EXPECT_EQ(all.size(), 7u);
    EXPECT_EQ(kp::listFiles(dir_), all);
    EXPECT_EQ(kp::listFiles(dir_ + "/"), all);
}

TEST_F(DirSearch, MissingDirectoryOrEmptyNameYieldsNothing) {
    EXPECT_THAT(kp::findFiles(path("nowhere/*.*")), IsEmpty());
    // The directory part names a regular file. That gives an empty result, just as a missing
    // directory does.
    EXPECT_THAT(kp::findFiles(path("beta.msg/*.*")), IsEmpty());
    // A spec that ends in a slash has an empty name part and finds nothing, whereas listFiles()
    // takes the same text as the directory and lists it all.
    EXPECT_THAT(kp::findFiles(dir_ + "/"), IsEmpty());
    EXPECT_THAT(kp::listFiles(path("nowhere")), IsEmpty());
}

TEST_F(TempDir, LargeFolderIsListedCompleteAndInOrder) {
    std::vector<std::string> names;
    // The seed is fixed and the generator's output is set by the standard, so each run creates the
    // same names. The number i differs for each name, so no two names are equal even when folded.
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        std::string name = "m" + std::to_string(i) + ".msg";
        for (char &c : name)
            if (rng() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names.push_back(name);
        writeBytes(name, "");
    }
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return kp::compareDirectoryOrder(a, b) < 0; });
    EXPECT_EQ(kp::listFiles(dir_), names);
    // With 3000 names, a batch of 7 ends with a batch of 4 (428 * 7 = 2996), 2999 leaves a single
    // name, 1000 and 3000 divide exactly, and 8192 holds the whole listing at once. A name lost or
    // repeated at a batch edge would show in the comparison.
    for (size_t batch : {size_t{7}, size_t{1000}, size_t{2999}, size_t{3000}, size_t{8192}})
        EXPECT_EQ(walkAll(path("*.*"), batch), names) << "batches of " << batch;
    EXPECT_EQ(kp::countFiles(path("*.*")), names.size());
}

// ---------------------------------------------------------------- subdirectories and stamps

class Subdirectories : public TempDir {
protected:
    void SetUp() override {
        TempDir::SetUp();
        // "mail" and "Mail" are separate directories, which again needs a case-sensitive file
        // system. The hidden one must not be listed.
        for (const char *name : {"mail", "Mail", "b", "A", "\xe9t\xe9", ".hidden", "zoo"}) fs::create_directory(path(name));
        // This makes zoo a directory whose one child is hidden, so it must count as having no
        // subdirectory, while b gets a visible one.
        fs::create_directory(path("zoo/.only-hidden"));
        fs::create_directory(path("b/inner"));
        writeBytes("file", "x");
        writeBytes("mail/letter", "x");
        fs::create_directory_symlink("b", path("linked"));
        fs::create_symlink("file", path("filelink"));
        fs::create_symlink("gone", path("dangling"));
    }
};

TEST_F(Subdirectories, AreTheNonHiddenDirectoriesAsOnDiskInByteOrder) {
    // This is not the folded order used for files, which would give A, b, linked, Mail, mail, zoo.
    // Here raw bytes decide, so "Mail" (0x4D) comes before "b" (0x62).
    const kp::SubdirectoryListing listing = kp::listSubdirectories(dir_);
    EXPECT_EQ(listing.error, 0);
    // Byte order: upper case before lower case, high bytes last; a link to a
    // directory is one.
    EXPECT_THAT(listing.names, ElementsAre("A", "Mail", "b", "linked", "mail", "zoo", "\xe9t\xe9"));
    EXPECT_THAT(kp::listSubdirectories(path("b")).names, ElementsAre("inner"));
}

TEST_F(Subdirectories, ProbeFindsOnlyWhatTheListingWouldShow) {
    // The probe answers yes or no and has no way to give a reason: a regular file and a missing
    // path are simply false. Use the listing where the error matters.
    EXPECT_TRUE(kp::hasSubdirectory(dir_));
    EXPECT_TRUE(kp::hasSubdirectory(path("b")));
    EXPECT_TRUE(kp::hasSubdirectory(path("linked")));
    EXPECT_FALSE(kp::hasSubdirectory(path("mail")));  // a file only
    EXPECT_FALSE(kp::hasSubdirectory(path("zoo")));   // a hidden directory only
    EXPECT_FALSE(kp::hasSubdirectory(path("file")));
    EXPECT_FALSE(kp::hasSubdirectory(path("missing")));
}

TEST_F(Subdirectories, UnreadableDirectoryGivesItsReasonAndNothingElse) {
    // The error is an errno value, and 0 means the directory was read. The search for dated files
    // reports in the same way.
    EXPECT_EQ(kp::listSubdirectories(path("missing")).error, ENOENT);
    EXPECT_EQ(kp::listSubdirectories(path("file")).error, ENOTDIR);
    EXPECT_EQ(kp::findDatedFiles(path("missing/*.*")).error, ENOENT);

    // The outer directory is opened to others, because mkdtemp() made it private. The refusal then
    // comes from b, which its owner alone may enter. Both chmod calls must come before the change
    // of user, since changing a mode needs the owner's rights.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path("b").c_str(), 0700), 0);
    kavrin::testing::FilesystemUser nobody;
    // Where the change of user is not possible, the rest is skipped. The checks above have already
    // run and still count.
    if (!nobody.active()) GTEST_SKIP() << "cannot act as another user here";
    const kp::SubdirectoryListing listing = kp::listSubdirectories(path("b"));
    EXPECT_EQ(listing.error, EACCES);
    EXPECT_THAT(listing.names, IsEmpty());
    EXPECT_FALSE(kp::hasSubdirectory(path("b")));
    const kp::DatedFileListing files = kp::findDatedFiles(path("b/*.*"));
    EXPECT_EQ(files.error, EACCES);
    EXPECT_THAT(files.files, IsEmpty());
}

TEST_F(TempDir, DatedFilesCarryTheDosStampOfTheirModificationTime) {
    struct Stamped {
        const char *name;
        int64_t seconds;
    };
    // Only the first two rows can appear in the result for "*.plx": "c.msg" does not match the
    // pattern and ".h.plx" is hidden. "A.PLX" comes first in the result although it is created
    // second.
    const Stamped files[] = {{"b.plx", 803219696}, {"A.PLX", 1000000000}, {"c.msg", 315532800}, {".h.plx", 0}};
    for (const Stamped &f : files) {
        writeBytes(f.name, "x");
        // utimensat() takes the access time first and the modification time second. Both get the
        // same value here, with no nanoseconds.
        const timespec times[2] = {{f.seconds, 0}, {f.seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path(f.name).c_str(), times, 0), 0);
    }
    // Matches the pattern by name but is a directory, so the count below stays at two.
    fs::create_directory(path("d.plx"));
    const kp::DatedFileListing listing = kp::findDatedFiles(path("*.plx"));
    EXPECT_EQ(listing.error, 0);
    ASSERT_EQ(listing.files.size(), 2u);
    // The names of findFiles, in its order, with toDosDateTime of the time.
    EXPECT_EQ(listing.files[0].name, "A.PLX");
    EXPECT_EQ(listing.files[0].stamp.date, 0x2B29);
    EXPECT_EQ(listing.files[0].stamp.time, 0x0DD4);
    EXPECT_EQ(listing.files[1].name, "b.plx");
    EXPECT_EQ(listing.files[1].stamp.date, 0x1ECF);
    EXPECT_EQ(listing.files[1].stamp.time, 0x645C);
    // Without wildcards, the search falls back to the case variant and returns the spelling on
    // disk. at() throws on an empty list, so a missing result fails the test and does not read
    // past the end.
    EXPECT_EQ(kp::findDatedFiles(path("C.MSG")).files.at(0).name, "c.msg");
}

// ---------------------------------------------------------------- places

TEST(Places, MountTableGivesRemovableAndRemoteMountsInItsOrder) {
    // The fields are device, mount point, type, options and two numbers. The mount point decides
    // first: anything under /media or /run/media, or /mnt itself, is removable, even the nfs mount
    // at /media/net. Elsewhere nfs, cifs and sshfs types are remote, and the ext4 root, proc,
    // tmpfs and /mnt2 are dropped. A repeated mount point counts once, a malformed line is
    // skipped, and the last line needs no line end.
    const std::string table =
        "/dev/sda1 / ext4 rw,relatime 0 0\n"
        "proc /proc proc rw 0 0\n"
        "server:/export /srv/share nfs4 rw 0 0\n"
        "/dev/sdb1 /media/ann/USB\\040DISK vfat rw 0 0\n"
        "//nas/music /home/ann/music cifs rw 0 0\n"
        "/dev/sdc1 /mnt ext4 rw 0 0\n"
        "/dev/sdd1 /run/media/ann/CAMERA exfat rw 0 0\n"
        "/dev/sde1 /mnt2 ext4 rw 0 0\n"           // not under /mnt
        "host:/x /media/net nfs rw 0 0\n"         // under /media: removable
        "ann@h:/ /home/ann/remote fuse.sshfs rw 0 0\n"
        "tmpfs /run/user/1000 tmpfs rw 0 0\n"
        "server:/export /srv/share nfs4 rw 0 0\n"  // mounted twice
        "broken line\n"
        "/dev/sdf1 /media/ann/tab\\011and\\134slash/ ext4 rw 0 0";
    using K = kp::PlaceKind;
    // Special characters in a mount point are written as a backslash and three octal digits: \040
    // is a space, \011 a tab and \134 a backslash. They are decoded before the label is cut from
    // the last path component, so "USB\040DISK" gives the label "USB DISK". A trailing slash is
    // dropped.
    EXPECT_THAT(kp::mountedPlaces(table),
                ElementsAre(kp::Place{K::Remote, "/srv/share", "share"},
                            kp::Place{K::Removable, "/media/ann/USB DISK", "USB DISK"},
                            kp::Place{K::Remote, "/home/ann/music", "music"}, kp::Place{K::Removable, "/mnt", "mnt"},
                            kp::Place{K::Removable, "/run/media/ann/CAMERA", "CAMERA"},
                            kp::Place{K::Removable, "/media/net", "net"},
                            kp::Place{K::Remote, "/home/ann/remote", "remote"},
                            kp::Place{K::Removable, "/media/ann/tab\tand\\slash", "tab\tand\\slash"}));
}

TEST(Places, RootAndHomeComeFirstAndNoPathTwice) {
    using K = kp::PlaceKind;
    // The table also lists the home directory as an nfs mount. Home has already been added as a
    // fixed place, so the mount must not add it again or change its kind.
    const std::string table = "s:/h /home/ann nfs rw 0 0\n/dev/sdb1 /media/stick vfat rw 0 0\n";
    EXPECT_THAT(kp::userPlaces("/home/ann/", table),
                ElementsAre(kp::Place{K::Fixed, "/", "/"}, kp::Place{K::Fixed, "/home/ann", "/home/ann"},
                            kp::Place{K::Removable, "/media/stick", "stick"}));
    // A home equal to the root would be a duplicate, and a relative or empty home is not a usable
    // place, so the root stands alone in these three cases.
    EXPECT_THAT(kp::userPlaces("/", ""), ElementsAre(kp::Place{K::Fixed, "/", "/"}));
    EXPECT_THAT(kp::userPlaces("relative", ""), ElementsAre(kp::Place{K::Fixed, "/", "/"}));
    EXPECT_THAT(kp::userPlaces("", ""), ElementsAre(kp::Place{K::Fixed, "/", "/"}));
}

TEST_F(TempDir, DirectoryBelongsToThePlaceWithTheLongestWholeComponentPrefix) {
    fs::create_directories(path("real/ann/mail"));
    // The place is given below as the link "ann", while the current directory of a process inside
    // it would be reported through "real/ann". Both spellings must lead to the same place.
    fs::create_directory_symlink(path("real/ann"), path("ann"));
    using K = kp::PlaceKind;
    const std::vector<kp::Place> places = {{K::Fixed, "/", "/"},
                                           {K::Fixed, path("ann"), path("ann")},
                                           {K::Removable, "/media/stick", "stick"}};
    struct Case {
        std::string dir;
        // An index into places. The rest field is what remains of dir below that place, without a
        // leading slash.
        size_t place;
        std::string rest;
    };
    // "annex/x" begins with the letters of "ann" but is a different component, so it falls back to
    // the root at index 0, and its rest is the whole path less the first slash. "/media/sticky"
    // against "/media/stick" is the same trap. Where several places fit, the longest wins:
    // "ann/mail/2024" gives 1 and not 0.
    const Case cases[] = {
        {"/", 0, ""},
        {"/usr/lib", 0, "usr/lib"},
        {path("ann"), 1, ""},
        {path("ann/mail/2024"), 1, "mail/2024"},
        {path("annex/x"), 0, path("annex/x").substr(1)},
        // getcwd() gives the real path of a place reached through a link.
        {path("real/ann/mail"), 1, "mail"},
        {"/media/stick/DCIM", 2, "DCIM"},
        {"/media/sticky", 0, "media/sticky"},
    };
    for (const Case &c : cases) {
        // The marker value shows that the function really writes an empty rest and does not just
        // leave the string as it was.
        std::string rest = "unset";
        EXPECT_EQ(kp::placeFor(places, c.dir, &rest), c.place) << c.dir;
        EXPECT_EQ(rest, c.rest) << c.dir;
    }
    // When no place contains the directory, the result is the number of places, here 1, which is
    // not a valid index. Callers must check for it. A null pointer is accepted when the rest is
    // not wanted.
    EXPECT_EQ(kp::placeFor({places[2]}, "/usr", nullptr), 1u);
}

// ---------------------------------------------------------------- text files

struct CrLfCase {
    const char *name;
    // Input and expected text are std::string and not const char*, because one row holds a NUL
    // byte and must carry its length explicitly.
    std::string input;
    std::string expected;
};

TEST_F(TempDir, WriterTurnsEveryLfIntoCrLfAndNothingElse) {
    // The writer does not look back at what came before an LF. In "a\r\nb" the CR passes through
    // and the LF becomes CR LF, which gives two CRs, so callers must hand over text with plain LF
    // line ends.
    const CrLfCase cases[] = {
        {"lines", "a\nb\n", "a\r\nb\r\n"},
        {"crlf input", "a\r\nb", "a\r\r\nb"},
        {"lone cr", "a\rb\r", "a\rb\r"},
        {"empty lines", "\n\n", "\r\n\r\n"},
        {"nothing", "", ""},
        {"nul and high bytes", std::string("\0\xE9\n", 3), std::string("\0\xE9\r\n", 4)},
    };
    for (const CrLfCase &c : cases) {
        kp::TextFileWriter w;
        // The cases share one file name, so Truncate has to clear the previous output. Bytes left
        // from a longer case would show in the next comparison.
        ASSERT_TRUE(w.open(path("out.txt"), kp::TextFileWriter::Mode::Truncate));
        w.write(c.input);
        EXPECT_TRUE(w.close());
        EXPECT_EQ(readBytes("out.txt"), c.expected) << c.name;
    }
}

// The calls are mixed on one writer, so the bytes must come out in call order whichever way they
// came in. The lone CR from put() stays single, and "%-12s" pads the six characters of "AB.PLX"
// with six spaces.
TEST_F(TempDir, WriterPutAndPrintfTranslateLikeWrite) {
    kp::TextFileWriter w;
    ASSERT_TRUE(w.open(path("out.txt"), kp::TextFileWriter::Mode::Truncate));
    w.put('a');
    w.put('\n');
    w.put('\r');
    w.printf("%s%d,%d\n", "[Version]=", 1, 20);
    w.printf("%-12s|%03d\n", "AB.PLX", 7);
    EXPECT_TRUE(w.close());
    EXPECT_EQ(readBytes("out.txt"), "a\r\n\r[Version]=1,20\r\nAB.PLX      |007\r\n");
}

TEST_F(TempDir, WriterPrintfLongerThanItsStackBufferIsComplete) {
    std::string text;
    // The 2000 lines come to 18890 bytes, and the angle brackets show that both ends survive. Line
    // ends are translated after formatting, so those inside the %s argument get their CR too and
    // add 2000 bytes.
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
    std::string expected;
    for (int i = 0; i < 2000; ++i) expected += "line " + std::to_string(i) + "\r\n";
    kp::TextFileWriter w;
    ASSERT_TRUE(w.open(path("out.txt"), kp::TextFileWriter::Mode::Truncate));
    w.printf("<%s>", text.c_str());
    EXPECT_TRUE(w.close());
    EXPECT_EQ(readBytes("out.txt"), "<" + expected + ">");
}

TEST_F(TempDir, WriterTranscodesCp1252ToUtf8BeforeLineEnds) {
    kp::TextFileWriter w;
    ASSERT_TRUE(w.open(path("out.txt"), kp::TextFileWriter::Mode::Truncate));
    // The switch affects what is written after it, so one file can hold both forms: 0xE9 comes out
    // as C3 A9 while it is on and as the single byte E9 after it is turned off. UTF-8 forms of
    // high bytes contain no 0x0A, so transcoding cannot create a line end.
    w.setUtf8FromCp1252(true);
    w.write("caf\xE9 \x80\n\x81\x9F\r");
    w.put('\xA0');
    w.put('\n');
    w.put('z');
    w.printf("%c\n", '\x99');
    w.setUtf8FromCp1252(false);
    w.write("\xE9\n");
    EXPECT_TRUE(w.close());
    EXPECT_EQ(readBytes("out.txt"),
              "caf\xC3\xA9 \xE2\x82\xAC\r\n\xC2\x81\xC5\xB8\r\xC2\xA0\r\nz\xE2\x84\xA2\r\n\xE9\r\n");
}

TEST_F(TempDir, WriterAcrossBufferBoundariesLosesAndDoublesNothing) {
    // Chunk sizes around the 64 KiB buffer, with line ends falling on its edges.
    std::string input;
    std::mt19937 rng(42);
    for (int i = 0; i < 400000; ++i) {
        // Of the 40 values, 0 gives an LF, 1 a lone CR and the rest letters. The text has many
        // line ends of uneven spacing, and the fixed seed makes it the same on each run.
        const auto r = static_cast<unsigned>(rng() % 40);
        input.push_back(r == 0 ? '\n' : r == 1 ? '\r' : static_cast<char>('a' + r % 26));
    }
    // Puts an LF at the last byte of each full 65536-byte block of the input, that is at 65535,
    // 131071 and so on up to 393215.
    for (size_t i = 65535; i < input.size(); i += 65536) input[i] = '\n';
    std::string expected;
    for (const char c : input) {
        if (c == '\n') expected += '\r';
        expected += c;
    }
    // The input is plain ASCII, which is the same in UTF-8, so both paths must give the same
    // expected text.
    for (const bool utf8 : {false, true}) {
        kp::TextFileWriter w;
        ASSERT_TRUE(w.open(path("out.txt"), kp::TextFileWriter::Mode::Truncate));
        w.setUtf8FromCp1252(utf8);
        // The six sizes add up to 396616. The cycle then starts over with 1 and 7, and the ninth
        // call takes the remaining 3376 bytes. Single bytes go through put(), the rest through
        // write().
        const size_t chunks[] = {1, 7, 65535, 65536, 65537, 200000};
        size_t pos = 0;
        for (size_t k = 0; pos < input.size(); ++k) {
            const size_t n = std::min(chunks[k % std::size(chunks)], input.size() - pos);
            if (n == 1)
                w.put(input[pos]);
            else
                w.write(input.data() + pos, n);
            pos += n;
        }
        // The size counts the added CRs, so it is compared with the translated text and not with
        // the input.
        EXPECT_EQ(w.flushAndSize(), expected.size());
        EXPECT_TRUE(w.close());
        // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of some 400 KB.
        EXPECT_TRUE(readBytes("out.txt") == expected) << "utf8 " << utf8;
    }
}

TEST_F(TempDir, WriterAppendKeepsOldDataAndReportsSizes) {
    writeBytes("out.txt", "abc");
    kp::TextFileWriter w;
    ASSERT_TRUE(w.open(path("out.txt"), kp::TextFileWriter::Mode::Append));
    // The initial size is that of the old contents. Later sizes are for the whole file and count
    // the CRs: 3 old bytes plus "x\r\n" give 6, and "y" makes 7.
    EXPECT_EQ(w.initialSize(), 3u);
    w.write("x\n");
    EXPECT_EQ(w.flushAndSize(), 6u);
    w.write("y");
    EXPECT_EQ(w.flushAndSize(), 7u);
    EXPECT_TRUE(w.close());
    EXPECT_EQ(readBytes("out.txt"), "abcx\r\ny");
}

TEST_F(TempDir, WriterAppendCreatesMissingFileAndTruncateEmptiesOldOne) {
    kp::TextFileWriter w;
    ASSERT_TRUE(w.open(path("new.txt"), kp::TextFileWriter::Mode::Append));
    // Append creates the file on opening, so it exists with size 0 although nothing is written to
    // it.
    EXPECT_EQ(w.initialSize(), 0u);
    EXPECT_EQ(w.flushAndSize(), 0u);
    EXPECT_TRUE(w.close());
    EXPECT_EQ(entries(), std::vector<std::string>{"new.txt"});

    writeBytes("old.txt", "old contents");
    // The same writer is used again after close(). Truncate reports an initial size of 0 whatever
    // the file held before, and the sizes start from there: "new\r\n" is 5 bytes.
    ASSERT_TRUE(w.open(path("old.txt"), kp::TextFileWriter::Mode::Truncate));
    EXPECT_EQ(w.initialSize(), 0u);
    w.write("new\n");
    EXPECT_EQ(w.flushAndSize(), 5u);
    EXPECT_TRUE(w.close());
    EXPECT_EQ(readBytes("old.txt"), "new\r\n");
}

TEST_F(TempDir, WriterReopenedSwitchesFilesWithoutMixingThem) {
    kp::TextFileWriter w;
    ASSERT_TRUE(w.open(path("a.txt"), kp::TextFileWriter::Mode::Truncate));
    w.write("to a\n");
    // Opened again without a close(). The buffered text for the first file has to be written there
    // before the switch, or it would be lost or end up in b.txt.
    ASSERT_TRUE(w.open(path("b.txt"), kp::TextFileWriter::Mode::Truncate));
    w.write("to b\n");
    EXPECT_TRUE(w.close());
    EXPECT_EQ(readBytes("a.txt"), "to a\r\n");
    EXPECT_EQ(readBytes("b.txt"), "to b\r\n");
}

TEST_F(TempDir, WriterDestructorFlushesPendingOutput) {
    {
        // The inner block ends the writer's life before the file is read. Without it, the text
        // could still be waiting in the buffer.
        kp::TextFileWriter w;
        ASSERT_TRUE(w.open(path("out.txt"), kp::TextFileWriter::Mode::Truncate));
        w.write("pending\n");
        EXPECT_TRUE(w.isOpen());
    }
    EXPECT_EQ(readBytes("out.txt"), "pending\r\n");
}

TEST_F(TempDir, WriterCreatesFilesWithMode0666LessUmask) {
    // The mask 027 takes write from the group and everything from others, so 0666 becomes 0640. It
    // applies to the whole process and is put back before the first ASSERT, which could otherwise
    // leave the test with the mask still changed.
    const mode_t old = ::umask(027);
    kp::TextFileWriter w;
    const bool opened = w.open(path("out.txt"), kp::TextFileWriter::Mode::Truncate);
    ::umask(old);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(w.close());
    struct stat st {};
    ASSERT_EQ(::stat(path("out.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(TempDir, WriterOpenFailsForMissingDirectoryOrDirectoryTarget) {
    kp::TextFileWriter w;
    // A failed open leaves the writer closed. In the first case the parent directory is missing,
    // and in the second the target is itself a directory, which cannot be opened for writing.
    EXPECT_FALSE(w.open(path("nowhere/out.txt"), kp::TextFileWriter::Mode::Truncate));
    EXPECT_FALSE(w.isOpen());
    EXPECT_FALSE(w.open(dir_, kp::TextFileWriter::Mode::Append));
    EXPECT_FALSE(w.isOpen());
}

TEST(TextFileWriter, CloseReportsAFailedWriteOnAFullDevice) {
    // On Linux, /dev/full opens normally but fails writes with "no space left". Output is
    // buffered, so write() has nothing to report yet, and the failure shows in the result of
    // close(). Callers must check that result.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    kp::TextFileWriter w;
    ASSERT_TRUE(w.open("/dev/full", kp::TextFileWriter::Mode::Truncate));
    w.write("lost\n");
    EXPECT_FALSE(w.close());
    // The next file starts with a clean record.
    ASSERT_TRUE(w.open("/dev/null", kp::TextFileWriter::Mode::Truncate));
    w.write("kept\n");
    EXPECT_TRUE(w.close());
}

TEST(TextFileWriter, WritesWithoutAnOpenFileAreReportedAsFailure) {
    kp::TextFileWriter w;
    EXPECT_FALSE(w.isOpen());
    EXPECT_EQ(w.flushAndSize(), 0u);
    // Text written with no file open is not dropped in silence: the writer remembers the failure,
    // and close() returns false.
    w.write("nowhere\n");
    EXPECT_FALSE(w.close());
}

struct ReadCase {
    const char *name;
    std::string bytes;
    std::vector<std::string> lines;
    // True when the text ends with an LF or is empty. It lets a caller tell "b" from "b\n", which
    // give the same lines.
    bool complete;
};

TEST_F(TempDir, ReadTextFileDropsCrBeforeLfAndTellsAboutTheLastLine) {
    // One CR directly before an LF belongs to the line end and goes; the others are text.
    // "a\r\r\n" gives "a\r", and the CR in "\rb" stays. A final CR without an LF also stays, and
    // that line is incomplete. An empty file has no lines, not one empty line.
    const ReadCase cases[] = {
        {"crlf", "[Version]=1,20\r\n[Sort]=0,0,0\r\n", {"[Version]=1,20", "[Sort]=0,0,0"}, true},
        {"lf", "a\nb\n", {"a", "b"}, true},
        {"missing last line end", "a\r\nb", {"a", "b"}, false},
        {"cr at the end stays", "a\r", {"a\r"}, false},
        {"only the cr before lf goes", "a\r\r\n\rb\n", {"a\r", "\rb"}, true},
        {"empty lines", "\r\n\n", {"", ""}, true},
        {"empty file", "", {}, true},
    };
    for (const ReadCase &c : cases) {
        writeBytes("in.txt", c.bytes);
        const auto read = kp::readTextFile(path("in.txt"));
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(read->lines, c.lines) << c.name;
        EXPECT_EQ(read->lastLineComplete, c.complete) << c.name;
    }
}

TEST_F(TempDir, ReadTextFileIsAbsentForMissingFileOrDirectoryAndSaysWhy) {
    // The error argument is optional and receives an errno value. Opening a directory for reading
    // can succeed, with the failure coming from the read, so EISDIR has to be reported from there
    // too.
    int error = 0;
    EXPECT_EQ(kp::readTextFile(path("missing.ini"), &error), std::nullopt);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(kp::readTextFile(dir_, &error), std::nullopt);
    EXPECT_EQ(error, EISDIR);
    // The directory lets nobody in; the file's mode keeps them out.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    writeBytes("locked.ini", "secret\r\n");
    // Mode 0 does not stop root from reading, so the read has to be made as an ordinary user for
    // the refusal to happen.
    ASSERT_EQ(::chmod(path("locked.ini").c_str(), 0), 0);
    EXPECT_EQ(kt::asNobody([&] {
                  int why = 0;
                  // The lambda gives 0 if the read worked and the reported errno otherwise, so a
                  // file that could be read fails the comparison with EACCES.
                  return kp::readTextFile(path("locked.ini"), &why) ? 0 : why;
              }),
              EACCES);
}

TEST_F(TempDir, ReplaceTextFileWritesCrLfTextThroughATemporaryAndKeepsTheMode) {
    writeBytes("wkavrin.ini", "old\r\n");
    // The mode 0640 differs from what a new file gets under the common umask 022, which is 0644,
    // so finding it afterwards shows that it was carried over from the old file.
    ASSERT_EQ(::chmod(path("wkavrin.ini").c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path("wkavrin.ini").c_str(), &before), 0);
    ASSERT_EQ(kp::replaceTextFile(path("wkavrin.ini"), "[Version]=1,20\n[Source Files]=\n"), 0);
    EXPECT_EQ(readBytes("wkavrin.ini"), "[Version]=1,20\r\n[Source Files]=\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"wkavrin.ini"});
    struct stat after {};
    ASSERT_EQ(::stat(path("wkavrin.ini").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // A new inode number shows that the file was not rewritten in place. A reader that had the old
    // file open keeps the old text, and nobody sees it half written.
    EXPECT_NE(after.st_ino, before.st_ino) << "renamed into place";

    // A missing file is created, and empty text is valid input that leaves an empty file.
    ASSERT_EQ(kp::replaceTextFile(path("new.ini"), ""), 0);
    EXPECT_EQ(readBytes("new.ini"), "");
}

TEST_F(TempDir, ReplaceTextFileFollowsSymbolicLinksToTheirTargets) {
    fs::create_directory(path("real"));
    writeBytes("real/settings.ini", "old\r\n");
    fs::create_symlink("real/settings.ini", path("wkavrin.ini"));
    // The target of this link does not exist yet. Replacing through it must create real/later.ini.
    fs::create_symlink("real/later.ini", path("dangling.ini"));
    ASSERT_EQ(kp::replaceTextFile(path("wkavrin.ini"), "new\n"), 0);
    ASSERT_EQ(kp::replaceTextFile(path("dangling.ini"), "made\n"), 0);
    // A rename onto the path as given would have put a regular file where the link was. The link
    // has to be followed first and the target replaced instead.
    EXPECT_TRUE(fs::is_symlink(path("wkavrin.ini")));
    EXPECT_TRUE(fs::is_symlink(path("dangling.ini")));
    EXPECT_EQ(readBytes("real/settings.ini"), "new\r\n");
    EXPECT_EQ(readBytes("real/later.ini"), "made\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"dangling.ini", "real", "wkavrin.ini"}));

    // A link to itself has no target to reach, so the result is ELOOP and not an endless search.
    fs::create_symlink("loop.ini", path("loop.ini"));
    EXPECT_EQ(kp::replaceTextFile(path("loop.ini"), "x\n"), ELOOP);
}

// A directory nobody may write in, holding files they may or may not write.
TEST_F(TempDir, ReplaceTextFileWritesInPlaceWhenNoTemporaryCanBeMade) {
    // With mode 0755, others may enter the directory but not create files in it, so the temporary
    // cannot be made there.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    writeBytes("theirs.ini", "a longer old text\r\n");
    writeBytes("read-only.ini", "kept\r\n");
    // The files are handed to the user the calls run as. That user may then write theirs.ini,
    // while mode 0444 bars even the owner from writing read-only.ini. Giving files away needs
    // root's rights.
    for (const char *name : {"theirs.ini", "read-only.ini"}) ASSERT_EQ(::chown(path(name).c_str(), kt::kNobodyUid, kt::kNobodyGid), 0);
    ASSERT_EQ(::chmod(path("read-only.ini").c_str(), 0444), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path("theirs.ini").c_str(), &before), 0);

    // The new text is shorter than the old, so the file must also be cut to length, or the tail of
    // the old text would stay behind. The unchanged inode number below confirms that it was
    // written in place.
    EXPECT_EQ(kt::asNobody([&] { return kp::replaceTextFile(path("theirs.ini"), "new\n"); }), 0);
    EXPECT_EQ(readBytes("theirs.ini"), "new\r\n");
    struct stat after {};
    ASSERT_EQ(::stat(path("theirs.ini").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(kt::asNobody([&] { return kp::replaceTextFile(path("read-only.ini"), "new\n"); }), EACCES);
    EXPECT_EQ(readBytes("read-only.ini"), "kept\r\n");
    // A missing file needs a new directory entry, which this user may not make, so writing in
    // place cannot help either.
    EXPECT_EQ(kt::asNobody([&] { return kp::replaceTextFile(path("missing.ini"), "new\n"); }), EACCES);
    EXPECT_EQ(entries(), (std::vector<std::string>{"read-only.ini", "theirs.ini"})) << "no temporary left";
}

TEST_F(TempDir, ReplaceTextFileFailureKeepsTheOldEntryAndRemovesTheTemporary) {
    fs::create_directory(path("target"));
    writeBytes("target/inside", "keep");
    // A directory cannot be replaced by a file. The result is an errno value as elsewhere, and the
    // directory keeps its contents.
    EXPECT_EQ(kp::replaceTextFile(path("target"), "text\n"), EISDIR);
    EXPECT_EQ(entries(), std::vector<std::string>{"target"});
    EXPECT_EQ(readBytes("target/inside"), "keep");

    EXPECT_EQ(kp::replaceTextFile(path("nowhere/x.ini"), "text\n"), ENOENT);
    // The path ends in a slash and so names the directory itself, which gives the same error as
    // above.
    EXPECT_EQ(kp::replaceTextFile(dir_ + "/", "text\n"), EISDIR);

    // A file that cannot grow: the temporary fails, the old file stays.
    writeBytes("full.ini", "old\r\n");
    // The size limit and the signal setting apply to a whole process, so they are set in a child,
    // where they cannot disturb later tests.
    EXPECT_EQ(kt::inChild([&] {
                  ::signal(SIGXFSZ, SIG_IGN);
                  // The text becomes 13 bytes, above the limit of 4. With SIGXFSZ ignored, the
                  // write fails with EFBIG and does not kill the process. The value 255 stands for
                  // a failed setrlimit(), so that this cannot pass for the expected error.
                  const rlimit limit{4, 4};
                  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? kp::replaceTextFile(path("full.ini"), "longer text\n") : 255;
              }),
              EFBIG);
    EXPECT_EQ(readBytes("full.ini"), "old\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"full.ini", "target"}));
}

TEST_F(TempDir, ReplaceTextFileWithEmptyDirectoryPartWritesInTheCurrentDirectory) {
    ScopedChdir in(dir_);
    // The path has no directory part, so the temporary and the final file both belong in the
    // current directory, and nothing but the final file may remain.
    ASSERT_EQ(kp::replaceTextFile("viewer.tmp", "a\n"), 0);
    EXPECT_EQ(readBytes("viewer.tmp"), "a\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"viewer.tmp"});
}

// ---------------------------------------------------------------- calendar

class Calendar : public ::testing::Test {
protected:
    void SetUp() override { setZone("UTC"); }
    void TearDown() override { setZone("UTC"); }
    // The zone applies to the whole process, and tzset() makes the C library read the new value.
    // The tests begin and end in UTC, so a zone set by one of them does not reach the next.
    static void setZone(const char *zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
};

struct EpochCase {
    // As in struct tm, years count from 1900 and months from 0, while days start at 1. The row 95,
    // 5, 15 is 15 June 1995.
    int year, month0, day, hour, minute, second;
    uint32_t expected;
};

TEST_F(Calendar, LocalTimeToEpochUnderUtcIsCalendarSeconds) {
    // The first row by hand: 1 January 1995 is 25 years after 1970 with 6 leap days, so 25 * 365 +
    // 6 = 9131 days, times 86400 gives 788918400.
    const EpochCase cases[] = {
        {95, 0, 1, 0, 0, 0, 788918400u},
        {95, 5, 15, 12, 34, 56, 803219696u},
        {101, 8, 9, 1, 46, 40, 1000000000u},
        {101, 11, 31, 23, 59, 59, 1009843199u},
        {70, 0, 1, 0, 0, 0, 0u},
        {70, 0, 1, 0, 0, 1, 1u},
    };
    for (const EpochCase &c : cases)
        EXPECT_EQ(kp::localTimeToEpoch(c.year, c.month0, c.day, c.hour, c.minute, c.second), c.expected)
            << 1900 + c.year << "-" << c.month0 + 1 << "-" << c.day;
}

TEST_F(Calendar, LocalTimeToEpochIgnoresDaylightSavingTime) {
    // A summer date in a zone with summer time still counts as standard time.
    setZone("EST5EDT");
    // In June the clock of this zone is 4 hours behind UTC, yet the 5 hours of standard time are
    // added. Summer and winter dates get the same offset.
    EXPECT_EQ(kp::localTimeToEpoch(95, 5, 15, 12, 34, 56), 803219696u + 5 * 3600);
    EXPECT_EQ(kp::localTimeToEpoch(95, 0, 1, 0, 0, 0), 788918400u + 5 * 3600);
}

// The conversion must equal mktime() with tm_isdst = 0 for every zone, also
// after TZ changes in the middle of the process (the result may be cached).
TEST_F(Calendar, LocalTimeToEpochAgreesWithMktimeAcrossZonesAndZoneChanges) {
    // The rules in these strings give summer time in both hemispheres; M3.5.0 is the last Sunday
    // in March. EST5EDT and UTC come back at the end, so an offset remembered from an earlier zone
    // would be caught.
    const char *zones[] = {"UTC", "EST5EDT", "CET-1CEST,M3.5.0,M10.5.0/3", "NZST-12NZDT,M9.5.0,M4.1.0/3",
                           "EST5EDT", "UTC"};
    for (const char *zone : zones) {
        setZone(zone);
        // The last year is 2037, still within 32 signed bits. Days stop at 28, so each date exists
        // in each month.
        for (int year : {94, 95, 96, 99, 100, 101, 137}) {
            for (int month0 = 0; month0 < 12; ++month0) {
                for (int day = 1; day <= 28; day += 3) {
                    for (int hour = 0; hour < 24; hour += 5) {
                        // mktime() may rewrite the structure it is given, for example by moving
                        // the hour and setting the summer time flag, so a fresh one is built for
                        // each call.
                        std::tm t{};
                        t.tm_year = year;
                        t.tm_mon = month0;
                        t.tm_mday = day;
                        t.tm_hour = hour;
                        t.tm_min = 17;
                        t.tm_sec = 42;
                        t.tm_isdst = 0;
                        const auto expected = static_cast<uint32_t>(std::mktime(&t));
                        // ASSERT stops at the first mismatch. A wrong offset would otherwise be
                        // reported for thousands of dates.
                        ASSERT_EQ(kp::localTimeToEpoch(year, month0, day, hour, 17, 42), expected)
                            << zone << " " << 1900 + year << "-" << month0 + 1 << "-" << day << " " << hour;
                    }
                }
            }
        }
    }
}

TEST_F(Calendar, LocalTimeToEpochBeyond2038KeepsThe32LowBits) {
    // 2108-01-01 00:00:00 UTC is 4354819200, which needs 33 bits.
    EXPECT_EQ(kp::localTimeToEpoch(208, 0, 1, 0, 0, 0), static_cast<uint32_t>(4354819200ull));
}

struct DosCase {
    int64_t seconds;
    uint16_t date, time;
};

TEST_F(Calendar, DosDateTimePacksLocalTimeAndPinsTheEnds) {
    // The date packs year - 1980, month and day as 7, 4 and 5 bits: (15 << 9) | (6 << 5) | 15 =
    // 0x1ECF. The time packs hour, minute and half seconds: (12 << 11) | (34 << 5) | 28 = 0x645C.
    // Times outside the range get the first or last value that fits and do not wrap.
    const DosCase cases[] = {
        {803219696, 0x1ECF, 0x645C},  // 1995-06-15 12:34:56
        {803219697, 0x1ECF, 0x645C},  // odd seconds round down
        {1000000000, 0x2B29, 0x0DD4}, // 2001-09-09 01:46:40
        {315532800, 0x0021, 0x0000},  // 1980-01-01, the first DOS date
        {0, 0x0021, 0x0000},          // before 1980
        {-86400, 0x0021, 0x0000},
        {4354819199, 0xFF9F, 0xBF7D}, // 2107-12-31 23:59:58, the last
        {4354819200, 0xFF9F, 0xBF7D}, // after 2107
    };
    for (const DosCase &c : cases) {
        const kp::DosDateTime d = kp::toDosDateTime(c.seconds);
        EXPECT_EQ(d.date, c.date) << c.seconds;
        EXPECT_EQ(d.time, c.time) << c.seconds;
    }
}

TEST_F(Calendar, DosDateTimeUsesTheLocalZone) {
    setZone("EST5EDT");
    // 2001-09-09 01:46:40 UTC is 2001-09-08 21:46:40 EDT.
    const kp::DosDateTime d = kp::toDosDateTime(1000000000);
    // The first 21 is 2001 - 1980; the one below is the hour, and 20 is half of 40 seconds. Summer
    // time is applied here, 4 hours and not 5, unlike in localTimeToEpoch().
    EXPECT_EQ(d.date, (21 << 9) | (9 << 5) | 8);
    EXPECT_EQ(d.time, (21 << 11) | (46 << 5) | 20);
}

// ---------------------------------------------------------------- Windows-1252

struct HighByte {
    uint8_t byte;
    // From 0xA0 up, the code point equals the byte. Below that, most bytes map elsewhere, except
    // that 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which have no character, keep their own number. Code
    // points below 0x800 take two bytes in UTF-8, the others three.
    char32_t codePoint;
    const char *utf8;
};

// Every high byte of Windows-1252 with its character and UTF-8 form.
constexpr HighByte kHighBytes[128] = {
    {0x80, 0x20AC, "\xE2\x82\xAC"}, {0x81, 0x0081, "\xC2\x81"}, {0x82, 0x201A, "\xE2\x80\x9A"}, {0x83, 0x0192, "\xC6\x92"},
    {0x84, 0x201E, "\xE2\x80\x9E"}, {0x85, 0x2026, "\xE2\x80\xA6"}, {0x86, 0x2020, "\xE2\x80\xA0"}, {0x87, 0x2021, "\xE2\x80\xA1"},
    {0x88, 0x02C6, "\xCB\x86"}, {0x89, 0x2030, "\xE2\x80\xB0"}, {0x8A, 0x0160, "\xC5\xA0"}, {0x8B, 0x2039, "\xE2\x80\xB9"},
    {0x8C, 0x0152, "\xC5\x92"}, {0x8D, 0x008D, "\xC2\x8D"}, {0x8E, 0x017D, "\xC5\xBD"}, {0x8F, 0x008F, "\xC2\x8F"},
    {0x90, 0x0090, "\xC2\x90"}, {0x91, 0x2018, "\xE2\x80\x98"}, {0x92, 0x2019, "\xE2\x80\x99"}, {0x93, 0x201C, "\xE2\x80\x9C"},
    {0x94, 0x201D, "\xE2\x80\x9D"}, {0x95, 0x2022, "\xE2\x80\xA2"}, {0x96, 0x2013, "\xE2\x80\x93"}, {0x97, 0x2014, "\xE2\x80\x94"},
    {0x98, 0x02DC, "\xCB\x9C"}, {0x99, 0x2122, "\xE2\x84\xA2"}, {0x9A, 0x0161, "\xC5\xA1"}, {0x9B, 0x203A, "\xE2\x80\xBA"},
    {0x9C, 0x0153, "\xC5\x93"}, {0x9D, 0x009D, "\xC2\x9D"}, {0x9E, 0x017E, "\xC5\xBE"}, {0x9F, 0x0178, "\xC5\xB8"},
    {0xA0, 0x00A0, "\xC2\xA0"}, {0xA1, 0x00A1, "\xC2\xA1"}, {0xA2, 0x00A2, "\xC2\xA2"}, {0xA3, 0x00A3, "\xC2\xA3"},
    {0xA4, 0x00A4, "\xC2\xA4"}, {0xA5, 0x00A5, "\xC2\xA5"}, {0xA6, 0x00A6, "\xC2\xA6"}, {0xA7, 0x00A7, "\xC2\xA7"},
    {0xA8, 0x00A8, "\xC2\xA8"}, {0xA9, 0x00A9, "\xC2\xA9"}, {0xAA, 0x00AA, "\xC2\xAA"}, {0xAB, 0x00AB, "\xC2\xAB"},
    {0xAC, 0x00AC, "\xC2\xAC"}, {0xAD, 0x00AD, "\xC2\xAD"}, {0xAE, 0x00AE, "\xC2\xAE"}, {0xAF, 0x00AF, "\xC2\xAF"},
    {0xB0, 0x00B0, "\xC2\xB0"}, {0xB1, 0x00B1, "\xC2\xB1"}, {0xB2, 0x00B2, "\xC2\xB2"}, {0xB3, 0x00B3, "\xC2\xB3"},
    {0xB4, 0x00B4, "\xC2\xB4"}, {0xB5, 0x00B5, "\xC2\xB5"}, {0xB6, 0x00B6, "\xC2\xB6"}, {0xB7, 0x00B7, "\xC2\xB7"},
    {0xB8, 0x00B8, "\xC2\xB8"}, {0xB9, 0x00B9, "\xC2\xB9"}, {0xBA, 0x00BA, "\xC2\xBA"}, {0xBB, 0x00BB, "\xC2\xBB"},
    {0xBC, 0x00BC, "\xC2\xBC"}, {0xBD, 0x00BD, "\xC2\xBD"}, {0xBE, 0x00BE, "\xC2\xBE"}, {0xBF, 0x00BF, "\xC2\xBF"},
    {0xC0, 0x00C0, "\xC3\x80"}, {0xC1, 0x00C1, "\xC3\x81"}, {0xC2, 0x00C2, "\xC3\x82"}, {0xC3, 0x00C3, "\xC3\x83"},
    {0xC4, 0x00C4, "\xC3\x84"}, {0xC5, 0x00C5, "\xC3\x85"}, {0xC6, 0x00C6, "\xC3\x86"}, {0xC7, 0x00C7, "\xC3\x87"},
    {0xC8, 0x00C8, "\xC3\x88"}, {0xC9, 0x00C9, "\xC3\x89"}, {0xCA, 0x00CA, "\xC3\x8A"}, {0xCB, 0x00CB, "\xC3\x8B"},
    {0xCC, 0x00CC, "\xC3\x8C"}, {0xCD, 0x00CD, "\xC3\x8D"}, {0xCE, 0x00CE, "\xC3\x8E"}, {0xCF, 0x00CF, "\xC3\x8F"},
    {0xD0, 0x00D0, "\xC3\x90"}, {0xD1, 0x00D1, "\xC3\x91"}, {0xD2, 0x00D2, "\xC3\x92"}, {0xD3, 0x00D3, "\xC3\x93"},
    {0xD4, 0x00D4, "\xC3\x94"}, {0xD5, 0x00D5, "\xC3\x95"}, {0xD6, 0x00D6, "\xC3\x96"}, {0xD7, 0x00D7, "\xC3\x97"},
    {0xD8, 0x00D8, "\xC3\x98"}, {0xD9, 0x00D9, "\xC3\x99"}, {0xDA, 0x00DA, "\xC3\x9A"}, {0xDB, 0x00DB, "\xC3\x9B"},
    {0xDC, 0x00DC, "\xC3\x9C"}, {0xDD, 0x00DD, "\xC3\x9D"}, {0xDE, 0x00DE, "\xC3\x9E"}, {0xDF, 0x00DF, "\xC3\x9F"},
    {0xE0, 0x00E0, "\xC3\xA0"}, {0xE1, 0x00E1, "\xC3\xA1"}, {0xE2, 0x00E2, "\xC3\xA2"}, {0xE3, 0x00E3, "\xC3\xA3"},
    {0xE4, 0x00E4, "\xC3\xA4"}, {0xE5, 0x00E5, "\xC3\xA5"}, {0xE6, 0x00E6, "\xC3\xA6"}, {0xE7, 0x00E7, "\xC3\xA7"},
    {0xE8, 0x00E8, "\xC3\xA8"}, {0xE9, 0x00E9, "\xC3\xA9"}, {0xEA, 0x00EA, "\xC3\xAA"}, {0xEB, 0x00EB, "\xC3\xAB"},
    {0xEC, 0x00EC, "\xC3\xAC"}, {0xED, 0x00ED, "\xC3\xAD"}, {0xEE, 0x00EE, "\xC3\xAE"}, {0xEF, 0x00EF, "\xC3\xAF"},
    {0xF0, 0x00F0, "\xC3\xB0"}, {0xF1, 0x00F1, "\xC3\xB1"}, {0xF2, 0x00F2, "\xC3\xB2"}, {0xF3, 0x00F3, "\xC3\xB3"},
    {0xF4, 0x00F4, "\xC3\xB4"}, {0xF5, 0x00F5, "\xC3\xB5"}, {0xF6, 0x00F6, "\xC3\xB6"}, {0xF7, 0x00F7, "\xC3\xB7"},
    {0xF8, 0x00F8, "\xC3\xB8"}, {0xF9, 0x00F9, "\xC3\xB9"}, {0xFA, 0x00FA, "\xC3\xBA"}, {0xFB, 0x00FB, "\xC3\xBB"},
    {0xFC, 0x00FC, "\xC3\xBC"}, {0xFD, 0x00FD, "\xC3\xBD"}, {0xFE, 0x00FE, "\xC3\xBE"}, {0xFF, 0x00FF, "\xC3\xBF"},
};

TEST(Cp1252, EveryHighByteHasItsWindowsCharacterAndUtf8Form) {
    std::string all, expectedAll;
    for (const HighByte &h : kHighBytes) {
        EXPECT_EQ(kp::cp1252CodePoint(h.byte), h.codePoint) << std::hex << int{h.byte};
        // Three bytes are enough for the longest form in the table. The function returns the
        // length and its output is not relied on to end in NUL, so the string is built from out
        // and n.
        char out[3] = {};
        const size_t n = kp::cp1252ToUtf8(h.byte, out);
        EXPECT_EQ(std::string(out, n), h.utf8) << std::hex << int{h.byte};
        all.push_back(static_cast<char>(h.byte));
        expectedAll += h.utf8;
    }
    // Converts the 128 bytes in one call as well, so that the string form is checked against the
    // single-byte form, with two- and three-byte results next to each other.
    EXPECT_EQ(kp::cp1252ToUtf8(all), expectedAll);
}

TEST(Cp437, LettersSignsAndLineGraphicsOfTheDosCharacterSet) {
    // Some bytes below 0x20 are signs here: 0x14 and 0x15 give the paragraph and section signs.
    // Tab, LF and NUL stay controls, so line ends survive the conversion. The text is a
    // std::string because the NUL row has to hold one zero byte.
    const struct {
        uint8_t byte;
        char32_t codePoint;
        std::string utf8;
    } cases[] = {
        {0x80, 0x00C7, "\xC3\x87"},     {0x82, 0x00E9, "\xC3\xA9"},     {0x9E, 0x20A7, "\xE2\x82\xA7"},
        {0xB3, 0x2502, "\xE2\x94\x82"}, {0xC4, 0x2500, "\xE2\x94\x80"}, {0xCD, 0x2550, "\xE2\x95\x90"},
        {0xC3, 0x251C, "\xE2\x94\x9C"}, {0xC0, 0x2514, "\xE2\x94\x94"}, {0xDB, 0x2588, "\xE2\x96\x88"},
        {0xE1, 0x00DF, "\xC3\x9F"},     {0xFF, 0x00A0, "\xC2\xA0"},     {0x15, 0x00A7, "\xC2\xA7"},
        {0x14, 0x00B6, "\xC2\xB6"},     {0x09, 0x0009, "\t"},           {0x0A, 0x000A, "\n"},
        {0x00, 0x0000, std::string(1, '\0')}, {0x7F, 0x007F, "\x7F"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kp::cp437CodePoint(c.byte), c.codePoint) << std::hex << int{c.byte};
        EXPECT_EQ(kp::cp437ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8) << std::hex << int{c.byte};
    }
    // The same byte means different things in the two sets: 0x82 is an e with acute accent here
    // but a low quotation mark in Windows-1252, so the caller must know which set a text uses.
    EXPECT_EQ(kp::cp437ToUtf8("caf\x82 \xC4\xC4"), "caf\xC3\xA9 \xE2\x94\x80\xE2\x94\x80");
}

TEST(Cp1252, AsciiIncludingNulAndControlsIsUnchanged) {
    std::string ascii;
    for (int b = 0; b < 0x80; ++b) {
        EXPECT_EQ(kp::cp1252CodePoint(static_cast<uint8_t>(b)), static_cast<char32_t>(b));
        char out[3] = {};
        ASSERT_EQ(kp::cp1252ToUtf8(static_cast<uint8_t>(b), out), 1u);
        EXPECT_EQ(out[0], static_cast<char>(b));
        ascii.push_back(static_cast<char>(b));
    }
    // The string begins with a NUL byte, so the conversion has to go by length and must not stop
    // at the first zero.
    EXPECT_EQ(kp::cp1252ToUtf8(ascii), ascii);
    // A default string_view has a null data pointer and length 0, and it must give an empty
    // result.
    EXPECT_EQ(kp::cp1252ToUtf8(std::string_view()), "");
}

}  // namespace
