// Conformance of the three filing-cabinet queries (folder list, message list,
// thread map), with every expected value worked out by hand from the promised
// behaviour: buffer layouts byte by byte, the exchange sort step by step, the
// accounting of the caller's areas at their exact boundaries, and the links of
// the thread tree.
#include <gtest/gtest.h>

#include "engine.h"
#include "queries.h"
#include <kavrinw.h>
#include <testing/cim_writer.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace w = kavrin::writer;
namespace fs = std::filesystem;

// Entries hold two pointers, so their size depends on the pointer width. The tests take it from
// sizeof and derive each buffer boundary from it, which keeps the expected offsets right whatever
// the size is.
constexpr size_t kEntry = sizeof(FolderListEntry);
// One slot of the records area. The message list counts its used bytes in whole slots, terminator
// included, so the expected recordsUsed is (listed + 1) * kSlot after a finished call.
constexpr size_t kSlot = sizeof(MessageListRecord);

// Owns a fresh directory for one test and removes it with its contents at the end of the scope.
// Copying is deleted because two owners would both remove the same directory. Objects that depend
// on the directory must be declared after it, so that they are destroyed first.
class TempDir {
public:
    TempDir() {
        // mkdtemp needs the six trailing X characters and writes the chosen name over them. That
        // is why the pattern is a local string passed through its mutable data(), and why path_ is
        // taken from it only after the call has succeeded.
        std::string pattern = (fs::temp_directory_path() / "kvconfXXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // The overload with an error code is used because the other one throws, and an exception
        // leaving a destructor would end the whole test program. A directory that cannot be
        // removed is therefore simply left behind.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const fs::path &path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
};

// Restores the current directory when it goes out of scope.
class ScopedCwd {
public:
    // saved_ is initialised before the body changes the directory, so it holds the old place. A
    // test declares this object after its TempDir: destruction runs in reverse order, so the
    // process has left the temporary directory before that directory is deleted.
    explicit ScopedCwd(const fs::path &dir) : saved_(fs::current_path()) { fs::current_path(dir); }
    ~ScopedCwd() { fs::current_path(saved_); }
    ScopedCwd(const ScopedCwd &) = delete;
    ScopedCwd &operator=(const ScopedCwd &) = delete;

private:
    fs::path saved_;
};

// ============================================================================
// Folder list
// ============================================================================

using FolderPair = std::pair<std::string, std::string>;  // path, name

// Result of one folder list call, decoded for comparison. The entries are copies, and the offsets
// are counted from the start of buffer, so nothing here depends on the address of the block. rc
// starts at 0xFFFF, which differs from each code the tests expect, and terminated stays false if
// no null entry is met.
struct FolderCall {
    uint16_t rc = 0xFFFF;
    std::vector<unsigned char> buffer;
    std::vector<FolderPair> entries;
    std::vector<size_t> pathOffsets, nameOffsets;
    bool terminated = false;
};

// Fills a buffer of exactly size bytes with 0xEE, runs the query on it and walks the entries up to
// the null one. The fill lets a test see which bytes were left alone. The size is narrowed to 16
// bits for the call, so it must not exceed 65535.
FolderCall callFolderList(const std::string &dir, size_t size) {
    FolderCall call;
    call.buffer.assign(size, 0xEE);
    call.rc = DLL_GETFOLDERLIST(dir.c_str(), call.buffer.data(), static_cast<uint16_t>(size));
    const unsigned char *base = call.buffer.data();
    // Only entries lying wholly inside the buffer are read. With a 16-byte entry and a 40-byte
    // buffer, that means entries 0 and 1. If the walk runs out without a null path, terminated
    // remains false and the test that checks it fails.
    for (size_t i = 0; (i + 1) * kEntry <= size; ++i) {
        FolderListEntry entry;
        // The entry is copied out rather than read through a cast pointer, so the helper needs no
        // assumption about the alignment of the byte buffer.
        std::memcpy(&entry, base + i * kEntry, kEntry);
        if (entry.path == nullptr) {
            EXPECT_EQ(entry.name, nullptr) << "terminator at entry " << i;
            call.terminated = true;
            break;
        }
        const auto *path = reinterpret_cast<const unsigned char *>(entry.path);
        const auto *name = reinterpret_cast<const unsigned char *>(entry.name);
        EXPECT_TRUE(path >= base && path < base + size) << "path of entry " << i << " outside the buffer";
        EXPECT_TRUE(name >= base && name < base + size) << "name of entry " << i << " outside the buffer";
        // The expectations above only record a failure and go on. Without this break, building
        // strings from a pointer outside the buffer would read foreign memory and could crash the
        // run instead of reporting it.
        if (!(path >= base && path < base + size && name >= base && name < base + size)) break;
        call.entries.emplace_back(entry.path, entry.name);
        call.pathOffsets.push_back(static_cast<size_t>(path - base));
        call.nameOffsets.push_back(static_cast<size_t>(name - base));
    }
    return call;
}

// Builds one folder record and says whether its directory is made on disk too. Pass false for
// createDirectory when the resulting name cannot or should not be created, such as one with a
// slash in it.
w::Folder folder(std::string base, std::string ext, std::string name, bool createDirectory = true) {
    w::Folder f;
    f.record.baseName = std::move(base);
    f.record.extension = std::move(ext);
    f.record.name = std::move(name);
    f.createDirectory = createDirectory;
    return f;
}

// A cabinet with two folders stored in the opposite order to their names: beta first, alpha
// second. File order decides where strings are placed and which entries survive in a small buffer,
// while sorted order decides how the entries are listed, so a mix-up of the two becomes visible.
struct SmallCabinet {
    TempDir root;
    w::CabinetPaths paths;
    std::string dir, inBasket, outBasket, folderB, folderA;
    SmallCabinet() {
        w::Cabinet cab;
        cab.folders = {folder("B", "F", "beta"), folder("A", "F", "alpha")};
        paths = w::writeCabinet(root.path(), cab);
        dir = paths.cabinetDirectory.string();
        inBasket = root.str() + "/BASKET.IN";
        outBasket = root.str() + "/BASKET.OUT";
        folderB = dir + "/B.F";
        folderA = dir + "/A.F";
    }
    // Strings in the order they are placed: path then name, entry by entry.
    std::vector<std::string> placed() const {
        // The order is that of the index, so beta's strings come before alpha's although alpha is
        // listed first. Strings 2i and 2i+1 belong to the i-th entry made; the offset tables in
        // the layout test rely on this numbering.
        return {inBasket, "In Basket", outBasket, "Out Basket", folderB, "beta", folderA, "alpha"};
    }
    // String bytes (with NULs) of the first n entries.
    size_t stringBytes(size_t n) const {
        size_t total = 0;
        const auto strings = placed();
        // Each entry contributes two strings and each string its NUL. For the name "In Basket"
        // that is 9 + 1 = 10 bytes. n must not exceed 4, the number of entries in this cabinet.
        for (size_t i = 0; i < 2 * n; ++i) total += strings[i].size() + 1;
        return total;
    }
    // The smallest buffer that holds n entries: their strings, the n entries,
    // the terminator, one spare byte and the unused last byte.
    size_t smallestBuffer(size_t n) const { return stringBytes(n) + (n + 1) * kEntry + 2; }
};

// Recomputes the whole placement independently of the returned pointers, then checks the pointers
// against it. The strings run down from the end of the buffer while the entries grow up from the
// start.
TEST(FolderListLayout, EntriesFromStartStringsPackedDownwardsPathAboveNameLastByteUnused) {
    SmallCabinet cab;
    const size_t size = 600;
    FolderCall call = callFolderList(cab.dir, size);
    ASSERT_EQ(call.rc, 0);
    ASSERT_TRUE(call.terminated);

    // Placement: each string directly below the previous one, starting just
    // below the last byte.
    const auto strings = cab.placed();
    std::vector<size_t> offsets;
    // With 600 bytes the cursor starts at 599, the index of the unused last byte. Each string
    // first moves it down by its length plus NUL and then lies there, so the name "In Basket"
    // begins 10 bytes below the path of its entry.
    size_t cursor = size - 1;
    for (const std::string &s : strings) {
        cursor -= s.size() + 1;
        offsets.push_back(cursor);
        // The comparison spans one byte more than the text, so a missing or overwritten NUL fails
        // here as well.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(call.buffer.data()) + cursor, s.size() + 1),
                  s + std::string(1, '\0'))
            << "string " << s << " not at offset " << cursor;
    }
    EXPECT_EQ(call.buffer[size - 1], 0xEE) << "the last byte must never be used";

    // Sorted entries point at the strings placed in file order.
    const std::vector<FolderPair> expected = {
        {cab.inBasket, "In Basket"}, {cab.outBasket, "Out Basket"}, {cab.folderA, "alpha"}, {cab.folderB, "beta"}};
    EXPECT_EQ(call.entries, expected);
    ASSERT_EQ(call.pathOffsets.size(), 4u);
    // Indexes follow the numbering of placed(): the paths sit at 0, 2, 4 and 6 for In, Out, beta
    // and alpha. Sorting swaps only the last two entries, giving 0, 2, 6, 4 here and 1, 3, 7, 5
    // for the names. The strings themselves are not moved by the sort.
    const std::vector<size_t> expectedPathOffsets = {offsets[0], offsets[2], offsets[6], offsets[4]};
    const std::vector<size_t> expectedNameOffsets = {offsets[1], offsets[3], offsets[7], offsets[5]};
    EXPECT_EQ(call.pathOffsets, expectedPathOffsets);
    EXPECT_EQ(call.nameOffsets, expectedNameOffsets);
}

// For each n this tries the computed smallest size and then one byte less. kept[n] is the list
// made from the first n entries in file order, already sorted: with three entries only beta is
// present, and alpha joins it, in front, only when all four fit.
TEST(FolderListSpaceRule, SmallestBufferHoldsExactlyNEntriesAndOneByteLessHoldsOneFewer) {
    SmallCabinet cab;
    const std::vector<std::vector<FolderPair>> kept = {
        {},
        {{cab.inBasket, "In Basket"}},
        {{cab.inBasket, "In Basket"}, {cab.outBasket, "Out Basket"}},
        {{cab.inBasket, "In Basket"}, {cab.outBasket, "Out Basket"}, {cab.folderB, "beta"}},
        {{cab.inBasket, "In Basket"}, {cab.outBasket, "Out Basket"}, {cab.folderA, "alpha"}, {cab.folderB, "beta"}},
    };
    for (size_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE("entries " + std::to_string(n));
        const size_t smallest = cab.smallestBuffer(n);
        FolderCall fits = callFolderList(cab.dir, smallest);
        // A list cut short still returns its entries but reports 102. Only the size for all four
        // entries leaves nothing out, so only that one may answer 0.
        EXPECT_EQ(fits.rc, n == 4 ? 0 : 102);
        EXPECT_TRUE(fits.terminated);
        EXPECT_EQ(fits.entries, kept[n]);
        EXPECT_EQ(fits.buffer[smallest - 1], 0xEE);

        FolderCall tooSmall = callFolderList(cab.dir, smallest - 1);
        EXPECT_EQ(tooSmall.rc, 102);
        EXPECT_TRUE(tooSmall.terminated);
        EXPECT_EQ(tooSmall.entries, kept[n - 1]);
        // This buffer is one byte shorter, so its own last index is smallest - 2. That byte must
        // keep its fill even when space ran out.
        EXPECT_EQ(tooSmall.buffer[smallest - 2], 0xEE);
    }
}

// Three ways of having no room for the first entry: space for the terminator alone, space for an
// entry and a terminator but no strings, and one byte less than a full first entry needs. Each
// must give 102 with the terminator in entry 0.
TEST(FolderListSpaceRule, BufferTooSmallForFirstEntryGivesFullWithTerminatorFirst) {
    SmallCabinet cab;
    for (size_t size : {kEntry, 2 * kEntry, cab.smallestBuffer(1) - 1}) {
        SCOPED_TRACE("size " + std::to_string(size));
        FolderCall call = callFolderList(cab.dir, size);
        EXPECT_EQ(call.rc, 102);
        EXPECT_TRUE(call.terminated);
        EXPECT_TRUE(call.entries.empty());
    }
}

TEST(FolderListSpaceRule, BufferSmallerThanOneEntryIsNeverOverrun) {
    SmallCabinet cab;
    // Neither size can hold even a terminator, so the only allowed result is the code. The braces
    // around 1 give it type size_t, because the list needs a single element type. callFolderList
    // is not used here, as there is no entry to decode.
    for (size_t size : {size_t{1}, kEntry - 1}) {
        // An exact-size heap block: the sanitizer build catches any overrun.
        std::unique_ptr<unsigned char[]> block(new unsigned char[size]);
        std::memset(block.get(), 0xEE, size);
        EXPECT_EQ(DLL_GETFOLDERLIST(cab.dir.c_str(), block.get(), static_cast<uint16_t>(size)), 102);
    }
}

// One sort example. Each index in expectedOrder refers to the position in names, not to a buffer
// entry, because the two baskets come before the folders.
struct SortCase {
    const char *title;
    std::vector<std::string> names;   // file order, after the baskets
    std::vector<size_t> expectedOrder;  // indexes into names
};

// The parameterised cases run under a suite name prefixed with "Cases/", so the plain TESTs
// further down can use this same suite name without mixing two fixture types.
class FolderListExchangeSort : public ::testing::TestWithParam<SortCase> {};

// Expected orders simulated by hand: for p from the third entry to the one
// before the last, for every later q, swap when name(p) > name(q), folding
// only A..Z.
TEST_P(FolderListExchangeSort, OrderFollowsTheExchangeStepsNotTheFileOrder) {
    const SortCase &c = GetParam();
    TempDir root;
    w::Cabinet cab;
    for (size_t i = 0; i < c.names.size(); ++i)
        cab.folders.push_back(folder("F" + std::to_string(i), "FLD", c.names[i]));
    const auto paths = w::writeCabinet(root.path(), cab);
    const std::string dir = paths.cabinetDirectory.string();

    // 65535 is the largest size the 16-bit parameter can carry, which leaves room for every folder
    // of these cases, so the order is tested without any cutting.
    FolderCall call = callFolderList(dir, 65535);
    ASSERT_EQ(call.rc, 0);
    std::vector<FolderPair> expected = {{root.str() + "/BASKET.IN", "In Basket"},
                                        {root.str() + "/BASKET.OUT", "Out Basket"}};
    // The base name carries the file position, so the path tells which of several folders with the
    // same name ended up where. Comparing the names alone could not show a wrong order among
    // equals.
    for (size_t index : c.expectedOrder)
        expected.emplace_back(dir + "/F" + std::to_string(index) + ".FLD", c.names[index]);
    EXPECT_EQ(call.entries, expected);
}

// Trace of the first case, with folders F0 beta, F1 Alpha, F2 alpha. At p=0, beta is greater than
// Alpha, so they swap to F1 F0 F2; Alpha and alpha fold equal and stay. At p=1, beta is greater
// than alpha and swaps, giving F1 F2 F0, hence {1, 2, 0}. Equal names do not swap with each other,
// but a swap with a third name can carry one past another.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderListExchangeSort,
    ::testing::Values(
        SortCase{"FoldedEqualKeepExchangeOrder", {"beta", "Alpha", "alpha"}, {1, 2, 0}},
        // Stable sorting would give al Alpha alpha beta BETA Beta.
        SortCase{"SixNamesWithFoldedTies", {"beta", "Alpha", "BETA", "alpha", "Beta", "al"}, {5, 3, 1, 0, 4, 2}},
        // Identical names: the exchange steps leave them as F2, F1, F4.
        SortCase{"IdenticalNamesReordered", {"x", "same", "same", "a", "same"}, {3, 2, 1, 4, 0}},
        // Only A..Z fold; '[' and '_' lie below the folded letters; bytes above
        // 0x7F compare unsigned, after every letter.
        SortCase{"FoldOnlyLettersUnsignedBytes", {"\xE4", "Za", "_a", "[b", "za"}, {3, 2, 1, 4, 0}},
        SortCase{"PrefixComparesSmaller", {"abc", "ab", "ABCD", "a"}, {3, 1, 0, 2}},
        SortCase{"SingleFolderUntouched", {"zz"}, {0}}),
    [](const ::testing::TestParamInfo<SortCase> &p) { return std::string(p.param.title); });

// A directory given without a slash yields no basket entries, so folders occupy entries 0 and 1.
// The sort still begins at the third entry: d and c stay in front although they are the greatest
// names, and only b and a are exchanged.
TEST(FolderListExchangeSort, DirectoryWithoutSlashKeepsFirstTwoFoldersInFileOrder) {
    TempDir root;
    w::Cabinet cab;
    cab.directoryName = "CAB";
    cab.folders = {folder("F0", "FLD", "d"), folder("F1", "FLD", "c"), folder("F2", "FLD", "b"),
                   folder("F3", "FLD", "a")};
    w::writeCabinet(root.path(), cab);
    // The query gets the bare name "CAB", which can be found only relative to the current
    // directory, so the test has to move into the temporary root for the call.
    ScopedCwd cwd(root.path());
    FolderCall call = callFolderList("CAB", 4000);
    ASSERT_EQ(call.rc, 0);
    const std::vector<FolderPair> expected = {
        {"CAB/F0.FLD", "d"}, {"CAB/F1.FLD", "c"}, {"CAB/F3.FLD", "a"}, {"CAB/F2.FLD", "b"}};
    EXPECT_EQ(call.entries, expected);
}

// The boundary of the same rule: with only two entries there is no third one to start from, so b
// stays before a.
TEST(FolderListExchangeSort, DirectoryWithoutSlashAndTwoFoldersIsNotSorted) {
    TempDir root;
    w::Cabinet cab;
    cab.directoryName = "CAB";
    cab.folders = {folder("F0", "FLD", "b"), folder("F1", "FLD", "a")};
    w::writeCabinet(root.path(), cab);
    ScopedCwd cwd(root.path());
    FolderCall call = callFolderList("CAB", 4000);
    ASSERT_EQ(call.rc, 0);
    const std::vector<FolderPair> expected = {{"CAB/F0.FLD", "b"}, {"CAB/F1.FLD", "a"}};
    EXPECT_EQ(call.entries, expected);
}

// One header example with the code it must give. withFolder is false for files that end within or
// right after the header, since a folder record written after a short header would fill it up to
// 20 bytes.
struct HeaderCase {
    const char *title;
    std::string header;
    uint16_t expectedCode;
    bool withFolder = true;  // a header shorter than 20 bytes must end the file
};

class FolderListHeader : public ::testing::TestWithParam<HeaderCase> {};

// A rejected header still leaves both basket entries in the list, together with the code. This
// differs from a missing index, where not even the baskets appear.
TEST_P(FolderListHeader, CodeAndKeptBasketEntries) {
    const HeaderCase &c = GetParam();
    TempDir root;
    w::Cabinet cab;
    cab.header = c.header;
    if (c.withFolder) cab.folders = {folder("F0", "FLD", "Folder")};
    const auto paths = w::writeCabinet(root.path(), cab);
    FolderCall call = callFolderList(paths.cabinetDirectory.string(), 4000);
    EXPECT_EQ(call.rc, c.expectedCode);
    EXPECT_TRUE(call.terminated);
    std::vector<FolderPair> expected = {{root.str() + "/BASKET.IN", "In Basket"},
                                        {root.str() + "/BASKET.OUT", "Out Basket"}};
    if (c.expectedCode == 0 && c.withFolder) expected.emplace_back(paths.cabinetDirectory.string() + "/F0.FLD", "Folder");
    EXPECT_EQ(call.entries, expected);
}

// The header is 20 bytes: 11 characters of signature and 9 that are not looked at. Only the
// signature is compared, and its case matters. The case with an inner NUL passes the length 20
// explicitly, because a string made from the literal alone would stop at that NUL after 10
// characters. With 11 + 8 = 19 bytes the header is incomplete and gives 101.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderListHeader,
    ::testing::Values(HeaderCase{"Valid", std::string("CIM KEYFILE") + std::string(9, '\0'), 0},
                      HeaderCase{"UninterpretedTailIgnored", "CIM KEYFILEXXXXXXXXX", 0},
                      HeaderCase{"LowerCaseSignature", std::string("cim keyfile") + std::string(9, '\0'), 101},
                      HeaderCase{"NulBeforeEleventhCharacter", std::string("CIM KEYFIL\0XXXXXXXXX", 20), 101},
                      HeaderCase{"NineteenBytes", std::string("CIM KEYFILE") + std::string(8, '\0'), 101, false},
                      HeaderCase{"EmptyFile", "", 101, false}, HeaderCase{"HeaderOnly", "CIM KEYFILE.........", 0, false}),
    [](const ::testing::TestParamInfo<HeaderCase> &p) { return std::string(p.param.title); });

// The baskets are confirmed to exist first, so their absence from the list can only come from the
// missing index. The query must have an index before it makes any entry.
TEST(FolderListCodes, MissingIndexGivesNoCabinetAndOnlyTheTerminatorEvenWithBaskets) {
    TempDir root;
    w::Cabinet cab;
    cab.writeIndex = false;
    const auto paths = w::writeCabinet(root.path(), cab);
    ASSERT_TRUE(fs::is_directory(paths.inBasket));
    FolderCall call = callFolderList(paths.cabinetDirectory.string(), 4000);
    EXPECT_EQ(call.rc, 100);
    EXPECT_TRUE(call.terminated);
    EXPECT_TRUE(call.entries.empty());
}

// A directory that does not exist is answered like a cabinet without an index: code 100 and a list
// that consists of the terminator.
TEST(FolderListCodes, MissingDirectoryGivesNoCabinet) {
    TempDir root;
    FolderCall call = callFolderList(root.str() + "/nothing", 4000);
    EXPECT_EQ(call.rc, 100);
    EXPECT_TRUE(call.terminated);
    EXPECT_TRUE(call.entries.empty());
}

// The basket entries are derived from the cabinet's parent directory and do not depend on being
// found on disk. A valid header without records therefore gives exactly two entries and code 0.
TEST(FolderListCodes, HeaderOnlyGivesExactlyBasketsEvenWhenBasketDirectoriesAreMissing) {
    TempDir root;
    w::Cabinet cab;
    cab.createBaskets = false;
    const auto paths = w::writeCabinet(root.path(), cab);
    FolderCall call = callFolderList(paths.cabinetDirectory.string(), 4000);
    EXPECT_EQ(call.rc, 0);
    const std::vector<FolderPair> expected = {{root.str() + "/BASKET.IN", "In Basket"},
                                              {root.str() + "/BASKET.OUT", "Out Basket"}};
    EXPECT_EQ(call.entries, expected);
}

// 42 entries cannot fit in 800 bytes, but how many do depends on the length of the temporary path.
// The test therefore checks bounds, not an exact count: more than the two baskets, fewer than all.
TEST(FolderListCodes, FullBufferKeepsEntriesAlreadyMadeAndTerminates) {
    TempDir root;
    w::Cabinet cab;
    for (int i = 0; i < 40; ++i) cab.folders.push_back(folder("F" + std::to_string(i), "FLD", "N" + std::to_string(i)));
    const auto paths = w::writeCabinet(root.path(), cab);
    FolderCall call = callFolderList(paths.cabinetDirectory.string(), 800);
    EXPECT_EQ(call.rc, 102);
    EXPECT_TRUE(call.terminated);
    ASSERT_GE(call.entries.size(), 3u);
    EXPECT_LT(call.entries.size(), 42u);
    EXPECT_EQ(call.entries[0].second, "In Basket");
    EXPECT_EQ(call.entries[1].second, "Out Basket");
}

// Covers the record edges in one cabinet: an empty base name marks a slot to skip, a text may fill
// its field without a NUL, and an empty extension still leaves the dot in the path, as in
// "NOEXT.".
TEST(FolderListRecords, FieldsCutAtNulAndWidthUnusedSlotsAndPartialTrailerSkipped) {
    TempDir root;
    w::Cabinet cab;
    w::Folder unused = folder("", "XYZ", "ghost", false);
    w::Folder full = folder("FOLDER01", "FLD", "Nineteen characters");
    w::Folder raw;
    // Thirty raw bytes split as 8 + 3 + 19. "AB", NUL and five Z make the base name, "C", NUL and
    // Z the extension, and "nm", NUL and 16 more characters the name. Reading past the NUL of a
    // field would bring the filler into the path or the name.
    raw.record.raw = std::string("AB\0ZZZZZC\0Znm\0garbage-garbage-", 30);
    raw.createDirectory = false;
    w::Folder noExt = folder("NOEXT", "", "No extension");
    cab.folders = {unused, full, raw, noExt};
    // One byte short of a 30-byte record. The incomplete rest must end the reading quietly,
    // without an entry and without an error code.
    cab.trailer = std::string(29, 'Q');
    const auto paths = w::writeCabinet(root.path(), cab);
    const std::string dir = paths.cabinetDirectory.string();
    // Guards the test data: the name must be exactly as long as its field, so that there is no
    // room for a NUL and the width alone ends it.
    ASSERT_EQ(std::string("Nineteen characters").size(), 19u);

    FolderCall call = callFolderList(dir, 4000);
    ASSERT_EQ(call.rc, 0);
    const std::vector<FolderPair> expected = {{root.str() + "/BASKET.IN", "In Basket"},
                                              {root.str() + "/BASKET.OUT", "Out Basket"},
                                              {dir + "/FOLDER01.FLD", "Nineteen characters"},
                                              {dir + "/AB.C", "nm"},
                                              {dir + "/NOEXT.", "No extension"}};
    EXPECT_EQ(call.entries, expected);
}

// The directory name is base, dot, extension. "." with an empty extension becomes "..", the parent
// directory, and is skipped, as are names with a slash in either part. ".." with an empty
// extension becomes "...", an ordinary name, so it must be kept: the check applies to the joined
// name, not to the parts.
TEST(FolderListRecords, UnsafeDirectoryNamesAreSkipped) {
    TempDir root;
    w::Cabinet cab;
    cab.folders = {folder(".", "", "dotdot", false), folder("a/b", "", "slash in base", false),
                   folder("X", "/", "slash in extension", false), folder("OK", "FLD", "kept"),
                   folder("..", "", "three dots")};
    const auto paths = w::writeCabinet(root.path(), cab);
    const std::string dir = paths.cabinetDirectory.string();
    FolderCall call = callFolderList(dir, 4000);
    ASSERT_EQ(call.rc, 0);
    const std::vector<FolderPair> expected = {{root.str() + "/BASKET.IN", "In Basket"},
                                              {root.str() + "/BASKET.OUT", "Out Basket"},
                                              {dir + "/OK.FLD", "kept"},
                                              {dir + "/...", "three dots"}};
    EXPECT_EQ(call.entries, expected);
}

// The cabinet is built by hand here because the names on disk must differ in case from those in
// the index. A found directory is reported as spelt on disk; one that is not found keeps the
// spelling of its record.
TEST(FolderListFixedNames, FoundCaseInsensitivelyAndPathsAreThoseOnDisk) {
    TempDir root;
    const fs::path dir = root.path() / "CABINET";
    fs::create_directories(dir / "folder01.fld");
    fs::create_directories(root.path() / "basket.in");
    fs::create_directories(root.path() / "Basket.Out");
    w::CabinetIndex index;
    index.records = {w::FolderRecord{"FOLDER01", "FLD", "Lower on disk", std::nullopt},
                     w::FolderRecord{"MISSING", "FLD", "Not on disk", std::nullopt}};
    w::writeBytes(dir / "cabinet.dat", w::encode(index));

    FolderCall call = callFolderList(dir.string(), 4000);
    ASSERT_EQ(call.rc, 0);
    const std::vector<FolderPair> expected = {{root.str() + "/basket.in", "In Basket"},
                                              {root.str() + "/Basket.Out", "Out Basket"},
                                              {dir.string() + "/folder01.fld", "Lower on disk"},
                                              {dir.string() + "/MISSING.FLD", "Not on disk"}};
    EXPECT_EQ(call.entries, expected);
}

// Puts other spellings beside the exact ones, which needs a file system that tells case apart. If
// the lower-case index were chosen, its contents have no valid signature and the call could not
// return 0.
TEST(FolderListFixedNames, ExactNameWinsOverOtherCase) {
    TempDir root;
    w::Cabinet cab;
    cab.folders = {folder("F0", "FLD", "exact")};
    const auto paths = w::writeCabinet(root.path(), cab);
    fs::create_directories(root.path() / "basket.in");
    fs::create_directories(paths.cabinetDirectory / "f0.fld");
    // A lower-case index with other contents must not be read.
    w::writeBytes(paths.cabinetDirectory / "cabinet.dat", "garbage");
    FolderCall call = callFolderList(paths.cabinetDirectory.string(), 4000);
    ASSERT_EQ(call.rc, 0);
    const std::vector<FolderPair> expected = {{root.str() + "/BASKET.IN", "In Basket"},
                                              {root.str() + "/BASKET.OUT", "Out Basket"},
                                              {paths.cabinetDirectory.string() + "/F0.FLD", "exact"}};
    EXPECT_EQ(call.entries, expected);
}

// Calls the exported function directly, with no KAVRININIT before it. Unlike the message list and
// the thread map, this query does not need the library to be initialised.
TEST(FolderListCAbi, ExportGivesTheSameListWithoutInitialisation) {
    SmallCabinet cab;
    std::vector<unsigned char> buffer(600, 0xEE);
    ASSERT_EQ(DLL_GETFOLDERLIST(cab.dir.c_str(), buffer.data(), 600), 0);
    FolderListEntry third;
    // Entry 2 is the first one after the baskets, and so the first one the sort may change.
    // Finding alpha here, though beta comes first in the index, shows that the exported call sorts
    // too. The copied pointers still refer to buffer, which must outlive them.
    std::memcpy(&third, buffer.data() + 2 * kEntry, kEntry);
    ASSERT_NE(third.path, nullptr);
    EXPECT_EQ(std::string(third.path), cab.folderA);
    EXPECT_EQ(std::string(third.name), "alpha");
}

// ============================================================================
// Message list
// ============================================================================

struct Expected {
    // What one message record should contain. The eight texts are kept as strings so that both
    // their contents and the bytes they take can be derived from the same data.
    std::string path;
    uint16_t type;
    std::string senderName, senderId, recipientName, recipientId, subject, forum, section;
    uint32_t time;
    std::string dateText;

    // This is the order in which the texts lie in the strings area and the order of the pointers
    // in expectRecord. The two lists must be changed together, or texts would be compared with the
    // wrong field.
    std::vector<std::string> texts() const {
        return {path, senderName, senderId, recipientName, recipientId, subject, forum, section};
    }
    size_t stringBytes() const {
        size_t n = 0;
        // An empty text still takes one byte for its NUL. A record without recipient, forum and
        // section therefore uses four bytes for those four texts.
        for (const auto &t : texts()) n += t.size() + 1;
        return n;
    }
};

// Owns a records area and a strings area and describes them in b, the structure handed to the
// query. A test may point b at other blocks during a call; the accessors go through b, so they
// follow such a move while the original blocks stay owned here. Copying is deleted because b would
// still point into the source object.
class Areas {
public:
    Areas(size_t recordBytes, size_t stringBytes)
        : records_(new unsigned char[recordBytes ? recordBytes : 1]), strings_(new char[stringBytes ? stringBytes : 1]) {
        // The two fills differ from each other and from zero. Fields that must be zero thus have
        // to be written by the query, and a call that must touch nothing can be checked byte by
        // byte.
        std::memset(records_.get(), 0xAA, recordBytes);
        std::memset(strings_.get(), 0x55, stringBytes);
        b.recordsStart = records_.get();
        b.recordsSize = static_cast<uint32_t>(recordBytes);
        b.recordsUsed = 0;
        b.stringsStart = strings_.get();
        b.stringsSize = static_cast<uint32_t>(stringBytes);
        b.stringsUsed = 0;
    }
    Areas(const Areas &) = delete;
    Areas &operator=(const Areas &) = delete;

    // Returns a copy of slot i and does not look at recordsUsed, so it can also read a slot that
    // was never filled. The caller must keep i within the area.
    MessageListRecord record(size_t i) const {
        MessageListRecord r;
        std::memcpy(&r, static_cast<const unsigned char *>(b.recordsStart) + i * kSlot, sizeof r);
        return r;
    }
    const unsigned char *slotBytes(size_t i) const {
        return static_cast<const unsigned char *>(b.recordsStart) + i * kSlot;
    }

    MessageListBuffers b{};

private:
    std::unique_ptr<unsigned char[]> records_;
    std::unique_ptr<char[]> strings_;
};

// Tests against the bounds held in b at the time of the check. After an area has been moved, a
// pointer into the old block counts as outside.
bool inside(const char *p, const MessageListBuffers &b) {
    return p != nullptr && p >= b.stringsStart && p < b.stringsStart + b.stringsSize;
}

// Checks record i against its expected values, including where its texts lie:
// contiguous, in field order, from stringOffset of the strings area.
void expectRecord(const Areas &areas, size_t i, const Expected &e, std::optional<size_t> stringOffset = {}) {
    SCOPED_TRACE("record " + std::to_string(i) + " " + e.path);
    const MessageListRecord r = areas.record(i);
    const char *ptrs[8] = {r.path, r.senderName, r.senderId, r.recipientName, r.recipientId,
                           r.subject, r.forum, r.section};
    const auto texts = e.texts();
    for (size_t f = 0; f < 8; ++f) {
        // This must be fatal, because the next line reads the text through the pointer. It ends
        // only this helper, not the calling test, so the test goes on with its next check.
        ASSERT_TRUE(inside(ptrs[f], areas.b)) << "text " << f << " outside the strings area";
        EXPECT_EQ(std::string(ptrs[f]), texts[f]) << "text " << f;
    }
    // The packing is checked only when the caller knows where the record's texts begin. The offset
    // then advances by each length plus one, so any gap, overlap or change of order among the
    // eight texts shows.
    if (stringOffset) {
        size_t offset = *stringOffset;
        for (size_t f = 0; f < 8; ++f) {
            EXPECT_EQ(ptrs[f], areas.b.stringsStart + offset) << "text " << f << " not packed";
            offset += texts[f].size() + 1;
        }
    }
    EXPECT_EQ(r.type, e.type);
    EXPECT_EQ(r.time, e.time);
    EXPECT_EQ(std::string(r.dateText, strnlen(r.dateText, sizeof r.dateText)), e.dateText);
    // The bounded length must be smaller than the field, which means a NUL lies within it. The
    // line above reads the text with the same bound, so a field without a NUL fails here without
    // being read past its end.
    EXPECT_LT(strnlen(r.dateText, sizeof r.dateText), sizeof r.dateText);
    EXPECT_EQ(r.mark, 0);
    // The area was filled with 0xAA, so zeros here prove that the query clears the reserved bytes
    // of every record it makes.
    for (size_t k = 0; k < sizeof r.reserved; ++k) EXPECT_EQ(r.reserved[k], 0) << "reserved byte " << k;
}

// A null path marks the end of the list. The other fields of that slot are deliberately not
// checked.
void expectTerminator(const Areas &areas, size_t i) {
    const MessageListRecord r = areas.record(i);
    EXPECT_EQ(r.path, nullptr) << "no terminator at slot " << i;
}

// A forum message whose texts are short and distinct per index.
w::ForumMessageFile forumMessage(int n) {
    w::ForumMessageFile f;
    f.common.subject = "Subject " + std::to_string(n);
    // This moment is 9194 days after the start of 1970 plus 50589 seconds: 9194 * 86400 + 50589 =
    // 794412189, the value forumExpected uses. No shift for a time zone is involved.
    f.common.created = w::cimDate(1995, 3, 5, 14, 3, 9);
    f.commonMessage.authorName = "Author " + std::to_string(n);
    f.commonMessage.authorAddress = "7000" + std::to_string(n);
    f.commonMessage.recipientName = "To " + std::to_string(n);
    f.commonMessage.recipientAddress = "8000" + std::to_string(n);
    f.forumMessage.sectionName = "Sec";
    f.forumMessage.serviceName = "SVC";
    f.forumMessage.forumName = w::PString("Forum");
    return f;
}

// The counterpart of forumMessage: the two must be changed together. The number 2 is the type of a
// forum message, and the date text gives month, day and year.
Expected forumExpected(const std::string &dir, const std::string &name, int n) {
    return Expected{dir + "/" + name,      2,
                    "Author " + std::to_string(n), "7000" + std::to_string(n),
                    "To " + std::to_string(n),     "8000" + std::to_string(n),
                    "Subject " + std::to_string(n), "Forum",
                    "Sec",                          794412189u,
                    "03/05/95"};
}

// The zero padding makes name order equal to number order up to 999. Without it m10 would be
// listed before m2, and the expected records, kept in the order of n, would no longer match the
// slots.
std::string numberedName(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "m%03d.msg", n);
    return buf;
}

// A folder of count forum messages m001.msg, m002.msg, ...
std::vector<Expected> writeForumFolder(const fs::path &dir, int count) {
    std::vector<Expected> expected;
    // The directory is made before the loop, so a count of zero still leaves an existing, empty
    // folder.
    fs::create_directories(dir);
    for (int n = 1; n <= count; ++n) {
        w::write(dir / numberedName(n), forumMessage(n));
        expected.push_back(forumExpected(dir.string(), numberedName(n), n));
    }
    return expected;
}

// Sums the first count records. Tests use it both to size a strings area exactly and to predict
// stringsUsed, so count must not exceed the number of expected records.
size_t stringBytes(const std::vector<Expected> &e, size_t count) {
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) n += e[i].stringBytes();
    return n;
}

// Gives each test its own engine and directory. The failed assertion in SetUp would keep the test
// body from running with an engine that is not initialised.
class MessageList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(lib.init(), 0); }
    kavrin::Engine lib;
    TempDir root;
};

// Writes one file of each listed kind, with different values in fields that could be confused with
// each other, and compares all records. The names a to e fix the order of the list.
TEST_F(MessageList, EveryFieldOfEveryKindFromItsOwnRecord) {
    const fs::path dir = root.path() / "FOLDER.FLD";
    const std::string d = dir.string();

    // The mail has a subject, a creator and a service at the outer level and other values inside.
    // The record must take the subject from the outer part but the sender from the inner author,
    // and the recipient from the first of the two primary ones.
    w::EMailFile mail;
    mail.common.subject = "Mail subject";
    mail.common.creatorName = "Mail creator";
    mail.common.serviceName = "Mail service";
    mail.common.created = w::cimDate(1995, 3, 5, 14, 3, 9);
    mail.message.subject = "Inner subject";
    mail.message.authorName = "J\xE4ger Author";
    mail.message.authorAddress = "70001,1";
    mail.message.primary = {w::recipient("Bob Recipient", "70002,2"), w::recipient("Carl", "70003,3")};
    w::write(dir / "a.plx", mail);

    w::ForumMessageFile msg;
    msg.common.subject = "Forum subject";
    msg.common.creatorName = "Msg creator";
    msg.common.created = w::cimDate(1999, 12, 31, 23, 59, 59);
    msg.commonMessage.subject = "Inner forum subject";
    msg.commonMessage.authorName = "Fred";
    msg.commonMessage.authorAddress = "70004,4";
    msg.commonMessage.recipientName = "All";
    msg.commonMessage.recipientAddress = "";
    msg.forumMessage.sectionName = "General";
    msg.forumMessage.serviceName = "SVCF";
    msg.forumMessage.forumName = w::PString("Pets Forum");
    w::write(dir / "b.msg", msg);

    w::ForumThreadFile thd;
    thd.common.subject = "Thread subject";
    thd.common.creatorName = "Thread creator";
    thd.common.created = w::cimDate(2010, 7, 4, 8, 30, 0);
    thd.thread.serviceName = "SVCT";
    thd.thread.sectionName = "Sec T";
    thd.thread.forumName = "Thread Forum";
    thd.thread.subject = "Inner thread subject";
    // The sender and recipient of a thread are those of its first message. The second message
    // exists only to show that its author is not taken.
    w::ForumThreadMessage first;
    first.header.messageId = 5;
    first.header.authorName = "Tom";
    first.header.authorAddress = "70005,5";
    first.header.recipientName = "Ann";
    first.header.recipientAddress = "70006,6";
    w::ForumThreadMessage second;
    second.header.messageId = 6;
    second.header.parentId = 5;
    second.header.authorName = "Second";
    second.header.authorAddress = "2";
    thd.messages = {first, second};
    w::write(dir / "c.thd", thd);

    // The article and the news story fill the sender from different fields: the article from its
    // service name, the story from its creator name. Both files set both fields, so taking the
    // wrong one is noticed. Sender ID and recipient stay empty.
    w::DisplayArticleFile art;
    art.common.subject = "Article subject";
    art.common.creatorName = "Art creator";
    art.common.serviceName = "Article Service";
    art.common.created = w::cimDate(2001, 3, 5);
    w::write(dir / "d.art", art);

    w::NewsStoryFile nws;
    nws.common.subject = "News subject";
    nws.common.creatorName = "News Creator";
    nws.common.serviceName = "News Service";
    nws.common.created = w::cimDate(1970, 1, 1);
    nws.story.wireId = "Wire";
    nws.story.title = "Title";
    w::write(dir / "e.nws", nws);

    // The year in the date text is the year minus 1900, without cutting it to two digits: 1995
    // gives 95, 2001 gives 101 and 2010 gives 110. The time of the last record is 0, a valid value
    // for the start of 1970.
    const std::vector<Expected> expected = {
        {d + "/a.plx", 1, "J\xE4ger Author", "70001,1", "Bob Recipient", "70002,2", "Mail subject", "", "",
         794412189u, "03/05/95"},
        {d + "/b.msg", 2, "Fred", "70004,4", "All", "", "Forum subject", "Pets Forum", "General", 946684799u,
         "12/31/99"},
        {d + "/c.thd", 3, "Tom", "70005,5", "Ann", "70006,6", "Thread subject", "Thread Forum", "Sec T",
         1278232200u, "07/04/110"},
        {d + "/d.art", 5, "Article Service", "", "", "", "Article subject", "", "", 983750400u, "03/05/101"},
        {d + "/e.nws", 6, "News Creator", "", "", "", "News subject", "", "", 0u, "01/01/70"},
    };

    Areas areas(10 * kSlot, 4096);
    ASSERT_EQ(kavrin::getMessageList(lib, d, areas.b), 0);
    // Five records and the terminator make six used slots. The terminator adds nothing to the
    // strings area, so that count covers the five records only.
    EXPECT_EQ(areas.b.recordsUsed, 6 * kSlot);
    EXPECT_EQ(areas.b.stringsUsed, stringBytes(expected, 5));
    // The texts of one record begin where those of the record before end, so a running offset must
    // match across the whole list.
    size_t offset = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        expectRecord(areas, i, expected[i], offset);
        offset += expected[i].stringBytes();
    }
    expectTerminator(areas, 5);
}

// An absent forum name differs from an empty one: here the optional is reset, and the record must
// then show the service name in the forum field. The other texts stay as forumMessage set them.
TEST_F(MessageList, ForumNameDefaultsToServiceNameWhenAbsent) {
    const fs::path dir = root.path() / "F";
    w::ForumMessageFile msg = forumMessage(1);
    msg.forumMessage.forumName.reset();
    msg.forumMessage.serviceName = "Service As Forum";
    w::write(dir / "x.msg", msg);
    Expected e = forumExpected(dir.string(), "x.msg", 1);
    e.forum = "Service As Forum";
    Areas areas(4 * kSlot, 1024);
    ASSERT_EQ(kavrin::getMessageList(lib, dir.string(), areas.b), 0);
    expectRecord(areas, 0, e, 0);
    expectTerminator(areas, 1);
}

// Describes the two lists a mail may carry. The further list is optional, so a case can tell an
// absent list from one that is there but empty.
struct RecipientCase {
    const char *title;
    std::vector<w::RecipientEntry> primary;
    std::optional<std::vector<w::RecipientEntry>> further;
    std::string name, id;
};

// The fixture already derives from the gtest base class, so the parameter comes in through
// WithParamInterface. Deriving from TestWithParam as well would bring in that base a second time.
class MessageListEMailRecipient : public MessageList, public ::testing::WithParamInterface<RecipientCase> {};

// The first primary entry wins, then the first of the further list, and otherwise both recipient
// texts are empty. Empty means a pointer to a NUL, not a null pointer, because the test builds
// strings from them.
TEST_P(MessageListEMailRecipient, FirstOfThePrimaryListsOrEmpty) {
    const RecipientCase &c = GetParam();
    const fs::path dir = root.path() / "F";
    w::EMailFile mail;
    mail.common.subject = "S";
    mail.message.authorName = "A";
    mail.message.authorAddress = "1";
    mail.message.primary = c.primary;
    mail.message.furtherPrimary = c.further;
    w::write(dir / "m.plx", mail);
    Areas areas(4 * kSlot, 1024);
    ASSERT_EQ(kavrin::getMessageList(lib, dir.string(), areas.b), 0);
    ASSERT_NE(areas.record(0).path, nullptr);
    EXPECT_EQ(std::string(areas.record(0).recipientName), c.name);
    EXPECT_EQ(std::string(areas.record(0).recipientId), c.id);
    expectTerminator(areas, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageListEMailRecipient,
    ::testing::Values(
        RecipientCase{"NeitherList", {}, std::nullopt, "", ""},
        RecipientCase{"BothEmpty", {}, std::vector<w::RecipientEntry>{}, "", ""},
        RecipientCase{"OnlyFurther", {}, std::vector<w::RecipientEntry>{w::recipient("F1", "11"), w::recipient("F2", "22")},
                      "F1", "11"},
        RecipientCase{"PrimaryBeforeFurther", {w::recipient("P1", "33")},
                      std::vector<w::RecipientEntry>{w::recipient("F1", "11")}, "P1", "33"}),
    [](const ::testing::TestParamInfo<RecipientCase> &p) { return std::string(p.param.title); });

// Puts one valid message among files that each break a single condition, then expects the call to
// succeed with only the qualifying files. Starting from valid content isolates the reason for each
// exclusion.
TEST_F(MessageList, FilesThatDoNotQualifyAreLeftOutSilently) {
    const fs::path dir = root.path() / "F";
    fs::create_directories(dir);
    auto put = [&](const std::string &name, const w::Bytes &bytes) { w::writeBytes(dir / name, bytes); };

    w::ForumMessageFile ok = forumMessage(1);
    put("ok.msg", w::encode(ok));

    w::ForumMessageFile vis001 = forumMessage(2);
    vis001.common.markPart2 = "001";
    put("vis001.msg", w::encode(vis001));

    w::ForumMessageFile lower = forumMessage(3);
    lower.common.markPart1 = "vis";
    put("lower.msg", w::encode(lower));

    w::ForumMessageFile type4 = forumMessage(4);
    type4.common.kind = 4;
    put("type4.msg", w::encode(type4));

    w::ForumMessageFile type7 = forumMessage(5);
    type7.common.kind = 7;
    put("type7.msg", w::encode(type7));

    // One cut leaves 9 bytes and the other 20, so the reading fails at two different depths of the
    // same message. Neither may end the listing or change the result code.
    put("short.msg", w::truncated(w::encode(forumMessage(6)), 9));
    put("headonly.msg", w::truncated(w::encode(forumMessage(6)), 20));

    // The stored count is raised to 2, and a forum message with that count does not qualify.
    w::ForumMessageFile twoRecipients = forumMessage(7);
    twoRecipients.commonMessage.recipientCount = 2;
    put("two.msg", w::encode(twoRecipients));

    // A thread without messages has no first message to supply sender and recipient, so it is left
    // out here. The thread map treats such a file differently and returns an empty map with code
    // 0.
    w::ForumThreadFile noMessages;
    noMessages.thread.forumName = "Empty";
    put("empty.thd", w::encode(noMessages));

    // 100 + 27 = 127 recipients across the two lists, against 100 + 26 = 126 in the file below,
    // which is still listed. The limit thus applies to both lists together.
    w::EMailFile tooMany;
    for (int i = 0; i < 100; ++i) tooMany.message.primary.push_back(w::recipient("P", "1"));
    tooMany.message.furtherPrimary = std::vector<w::RecipientEntry>(27, w::recipient("Q", "2"));
    put("toomany.plx", w::encode(tooMany));

    w::EMailFile most;
    most.common.subject = "Most";
    most.message.authorName = "Most author";
    for (int i = 0; i < 100; ++i) most.message.primary.push_back(w::recipient("P" + std::to_string(i), "1"));
    most.message.furtherPrimary = std::vector<w::RecipientEntry>(26, w::recipient("Q", "2"));
    // Only the MessageHeader is read: a broken EMailHeader after it does not matter.
    w::Layout layout;
    const w::Bytes mostBytes = w::encode(most, &layout);
    // The cut leaves a single byte after the end of the message part, whose position encode has
    // recorded in layout. The file must still be listed, because that part is complete.
    put("most.plx", w::truncated(mostBytes, layout.end("message") + 1));

    // The content is valid, so only the leading dot keeps this file out. The next entry has a
    // fitting name but is a directory.
    put(".hidden.msg", w::encode(forumMessage(8)));
    fs::create_directories(dir / "sub.msg");

    Areas areas(20 * kSlot, 8192);
    ASSERT_EQ(kavrin::getMessageList(lib, dir.string(), areas.b), 0);
    // Two records and the terminator. most.plx sorts before ok.msg, so it takes slot 0. This check
    // must be fatal, since the texts of both slots are read next.
    ASSERT_EQ(areas.b.recordsUsed, 3 * kSlot);
    EXPECT_EQ(std::string(areas.record(0).path), dir.string() + "/most.plx");
    EXPECT_EQ(std::string(areas.record(0).senderName), "Most author");
    EXPECT_EQ(std::string(areas.record(0).recipientName), "P0");
    expectRecord(areas, 1, forumExpected(dir.string(), "ok.msg", 1));
    expectTerminator(areas, 2);
}

// The same limit as for two lists, now within the primary list alone: 126 recipients are listed
// and 127 are not. The file that fails leaves no record and no error code.
TEST_F(MessageList, OneHundredTwentySevenPrimaryRecipientsExceedTheWorkBuffer) {
    const fs::path dir = root.path() / "F";
    for (int count : {126, 127}) {
        w::EMailFile mail;
        for (int i = 0; i < count; ++i) mail.message.primary.push_back(w::recipient("R", "1"));
        w::write(dir / ("r" + std::to_string(count) + ".plx"), mail);
    }
    Areas areas(10 * kSlot, 4096);
    ASSERT_EQ(kavrin::getMessageList(lib, dir.string(), areas.b), 0);
    ASSERT_EQ(areas.b.recordsUsed, 2 * kSlot);
    EXPECT_EQ(std::string(areas.record(0).path), dir.string() + "/r126.plx");
}

// Names are compared with letters folded to lower case, so '_' (0x5F) comes before 'a' (0x61).
// "A.msg" and "a.msg" are equal after folding, and their raw bytes decide: 'A' (0x41) comes first.
// The path keeps the case found on disk, as "b.MSG" shows.
TEST_F(MessageList, DirectoryOrderIsFoldedNameThenRawBytesAndPathKeepsTheFoundName) {
    const fs::path dir = root.path() / "F";
    const std::vector<std::string> onDisk = {"c.msg", "b.MSG", "a.msg", "A.msg", "_.msg"};
    for (size_t i = 0; i < onDisk.size(); ++i) w::write(dir / onDisk[i], forumMessage(static_cast<int>(i)));
    Areas areas(10 * kSlot, 4096);
    ASSERT_EQ(kavrin::getMessageList(lib, dir.string(), areas.b), 0);
    const std::vector<std::string> order = {"_.msg", "A.msg", "a.msg", "b.MSG", "c.msg"};
    ASSERT_EQ(areas.b.recordsUsed, (order.size() + 1) * kSlot);
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(std::string(areas.record(i).path), dir.string() + "/" + order[i]);
}

// Bytes above 0x7F must come out as they were stored in subject, forum and sender. The message
// list has no flag for conversion, unlike the thread map, which converts when AnsiCharset is not
// given.
TEST_F(MessageList, TextsAreTakenWithoutCharacterSetConversion) {
    const fs::path dir = root.path() / "F";
    w::ForumThreadFile thd;
    thd.common.subject = "\xE4\x80\xFF";
    thd.thread.forumName = "F\xE9";
    w::ForumThreadMessage m;
    m.header.authorName = "\xC4rger";
    thd.messages = {m};
    w::write(dir / "t.thd", thd);
    Areas areas(4 * kSlot, 1024);
    ASSERT_EQ(kavrin::getMessageList(lib, dir.string(), areas.b), 0);
    ASSERT_NE(areas.record(0).path, nullptr);
    EXPECT_EQ(std::string(areas.record(0).subject), "\xE4\x80\xFF");
    EXPECT_EQ(std::string(areas.record(0).forum), "F\xE9");
    EXPECT_EQ(std::string(areas.record(0).senderName), "\xC4rger");
}

// Code 5 comes back before anything is written: not even a terminator, and the counts stay as they
// were. The thread map behaves differently in this state, as it does write a terminator.
TEST_F(MessageList, NotInitialisedTouchesNothing) {
    kavrin::Engine fresh;
    const fs::path dir = root.path() / "F";
    writeForumFolder(dir, 2);
    Areas areas(4 * kSlot, 1024);
    const MessageListBuffers before = areas.b;
    EXPECT_EQ(kavrin::getMessageList(fresh, dir.string(), areas.b), 5);
    EXPECT_EQ(std::memcmp(&before, &areas.b, sizeof before), 0);
    for (size_t i = 0; i < 4 * kSlot; ++i) ASSERT_EQ(areas.slotBytes(0)[i], 0xAA) << "records byte " << i;
    for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(areas.b.stringsStart[i], 0x55) << "strings byte " << i;
}

// A folder that does not exist is not an error for this query. It gives the same result as an
// empty one: code 0, one used slot and no string bytes.
TEST_F(MessageList, MissingOrEmptyFolderGivesOnlyTheTerminator) {
    fs::create_directories(root.path() / "EMPTY");
    for (const std::string &d : {root.str() + "/EMPTY", root.str() + "/MISSING"}) {
        Areas areas(3 * kSlot, 64);
        EXPECT_EQ(kavrin::getMessageList(lib, d, areas.b), 0);
        EXPECT_EQ(areas.b.recordsUsed, kSlot);
        EXPECT_EQ(areas.b.stringsUsed, 0u);
        expectTerminator(areas, 0);
    }
}

// A records area given in bytes, the number of files to list, and the expected code and count. The
// size need not be a multiple of a slot.
struct SlotCase {
    const char *title;
    size_t recordsBytes;
    int files;
    uint16_t code;
    size_t listed;
};

class MessageListSlots : public MessageList, public ::testing::WithParamInterface<SlotCase> {};

// Since a slot is kept back, the list is always closed, even when it is cut. stringsUsed covers
// the listed files only, so a file without a slot must not have left any texts behind.
TEST_P(MessageListSlots, OneSlotIsAlwaysKeptForTheTerminator) {
    const SlotCase &c = GetParam();
    const fs::path dir = root.path() / "F";
    fs::create_directories(dir);
    const auto expected = writeForumFolder(dir, c.files);
    Areas areas(c.recordsBytes, 4096);
    EXPECT_EQ(kavrin::getMessageList(lib, dir.string(), areas.b), c.code);
    EXPECT_EQ(areas.b.recordsUsed, (c.listed + 1) * kSlot);
    EXPECT_EQ(areas.b.stringsUsed, stringBytes(expected, c.listed));
    for (size_t i = 0; i < c.listed; ++i) expectRecord(areas, i, expected[i]);
    expectTerminator(areas, c.listed);
}

// With three slots, two files fill it and give 0, while three files give two records and 102. One
// byte less leaves two whole slots, so only one file is listed. With a single slot, the terminator
// takes it and the first file already fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageListSlots,
    ::testing::Values(SlotCase{"ThreeSlotsEmptyFolder", 3 * kSlot, 0, 0, 0},
                      SlotCase{"ThreeSlotsTwoFiles", 3 * kSlot, 2, 0, 2},
                      SlotCase{"ThreeSlotsThreeFiles", 3 * kSlot, 3, 102, 2},
                      SlotCase{"ThreeSlotsLessOneByte", 3 * kSlot - 1, 3, 102, 1},
                      SlotCase{"TwoSlotsOneFile", 2 * kSlot, 1, 0, 1},
                      SlotCase{"OneSlotOneFile", kSlot, 1, 102, 0},
                      SlotCase{"ElevenSlotsTenFiles", 11 * kSlot, 10, 0, 10}),
    [](const ::testing::TestParamInfo<SlotCase> &p) { return std::string(p.param.title); });

// The area has exactly the bytes the texts need, and the call must succeed. This differs from the
// text area of the thread map, where a text that would reach the last byte is refused.
TEST_F(MessageList, StringsAreaCanBeFilledToItsLastByte) {
    const fs::path dir = root.path() / "F";
    const auto expected = writeForumFolder(dir, 3);
    const size_t need = stringBytes(expected, 3);
    Areas areas(10 * kSlot, need);
    EXPECT_EQ(kavrin::getMessageList(lib, dir.string(), areas.b), 0);
    EXPECT_EQ(areas.b.stringsUsed, need);
    EXPECT_EQ(areas.b.recordsUsed, 4 * kSlot);
    size_t offset = 0;
    for (size_t i = 0; i < 3; ++i) {
        expectRecord(areas, i, expected[i], offset);
        offset += expected[i].stringBytes();
    }
    expectTerminator(areas, 3);
}

// The third record loses its slot to the terminator when its last text fails. stringsUsed is not
// turned back to the end of the second record, so after 102 it can exceed what the listed records
// account for.
TEST_F(MessageList, StringsAreaOneByteShortFailsOnTheLastTextAndCountsWhatWasCopied) {
    const fs::path dir = root.path() / "F";
    const auto expected = writeForumFolder(dir, 3);
    const size_t need = stringBytes(expected, 3);
    Areas areas(10 * kSlot, need - 1);
    EXPECT_EQ(kavrin::getMessageList(lib, dir.string(), areas.b), 102);
    // All texts of the third record but its section ("Sec" and NUL) were
    // copied and stay counted; the section that failed is not.
    EXPECT_EQ(areas.b.stringsUsed, need - 4);
    EXPECT_EQ(areas.b.recordsUsed, 3 * kSlot);
    expectRecord(areas, 0, expected[0], 0);
    expectRecord(areas, 1, expected[1], expected[0].stringBytes());
    expectTerminator(areas, 2);
}

TEST_F(MessageList, StringsAreaFullInTheMiddleOfARecordCountsOnlyTheCopiedTexts) {
    const fs::path dir = root.path() / "F";
    const auto expected = writeForumFolder(dir, 2);
    // texts[0] is the path and texts[1] the sender name of the second file. Three free bytes
    // remain after them, while the sender ID needs six, so the counter must stop right after the
    // sender name.
    const auto texts = expected[1].texts();
    // Room for path and sender name of the second file, and 3 bytes more: its
    // sender ID ("70002" and NUL) does not fit.
    const size_t copied = texts[0].size() + 1 + texts[1].size() + 1;
    Areas areas(10 * kSlot, expected[0].stringBytes() + copied + 3);
    EXPECT_EQ(kavrin::getMessageList(lib, dir.string(), areas.b), 102);
    EXPECT_EQ(areas.b.stringsUsed, expected[0].stringBytes() + copied);
    EXPECT_EQ(areas.b.recordsUsed, 2 * kSlot);
    expectRecord(areas, 0, expected[0], 0);
    expectTerminator(areas, 1);
}

// counts lists the record numbers at which a notification is expected, in order. An empty list
// means that no call may happen.
struct NotifyCase {
    int files;
    std::vector<uint16_t> counts;
};

class MessageListProgress : public MessageList, public ::testing::WithParamInterface<NotifyCase> {};

// Checks what the callback is told and what state the areas are in at that moment. The strings
// count passed as an argument must already be stored in b, because a callback that moves the areas
// relies on it.
TEST_P(MessageListProgress, NotifiedAfterEveryTenthFileWithCountAndStringsUsed) {
    const NotifyCase &c = GetParam();
    const fs::path dir = root.path() / "F";
    fs::create_directories(dir);
    const auto expected = writeForumFolder(dir, c.files);
    Areas areas(40 * kSlot, 8192);
    std::vector<std::pair<uint16_t, uint32_t>> calls;
    // The lambda holds areas by reference, so it sees the live counters during the call. At a
    // notification each listed file has one slot and the terminator is still missing; it appears
    // only in the final count after the call.
    auto sink = [&](uint16_t count, uint32_t used) {
        calls.emplace_back(count, used);
        EXPECT_EQ(areas.b.stringsUsed, used);
        EXPECT_EQ(areas.b.recordsUsed, count * kSlot) << "no terminator yet, one slot per listed file";
        return true;
    };
    ASSERT_EQ(kavrin::getMessageList(lib, dir.string(), areas.b, sink), 0);
    std::vector<std::pair<uint16_t, uint32_t>> want;
    for (uint16_t count : c.counts) want.emplace_back(count, static_cast<uint32_t>(stringBytes(expected, count)));
    EXPECT_EQ(calls, want);
    EXPECT_EQ(areas.b.recordsUsed, (c.files + 1) * kSlot);
}

// Nine files give no call, and 25 give calls at 10 and 20. There is no extra call for the
// remaining five or for the end of the list.
INSTANTIATE_TEST_SUITE_P(Cases, MessageListProgress,
                         ::testing::Values(NotifyCase{9, {}}, NotifyCase{10, {10}}, NotifyCase{19, {10}},
                                           NotifyCase{25, {10, 20}}),
                         [](const ::testing::TestParamInfo<NotifyCase> &p) {
                             return std::to_string(p.param.files) + "Files";
                         });

// The junk names sort before m001.msg, so five rejected files are passed before the first one is
// listed. Although 15 files are in the folder, there must be a single call, with the count 10.
TEST_F(MessageList, NotificationCountsOnlyListedFiles) {
    const fs::path dir = root.path() / "F";
    const auto expected = writeForumFolder(dir, 10);
    for (int i = 0; i < 5; ++i) w::writeBytes(dir / ("junk" + std::to_string(i) + ".msg"), "not a CIM file");
    Areas areas(40 * kSlot, 8192);
    std::vector<uint16_t> counts;
    ASSERT_EQ(kavrin::getMessageList(lib, dir.string(), areas.b, [&](uint16_t count, uint32_t) {
        counts.push_back(count);
        return true;
    }), 0);
    EXPECT_EQ(counts, std::vector<uint16_t>{10});
}

// The callback returns false when the count reaches stopAt. The file just listed stays in the
// list, the terminator follows it, and the code is 0, so a stopped listing cannot be told from a
// complete one by its code. For 20, the call at 10 answers true and the listing goes on.
TEST_F(MessageList, ZeroAnswerStopsAfterTheCurrentFileWithResultZero) {
    const fs::path dir = root.path() / "F";
    const auto expected = writeForumFolder(dir, 25);
    for (uint16_t stopAt : {uint16_t{10}, uint16_t{20}}) {
        Areas areas(40 * kSlot, 8192);
        EXPECT_EQ(kavrin::getMessageList(lib, dir.string(), areas.b, [&](uint16_t count, uint32_t) { return count != stopAt; }), 0);
        EXPECT_EQ(areas.b.recordsUsed, (stopAt + 1u) * kSlot);
        EXPECT_EQ(areas.b.stringsUsed, stringBytes(expected, stopAt));
        for (size_t i = 0; i < stopAt; ++i) expectRecord(areas, i, expected[i]);
        expectTerminator(areas, stopAt);
    }
}

// The callback replaces both areas by larger ones, as a caller does who does not know the size
// beforehand. It copies the used bytes but does not adjust the string pointers in the copied
// records; the query must do that after the callback returns, for every record made so far.
TEST_F(MessageList, AreasMovedDuringNotificationsCarryAllStringPointers) {
    const fs::path dir = root.path() / "F";
    const auto expected = writeForumFolder(dir, 25);
    const size_t total = stringBytes(expected, 25);
    // Exactly enough for ten files: every later file needs the enlarged areas.
    Areas areas(11 * kSlot, stringBytes(expected, 10));
    std::vector<std::unique_ptr<unsigned char[]>> recordBlocks;
    std::vector<std::unique_ptr<char[]>> stringBlocks;
    auto sink = [&](uint16_t count, uint32_t) {
        // Count slots are in use, and 11 more give room for the next ten files and the terminator.
        // At count 10 that is 21 slots, at count 20 it is 31, which also covers the last five
        // files.
        const size_t recordBytes = (count + 11u) * kSlot;
        const size_t stringBytesNew = total + 100u * count;
        auto records = std::make_unique<unsigned char[]>(recordBytes);
        auto strings = std::make_unique<char[]>(stringBytesNew);
        // Only the used parts are copied, so stringsUsed and recordsUsed must be right at the time
        // of the call. They are left unchanged, since the new areas hold the same contents at the
        // same offsets.
        std::memcpy(records.get(), areas.b.recordsStart, areas.b.recordsUsed);
        std::memcpy(strings.get(), areas.b.stringsStart, areas.b.stringsUsed);
        // Spoil the old blocks so a stale pointer shows.
        std::memset(areas.b.recordsStart, 0, areas.b.recordsSize);
        std::memset(areas.b.stringsStart, 'Z', areas.b.stringsSize);
        areas.b.recordsStart = records.get();
        areas.b.recordsSize = static_cast<uint32_t>(recordBytes);
        areas.b.stringsStart = strings.get();
        areas.b.stringsSize = static_cast<uint32_t>(stringBytesNew);
        // The blocks are kept in the outer vectors because the query goes on using them after the
        // callback returns. Moving the owner does not move the memory, so the addresses just
        // stored in b remain valid.
        recordBlocks.push_back(std::move(records));
        stringBlocks.push_back(std::move(strings));
        return true;
    };
    ASSERT_EQ(kavrin::getMessageList(lib, dir.string(), areas.b, sink), 0);
    ASSERT_EQ(stringBlocks.size(), 2u);
    // 25 files cause two notifications, so the second pair of blocks must be the final one. Each
    // record then has to point into it, including the first ten, which have been through both
    // moves.
    EXPECT_EQ(areas.b.stringsStart, stringBlocks.back().get());
    EXPECT_EQ(areas.b.recordsUsed, 26 * kSlot);
    EXPECT_EQ(areas.b.stringsUsed, total);
    size_t offset = 0;
    for (size_t i = 0; i < 25; ++i) {
        expectRecord(areas, i, expected[i], offset);
        offset += expected[i].stringBytes();
    }
    expectTerminator(areas, 25);
}

// The new area lies below the old one, so the distance by which the pointers are shifted is
// negative. Arithmetic that assumes a growing address would fail here.
TEST_F(MessageList, StringsAreaMovedToALowerAddressIsFollowed) {
    const fs::path dir = root.path() / "F";
    const auto expected = writeForumFolder(dir, 12);
    const size_t total = stringBytes(expected, 12);
    // One block holds both the original area (high half) and the new one (low half).
    std::vector<char> block(2 * total + 64, 'Y');
    // The strings area made by Areas is only a placeholder of 8 bytes and is replaced at once by
    // the high half of block. Each half has total + 32 bytes, so all twelve files fit before and
    // after the move, and stringsSize need not change.
    Areas areas(20 * kSlot, 8);
    areas.b.stringsStart = block.data() + total + 32;
    areas.b.stringsSize = static_cast<uint32_t>(total + 32);
    ASSERT_EQ(kavrin::getMessageList(lib, dir.string(), areas.b, [&](uint16_t, uint32_t used) {
        // used is at most total, and the halves start total + 32 bytes apart, so source and target
        // do not overlap. Twelve files give one notification, so the move happens once.
        std::memcpy(block.data(), areas.b.stringsStart, used);
        std::memset(areas.b.stringsStart, 'Z', used);
        areas.b.stringsStart = block.data();
        return true;
    }), 0);
    size_t offset = 0;
    for (size_t i = 0; i < 12; ++i) {
        expectRecord(areas, i, expected[i], offset);
        offset += expected[i].stringBytes();
    }
}

// The context for the C callback: the live areas to compare with, the counts received so far, and
// the answer to give each time.
struct SinkState {
    MessageListBuffers *buffers;
    std::vector<uint16_t> counts;
    uint32_t answer;
};

// The C interface passes a plain function and an untyped pointer. The pointer must be the
// SinkState given in the sink structure, which has to live until the call ends.
uint32_t recordingSink(void *context, uint16_t count, uint32_t stringsUsed) {
    auto *state = static_cast<SinkState *>(context);
    state->counts.push_back(count);
    EXPECT_EQ(stringsUsed, state->buffers->stringsUsed);
    return state->answer;
}

// Covers the exported call with its callback and its use before and after KAVRINEXIT. The library
// state is shared by the whole process, so the pair KAVRININIT and KAVRINEXIT must stay balanced
// for the other tests.
TEST(MessageListCAbi, AnyNonZeroThirtyTwoBitAnswerGoesOnAndZeroStops) {
    ASSERT_EQ(KAVRININIT(), 0);
    TempDir root;
    const fs::path dir = root.path() / "F";
    const auto expected = writeForumFolder(dir, 21);
    // 0x10000 has only zeros in its low 16 bits. If the answer were cut to 16 bits it would count
    // as zero and stop the list at 10 instead of 21.
    for (uint32_t answer : {0x10000u, 0u}) {
        Areas areas(40 * kSlot, 8192);
        SinkState state{&areas.b, {}, answer};
        const KAVRIN_PROGRESSSINK sink{recordingSink, &state};
        EXPECT_EQ(DLL_GETMESSAGELIST(dir.string().c_str(), &areas.b, &sink), 0);
        const size_t listed = answer != 0 ? 21 : 10;
        EXPECT_EQ(areas.b.recordsUsed, (listed + 1) * kSlot) << "answer " << answer;
        EXPECT_EQ(state.counts, (answer != 0 ? std::vector<uint16_t>{10, 20} : std::vector<uint16_t>{10}));
    }
    EXPECT_EQ(KAVRINEXIT(), 0);
    Areas areas(4 * kSlot, 64);
    // After KAVRINEXIT the call must answer 5 and leave recordsUsed at 0. The null sink is
    // accepted here and stands for a call without notifications.
    EXPECT_EQ(DLL_GETMESSAGELIST(dir.string().c_str(), &areas.b, nullptr), 5);
    EXPECT_EQ(areas.b.recordsUsed, 0u);
}

// ============================================================================
// Thread map
// ============================================================================

struct Node {
    // A node with its texts copied, so that whole maps compare by value. The two links are indexes
    // into the node array, with -1 for none, and 0 as parentId marks a root.
    int16_t firstChild, nextSibling;
    std::string author, text;
    uint32_t messageId, parentId;
    bool operator==(const Node &) const = default;
};

// gtest finds this function by the type of its argument and uses it in failure messages. Only the
// first 60 bytes of a text are shown, with its full size, because some tests use texts of more
// than 65000 bytes.
void PrintTo(const Node &n, std::ostream *os) {
    const std::string text = n.text.size() > 60 ? n.text.substr(0, 60) + "..." : n.text;
    *os << "{fc " << n.firstChild << ", ns " << n.nextSibling << ", \"" << n.author << "\", \"" << text
        << "\" (" << n.text.size() << " bytes), id " << n.messageId << ", parent " << n.parentId << "}";
}

// The result of one thread map call along with the two blocks it was written to. The pointers in
// authors and texts refer to area, so they are valid only while this object lives; moving the
// object keeps the blocks at their addresses.
struct MapCall {
    uint16_t rc = 0xFFFF;
    std::vector<Node> nodes;
    std::vector<const char *> authors, texts;  // raw pointers of the nodes
    std::unique_ptr<ThreadMapNode[]> array;
    std::unique_ptr<char[]> area;
    size_t areaSize = 0;
    bool terminated = false;
};

// The default flag of the tests: without it the texts are converted to another character set, and
// the stored bytes could not be compared directly.
constexpr uint16_t kAnsi = AnsiCharset;

// Runs the query on fresh blocks and reads the nodes up to the terminator. The array is filled
// with 0xCD, so an unwritten node has pointers that are neither null nor inside the area and is
// caught as a failure, not taken for the end of the map.
MapCall callMap(kavrin::Engine &lib, const std::string &path, uint16_t capacity = 64, size_t areaSize = 4096,
                uint16_t flags = kAnsi, int16_t lineLength = 80, int16_t tabSize = 8) {
    MapCall call;
    call.array.reset(new ThreadMapNode[capacity ? capacity : 1]);
    std::memset(static_cast<void *>(call.array.get()), 0xCD, sizeof(ThreadMapNode) * (capacity ? capacity : 1));
    call.area.reset(new char[areaSize ? areaSize : 1]);
    std::memset(call.area.get(), 'Q', areaSize);
    call.areaSize = areaSize;
    call.rc = kavrin::getThreadMap(lib, path, call.array.get(), capacity, call.area.get(), static_cast<uint32_t>(areaSize), flags,
                            lineLength, tabSize);
    const char *lo = call.area.get();
    const char *hi = lo + areaSize;
    // capacity bounds the walk, so a map without a terminator does not lead to reading past the
    // array. terminated then stays false, which the tests check separately.
    for (size_t i = 0; i < capacity; ++i) {
        const ThreadMapNode &n = call.array[i];
        if (n.author == nullptr && n.text == nullptr) {
            call.terminated = true;
            break;
        }
        // Both pointers must lie in the text area before strings are built from them. A bad node
        // ends the walk after the failure has been noted.
        const bool ok = n.author >= lo && n.author < hi && n.text >= lo && n.text < hi;
        EXPECT_TRUE(ok) << "node " << i << " points outside the text area";
        if (!ok) break;
        call.nodes.push_back(Node{n.firstChild, n.nextSibling, n.author, n.text, n.messageId, n.parentId});
        call.authors.push_back(n.author);
        call.texts.push_back(n.text);
    }
    return call;
}

// Sets only the fields that decide the shape and contents of a map: ID, parent, author and text. A
// parent of 0 makes the message a root.
w::ForumThreadMessage message(uint32_t id, uint32_t parent, std::string author, std::string text) {
    w::ForumThreadMessage m;
    m.header.messageId = id;
    m.header.parentId = parent;
    m.header.authorName = std::move(author);
    m.text = std::move(text);
    return m;
}

// Writes a thread file into the test's directory and returns its path. Without a name the file is
// t.thd, so a second call in the same directory replaces the first file; pass a name when both are
// needed.
std::string writeThread(const TempDir &root, std::vector<w::ForumThreadMessage> messages,
                        const std::string &name = "t.thd") {
    w::ForumThreadFile file;
    file.thread.forumName = "Forum";
    file.messages = std::move(messages);
    const fs::path path = root.path() / name;
    w::write(path, file);
    return path.string();
}

class ThreadMap : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(lib.init(), 0); }
    kavrin::Engine lib;
    TempDir root;
};

// The file order is 11, 12, 10, and 10 is the first root. Swapping it with node 0 gives 10, 12,
// 11, and only then are the links set. Siblings therefore follow the order after the exchange: the
// root's first child is 12 at index 1, followed by 11 at index 2, although 11 comes first in the
// file.
TEST_F(ThreadMap, FirstRootIsExchangedWithNodeZeroBeforeLinking) {
    const std::string path = writeThread(root, {message(11, 10, "Ann", "A\r\n"), message(12, 10, "Ben", "B\r\n"),
                                                message(10, 0, "Root", "R\r\n")});
    MapCall call = callMap(lib, path);
    ASSERT_EQ(call.rc, 0);
    ASSERT_TRUE(call.terminated);
    // The trailing line feed of each text is a soft break and becomes a space.
    const std::vector<Node> expected = {{1, -1, "Root", "R ", 10, 0}, {-1, 2, "Ben", "B ", 12, 10},
                                        {-1, -1, "Ann", "A ", 11, 10}};
    EXPECT_EQ(call.nodes, expected);
    // Authors and texts one after another from the start, in file order; the
    // exchange moves whole nodes, pointers included.
    const char *a = call.area.get();
    // Ann's texts take bytes 0 to 6, Ben's 7 to 13 and the root's 14 to 21. The node of the root
    // moved to index 0, but its texts stayed last, which is why the first author pointer below is
    // a + 14.
    EXPECT_EQ(std::string(a, 22), std::string("Ann\0A \0Ben\0B \0Root\0R \0", 22));
    EXPECT_EQ(call.authors, (std::vector<const char *>{a + 14, a + 7, a}));
    EXPECT_EQ(call.texts, (std::vector<const char *>{a + 19, a + 11, a + 4}));
}

// A thread reduced to its IDs and parents, and the nodes expected for it. The parent in the result
// may differ from the one in the file, because a message whose parent is missing is turned into a
// root.
struct LinkCase {
    const char *title;
    std::vector<std::pair<uint32_t, uint32_t>> messages;  // id, parent in file order
    std::vector<std::tuple<int16_t, int16_t, uint32_t, uint32_t>> nodes;  // fc, ns, id, parent
};

class ThreadMapLinks : public ThreadMap, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(ThreadMapLinks, ChildAndSiblingLinksFromParentIds) {
    const LinkCase &c = GetParam();
    std::vector<w::ForumThreadMessage> messages;
    // Author and text are derived from the ID, so a node whose links and texts no longer belong
    // together after an exchange is detected.
    for (const auto &[id, parent] : c.messages)
        messages.push_back(message(id, parent, "A" + std::to_string(id), "T" + std::to_string(id)));
    MapCall call = callMap(lib, writeThread(root, messages));
    ASSERT_EQ(call.rc, 0);
    ASSERT_TRUE(call.terminated);
    std::vector<Node> expected;
    for (const auto &[fc, ns, id, parent] : c.nodes)
        expected.push_back(Node{fc, ns, "A" + std::to_string(id), "T" + std::to_string(id), id, parent});
    EXPECT_EQ(call.nodes, expected);
}

// In AllRootsAreSiblings, root 1 has children 3 and 5, so its first child is index 2 and the
// sibling of that is 4. The roots are chained 0, 1, 5. A message with an unknown parent gets
// parent 0 and joins this chain; it counts as a root already when node 0 is chosen, so 7 stays in
// front. In a cycle without a root nothing is exchanged and both parents are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadMapLinks,
    ::testing::Values(
        LinkCase{"RepliesInFileOrderNotIdOrder", {{1, 0}, {3, 1}, {2, 1}, {4, 1}},
                 {{1, -1, 1, 0}, {-1, 2, 3, 1}, {-1, 3, 2, 1}, {-1, -1, 4, 1}}},
        LinkCase{"FirstChildMayLieBeforeItsParent", {{1, 0}, {3, 2}, {2, 1}},
                 {{2, -1, 1, 0}, {-1, -1, 3, 2}, {1, -1, 2, 1}}},
        LinkCase{"SelfParentIsItsOwnFirstChild", {{5, 5}, {1, 0}}, {{-1, -1, 1, 0}, {1, -1, 5, 5}}},
        LinkCase{"OrphanBecomesRootSiblingOfFirstRoot", {{1, 0}, {2, 1}, {7, 99}},
                 {{1, 2, 1, 0}, {-1, -1, 2, 1}, {-1, -1, 7, 0}}},
        LinkCase{"OrphanAtNodeZeroStaysFirst", {{7, 99}, {1, 0}, {2, 1}},
                 {{-1, 1, 7, 0}, {2, -1, 1, 0}, {-1, -1, 2, 1}}},
        LinkCase{"CycleWithoutRootIsLeftAsIs", {{1, 2}, {2, 1}}, {{1, -1, 1, 2}, {0, -1, 2, 1}}},
        LinkCase{"AllRootsAreSiblings", {{1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 1}, {6, 0}},
                 {{2, 1, 1, 0}, {3, 5, 2, 0}, {-1, 4, 3, 1}, {-1, -1, 4, 2}, {-1, -1, 5, 1}, {-1, -1, 6, 0}}},
        LinkCase{"ExchangeReordersDescendants", {{2, 1}, {3, 2}, {1, 0}},
                 {{2, -1, 1, 0}, {-1, -1, 3, 2}, {1, -1, 2, 1}}},
        LinkCase{"SingleRoot", {{42, 0}}, {{-1, -1, 42, 0}}}),
    [](const ::testing::TestParamInfo<LinkCase> &p) { return std::string(p.param.title); });

// A repeated ID is dropped whole, even if its parent or author differs. The second copy of message
// 2 also has an empty text, which would end the walk with 201 if it were read as a new message.
TEST_F(ThreadMap, DuplicateMessageKeepsFirstCopyAndItsTextIsSkipped) {
    const std::string path =
        writeThread(root, {message(1, 0, "Root", "first"), message(1, 5, "Long duplicate author", "second copy"),
                           message(2, 1, "Kid", "two"), message(2, 0, "Kid again", "")});
    // The duplicates take no room in the text area: 19 bytes are needed.
    MapCall call = callMap(lib, path, 64, 5 + 6 + 4 + 4 + 1);
    ASSERT_EQ(call.rc, 0);
    const std::vector<Node> expected = {{1, -1, "Root", "first", 1, 0}, {-1, -1, "Kid", "two", 2, 1}};
    EXPECT_EQ(call.nodes, expected);
}

// An area size with its expected code and number of complete nodes.
struct AreaCase {
    size_t size;
    uint16_t code;
    size_t nodes;
};

class ThreadMapTextArea : public ThreadMap, public ::testing::WithParamInterface<AreaCase> {};

// Root\0 one \0 Kid\0 two\0 need 18 bytes; a text is placed only while used
// plus its length and NUL stay below the area size.
TEST_P(ThreadMapTextArea, PlacedOnlyWhileBelowTheAreaSize) {
    const AreaCase &c = GetParam();
    const std::string path = writeThread(root, {message(1, 0, "Root", "one\r\n"), message(2, 1, "Kid", "two")});
    MapCall call = callMap(lib, path, 64, c.size);
    EXPECT_EQ(call.rc, c.code);
    ASSERT_TRUE(call.terminated);
    // The root has a child link only if the second node made it into the map. The list is then cut
    // to the expected length, so one table serves all sizes.
    std::vector<Node> expected = {{c.nodes > 1 ? int16_t{1} : int16_t{-1}, -1, "Root", "one ", 1, 0},
                                  {-1, -1, "Kid", "two", 2, 1}};
    expected.resize(c.nodes);
    EXPECT_EQ(call.nodes, expected);
    if (c.nodes == 2) {
        // Root and its text take 5 + 5 bytes, so the second author starts at 10. Kid and its NUL
        // take 4, so its text starts at 14.
        EXPECT_EQ(call.authors[1], call.area.get() + 10);
        EXPECT_EQ(call.texts[1], call.area.get() + 14);
    }
}

// With size 19 the last text ends at 18, which is below 19, so both nodes fit. With 18 it is
// refused, and the second node is dropped although its author had room. The same happens to the
// first node at size 10: author and text need 5 + 5 = 10, which is not below 10, while size 11
// keeps it.
INSTANTIATE_TEST_SUITE_P(Cases, ThreadMapTextArea,
                         ::testing::Values(AreaCase{19, 0, 2}, AreaCase{18, 102, 1}, AreaCase{15, 102, 1},
                                           AreaCase{14, 102, 1}, AreaCase{11, 102, 1}, AreaCase{10, 102, 0},
                                           AreaCase{5, 102, 0}, AreaCase{1, 102, 0}),
                         [](const ::testing::TestParamInfo<AreaCase> &p) {
                             return "Size" + std::to_string(p.param.size);
                         });

// A single message with the settings passed to the query and the author and text expected back.
// Author and text are both listed because the character set conversion applies to both.
struct FormatCase {
    const char *title;
    std::string author, text;
    uint16_t flags;
    int16_t lineLength, tabSize;
    std::string expectedAuthor, expectedText;
};

// Long texts are compared without printing them whole.
::testing::AssertionResult sameText(const std::string &actual, const std::string &expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    // Shows 40 characters beginning up to 20 before the difference. The position is at most the
    // length of the shorter string, so substr is not called with a start beyond the end of either.
    auto around = [at](const std::string &s) {
        const size_t from = at > 20 ? at - 20 : 0;
        return "\"" + s.substr(from, 40) + "\"";
    };
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at " << at << ": actual " << around(actual)
                                         << ", expected " << around(expected);
}

class ThreadMapFormatting : public ThreadMap, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ThreadMapFormatting, TextFormattedWithKeptFlagsAndClampedSettings) {
    const FormatCase &c = GetParam();
    const std::string path = writeThread(root, {message(1, 0, c.author, c.text)});
    // The area of 140000 bytes is larger than any text in the cases needs, so a difference can
    // come only from the formatting and not from a lack of space.
    MapCall call = callMap(lib, path, 4, 140000, c.flags, c.lineLength, c.tabSize);
    ASSERT_EQ(call.rc, 0);
    ASSERT_EQ(call.nodes.size(), 1u);
    EXPECT_EQ(call.nodes[0].author, c.expectedAuthor);
    EXPECT_TRUE(sameText(call.nodes[0].text, c.expectedText));
}

// Words of 9, 10 and 3 letters. The first two with their space make 20 characters, which is
// exactly the border: at line length 20 the break comes after the first word, at 21 both words
// stay on one line. A line thus holds at most one character less than the length given.
const std::string kWrapText = "aaaaaaaaa bbbbbbbbbb ccc";
// Measured at 8 columns per tab, the two tabs and "abc" reach column 19, the most that line length
// 20 allows, so the next word moves to a new line. With the tabs expanded to 2 spaces, the whole
// text is 17 columns wide and needs no break.
const std::string kTabWrapText = "\t\tabc defgh ijk";

// Line lengths are limited to 20 to 32000 and tab sizes to 2 to 32; the cases sit on and just
// beyond each limit. At 32000, a run of 32005 characters without a space is cut after 31999, which
// leaves 6. A tab goes to the next tab stop, not by a fixed width: with size 5, the tab after "ab"
// becomes 3 spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadMapFormatting,
    ::testing::Values(
        FormatCase{"SoftBreaksJoined", "A", "one\r\ntwo\r\n\r\nthree\r\n", kAnsi, 80, 8, "A", "one two\n\nthree "},
        FormatCase{"IndentedLineKeepsBreak", "A", "one\r\n two", kAnsi, 80, 8, "A", "one\n two"},
        FormatCase{"OemConversionWithoutAnsi", "J\xE4ger", "\xE4\x80 x", 0, 80, 8, "J\x84ger", "\x84_ x"},
        FormatCase{"AnsiKeepsBytes", "J\xE4ger", "\xE4\x80 x", kAnsi, 80, 8, "J\xE4ger", "\xE4\x80 x"},
        FormatCase{"DatabaseExportIgnoredNoQuoteDoubling", "A", "say \"hi\"", kAnsi | DatabaseExport | TapcisFormat,
                   80, 8, "A", "say \"hi\""},
        FormatCase{"StripEmptyLines", "A", "a\r\n\r\n\r\nb", kAnsi | StripEmptyLines, 80, 8, "A", "a\nb"},
        FormatCase{"EmptyLinesKept", "A", "a\r\n\r\n\r\nb", kAnsi, 80, 8, "A", "a\n\n\nb"},
        FormatCase{"NoWrapWithoutLineWrap", "A", kWrapText, kAnsi, 20, 8, "A", kWrapText},
        FormatCase{"LineLength10UsedAs20", "A", kWrapText, kAnsi | LineWrap, 10, 8, "A", "aaaaaaaaa\nbbbbbbbbbb ccc"},
        FormatCase{"NegativeLineLengthUsedAs20", "A", kWrapText, kAnsi | LineWrap, -3, 8, "A",
                   "aaaaaaaaa\nbbbbbbbbbb ccc"},
        FormatCase{"LineLength20", "A", kWrapText, kAnsi | LineWrap, 20, 8, "A", "aaaaaaaaa\nbbbbbbbbbb ccc"},
        FormatCase{"LineLength21", "A", kWrapText, kAnsi | LineWrap, 21, 8, "A", "aaaaaaaaa bbbbbbbbbb\nccc"},
        FormatCase{"LineLength32767UsedAs32000", "A", std::string(32005, 'x'), kAnsi | LineWrap, 32767, 8, "A",
                   std::string(31999, 'x') + "\n" + std::string(6, 'x')},
        FormatCase{"LineLength32000", "A", std::string(32005, 'x'), kAnsi | LineWrap, 32000, 8, "A",
                   std::string(31999, 'x') + "\n" + std::string(6, 'x')},
        FormatCase{"LineLength31999", "A", std::string(32005, 'x'), kAnsi | LineWrap, 31999, 8, "A",
                   std::string(31998, 'x') + "\n" + std::string(7, 'x')},
        FormatCase{"TabSize1UsedAs2", "A", "\tx", kAnsi | ExpandTabs, 80, 1, "A", "  x"},
        FormatCase{"TabSize0UsedAs2", "A", "\tx", kAnsi | ExpandTabs, 80, 0, "A", "  x"},
        FormatCase{"TabSize5", "A", "ab\tx", kAnsi | ExpandTabs, 80, 5, "A", "ab   x"},
        FormatCase{"TabSize64UsedAs32", "A", "\tx", kAnsi | ExpandTabs, 80, 64, "A", std::string(32, ' ') + "x"},
        FormatCase{"TabSize32", "A", "\tx", kAnsi | ExpandTabs, 80, 32, "A", std::string(32, ' ') + "x"},
        // Without ExpandTabs the tabs stay, measured at 8 whatever is passed.
        FormatCase{"TabSize2IgnoredWithoutExpandTabs", "A", kTabWrapText, kAnsi | LineWrap, 20, 2, "A",
                   "\t\tabc\ndefgh ijk"},
        FormatCase{"TabSize32IgnoredWithoutExpandTabs", "A", kTabWrapText, kAnsi | LineWrap, 20, 32, "A",
                   "\t\tabc\ndefgh ijk"},
        FormatCase{"WrapMeasuresExpandedTabs", "A", kTabWrapText, kAnsi | LineWrap | ExpandTabs, 20, 2, "A",
                   "    abc defgh ijk"}),
    [](const ::testing::TestParamInfo<FormatCase> &p) { return std::string(p.param.title); });

// Both calls use the same engine, and their line lengths give different breaks for the same text.
// The second must follow its own value 20 and not the 21 of the call before.
TEST_F(ThreadMap, LineLengthSettingDoesNotLeakIntoTheNextCall) {
    const std::string path = writeThread(root, {message(1, 0, "A", kWrapText)});
    MapCall first = callMap(lib, path, 4, 4096, kAnsi | LineWrap, 21);
    ASSERT_EQ(first.nodes.size(), 1u);
    EXPECT_EQ(first.nodes[0].text, "aaaaaaaaa bbbbbbbbbb\nccc");
    MapCall second = callMap(lib, path, 4, 4096, kAnsi | LineWrap, 20);
    ASSERT_EQ(second.nodes.size(), 1u);
    EXPECT_EQ(second.nodes[0].text, "aaaaaaaaa\nbbbbbbbbbb ccc");
}

TEST_F(ThreadMap, FormattingStoppedByAFullBufferKeepsTheTextAsFarAsFormatted) {
    // 65500 'x' then a tab at column 65500: four spaces would need 65506
    // bytes, above the 65504-byte buffer, so the tab stays.
    const std::string stuck = std::string(65500, 'x') + "\tab";
    // 65490 'x': the tab takes six spaces and just fits.
    const std::string fits = std::string(65490, 'x') + "\tab";
    // In the first text the tab would bring the size to 65500 + 4 + 2 = 65506. In the second,
    // column 65490 is 2 past a tab stop, so 6 spaces follow and the size is 65498. A tab that does
    // not fit is not an error: the text is delivered unexpanded from there and the code is 0.
    for (const auto &[text, want] : {std::pair{stuck, stuck},
                                     std::pair{fits, std::string(65490, 'x') + std::string(6, ' ') + "ab"}}) {
        TempDir dir;
        const std::string path = writeThread(dir, {message(1, 0, "A", text)});
        MapCall call = callMap(lib, path, 4, 140000, kAnsi | ExpandTabs, 80, 8);
        ASSERT_EQ(call.rc, 0);
        ASSERT_EQ(call.nodes.size(), 1u);
        EXPECT_TRUE(sameText(call.nodes[0].text, want));
    }
}

// A text must be smaller than the work buffer of 65504 bytes, so 65504 fails and 65503 passes. The
// failure ends the walk: the third message is not reached, and the root, already made, is returned
// without a child. The text area is far larger than needed, so it cannot be the cause.
TEST_F(ThreadMap, MessageAsLargeAsTheWorkBufferIsUnreadable) {
    const std::string path = writeThread(
        root, {message(1, 0, "Root", "r"), message(2, 1, "Big", std::string(65504, 'y')), message(3, 1, "C", "c")});
    MapCall call = callMap(lib, path, 8, 200000);
    EXPECT_EQ(call.rc, 201);
    ASSERT_TRUE(call.terminated);
    EXPECT_EQ(call.nodes, (std::vector<Node>{{-1, -1, "Root", "r", 1, 0}}));

    const std::string below = writeThread(root, {message(1, 0, "Root", std::string(65503, 'y'))}, "below.thd");
    MapCall ok = callMap(lib, below, 8, 200000);
    EXPECT_EQ(ok.rc, 0);
    ASSERT_EQ(ok.nodes.size(), 1u);
    EXPECT_TRUE(sameText(ok.nodes[0].text, std::string(65503, 'y')));
}

// With this option the engine reports a buffer of 57344 bytes, and the same rule has to follow
// that smaller size: one byte below it is readable, the full size is not. The limit is thus taken
// from the actual buffer and not fixed at the larger value.
TEST(ThreadMapFallbackBuffer, MessageAsLargeAsTheFallbackBufferIsUnreadable) {
    kavrin::Engine lib(kavrin::LibraryOptions{60000});
    ASSERT_EQ(lib.init(), 0);
    ASSERT_EQ(lib.bufferSize(), 57344u);
    TempDir root;
    for (const auto &[size, code] : {std::pair{size_t{57343}, uint16_t{0}}, std::pair{size_t{57344}, uint16_t{201}}}) {
        const std::string path = writeThread(root, {message(1, 0, "Root", std::string(size, 'y'))});
        MapCall call = callMap(lib, path, 8, 200000);
        EXPECT_EQ(call.rc, code) << size;
        EXPECT_EQ(call.nodes.size(), code == 0 ? 1u : 0u);
    }
}

// A message with an empty text counts as unreadable and ends the walk with 201, so the message
// after it is missing too. The nodes made before are still linked, as the root's first child
// shows. If the very first message is empty, only the terminator remains.
TEST_F(ThreadMap, EmptyMessageTextEndsTheWalkUnreadableWithNodesSoFarLinked) {
    const std::string path =
        writeThread(root, {message(1, 0, "Root", "r"), message(2, 1, "A", "a"), message(3, 1, "Empty", ""),
                           message(4, 1, "After", "x")});
    MapCall call = callMap(lib, path);
    EXPECT_EQ(call.rc, 201);
    ASSERT_TRUE(call.terminated);
    EXPECT_EQ(call.nodes, (std::vector<Node>{{1, -1, "Root", "r", 1, 0}, {-1, -1, "A", "a", 2, 1}}));

    const std::string first = writeThread(root, {message(1, 0, "Empty", "")}, "first.thd");
    MapCall none = callMap(lib, first);
    EXPECT_EQ(none.rc, 201);
    EXPECT_TRUE(none.terminated);
    EXPECT_TRUE(none.nodes.empty());
}

// Ten bytes of a third header follow two complete messages. The walk takes this as the end of the
// thread and returns 0, in contrast to an unreadable text, which gives 201.
TEST_F(ThreadMap, UnreadableMessageHeaderEndsTheWalkNormally) {
    w::ForumThreadFile file;
    file.messages = {message(1, 0, "Root", "r"), message(2, 1, "A", "a")};
    w::Bytes bytes = w::encode(file);
    bytes += w::truncated(w::encode(message(3, 1, "Cut", "c").header), 10);
    const fs::path path = root.path() / "cut.thd";
    w::writeBytes(path, bytes);
    MapCall call = callMap(lib, path.string());
    EXPECT_EQ(call.rc, 0);
    EXPECT_EQ(call.nodes, (std::vector<Node>{{1, -1, "Root", "r", 1, 0}, {-1, -1, "A", "a", 2, 1}}));
}

TEST_F(ThreadMap, ShortLastTextIsAccepted) {
    w::ForumThreadFile file;
    w::ForumThreadMessage m = message(1, 0, "Root", "short");
    // The header announces 100 bytes while the file ends after 5. The last text is taken as far as
    // it goes, with code 0.
    m.header.messageSize = 100;
    file.messages = {m};
    const fs::path path = root.path() / "short.thd";
    w::write(path, file);
    MapCall call = callMap(lib, path.string());
    EXPECT_EQ(call.rc, 0);
    EXPECT_EQ(call.nodes, (std::vector<Node>{{-1, -1, "Root", "short", 1, 0}}));
}

// A thread file that is complete but has no messages is valid here: code 0 and the terminator in
// node 0.
TEST_F(ThreadMap, ThreadWithoutMessagesIsAnEmptyMap) {
    MapCall call = callMap(lib, writeThread(root, {}));
    EXPECT_EQ(call.rc, 0);
    EXPECT_TRUE(call.terminated);
    EXPECT_TRUE(call.nodes.empty());
}

// Code 200 is for files that are missing or not a thread file at all, 201 for thread files that
// end before their messages begin. In each case the array must hold a terminator, so a caller can
// walk it without looking at the code.
TEST_F(ThreadMap, EarlyFailuresLeaveAnEmptyMap) {
    w::write(root.path() / "m.msg", forumMessage(1));
    // The length is given explicitly because the text contains NUL bytes and would otherwise end
    // at the first one.
    w::writeBytes(root.path() / "ten.thd", std::string("VIS000\0\0\0\x03", 10));
    w::ForumThreadFile file;
    file.thread.forumName = "A forum name";
    file.messages = {message(1, 0, "Root", "r")};
    w::Layout layout;
    const w::Bytes bytes = w::encode(file, &layout);
    // layout holds where the thread part ends in the encoded bytes. Cutting three bytes before
    // that leaves the part itself incomplete.
    w::writeBytes(root.path() / "cutthread.thd", w::truncated(bytes, layout.end("thread") - 3));
    w::writeBytes(root.path() / "notcim.thd", "hello world, this is no CIM file");

    const std::vector<std::pair<std::string, uint16_t>> cases = {
        {"m.msg", 200}, {"missing.thd", 200}, {"notcim.thd", 200}, {"ten.thd", 201}, {"cutthread.thd", 201}};
    for (const auto &[name, code] : cases) {
        SCOPED_TRACE(name);
        MapCall call = callMap(lib, (root.path() / name).string());
        EXPECT_EQ(call.rc, code);
        EXPECT_TRUE(call.terminated);
        EXPECT_TRUE(call.nodes.empty());
    }
    // An engine on which init was not called answers 5, and even then the map is closed with a
    // terminator.
    kavrin::Engine fresh;
    MapCall uninit = callMap(fresh, writeThread(root, {message(1, 0, "Root", "r")}));
    EXPECT_EQ(uninit.rc, 5);
    EXPECT_TRUE(uninit.terminated);
    EXPECT_TRUE(uninit.nodes.empty());
}

// The IDs in file order, the number of nodes in the array, and the IDs expected in the map. IDs
// may repeat to test duplicates against a full array.
struct CapacityCase {
    const char *title;
    std::vector<uint32_t> ids;  // all answer 1 except 1 itself
    uint16_t capacity;
    uint16_t code;
    std::vector<uint32_t> nodeIds;
};

class ThreadMapCapacity : public ThreadMap, public ::testing::WithParamInterface<CapacityCase> {};

TEST_P(ThreadMapCapacity, TerminatorSlotIsKeptAndArrayNeverOverrun) {
    const CapacityCase &c = GetParam();
    std::vector<w::ForumThreadMessage> messages;
    // All messages but the first answer message 1, so the tree is one root with a chain of
    // children. This makes the links of a partial map easy to predict.
    for (uint32_t id : c.ids) messages.push_back(message(id, id == 1 ? 0 : 1, "A" + std::to_string(id), "t"));
    MapCall call = callMap(lib, writeThread(root, messages), c.capacity);
    EXPECT_EQ(call.rc, c.code);
    ASSERT_TRUE(call.terminated);
    std::vector<uint32_t> ids;
    for (const Node &n : call.nodes) ids.push_back(n.messageId);
    EXPECT_EQ(ids, c.nodeIds);
    // The partial map is linked.
    if (call.nodes.size() > 1) {
        // The root must point to the node after it and the last kept child must end its chain with
        // -1. A link to a message that found no room would point at the terminator or beyond.
        EXPECT_EQ(call.nodes[0].firstChild, 1);
        EXPECT_EQ(call.nodes.back().nextSibling, -1);
    }
}

// The capacity includes the terminator, so three messages need 4. With 3, the third message gives
// 102 and two nodes remain. Duplicates are recognised before the check for room: 1, 2, 1, 2
// succeeds with capacity 3 although the array is full after two nodes, while a new ID 3 in the
// same place fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadMapCapacity,
    ::testing::Values(CapacityCase{"ExactlyFilled", {1, 2, 3}, 4, 0, {1, 2, 3}},
                      CapacityCase{"OneShort", {1, 2, 3}, 3, 102, {1, 2}},
                      CapacityCase{"OnlyTerminator", {1, 2, 3}, 1, 102, {}},
                      CapacityCase{"DuplicateNeedsNoNode", {1, 2, 1, 2}, 3, 0, {1, 2}},
                      CapacityCase{"DistinctAfterDuplicates", {1, 2, 1, 3}, 3, 102, {1, 2}}),
    [](const ::testing::TestParamInfo<CapacityCase> &p) { return std::string(p.param.title); });

// Two nodes and the terminator use indexes 0 to 2. Nodes 3 to 9 must still hold the 0xCD fill byte
// for byte, so a query that clears the whole array in advance would fail.
TEST_F(ThreadMap, NodesBeyondTheTerminatorAreNotWritten) {
    MapCall call = callMap(lib, writeThread(root, {message(1, 0, "R", "r"), message(2, 1, "C", "c")}), 10);
    ASSERT_EQ(call.rc, 0);
    ASSERT_EQ(call.nodes.size(), 2u);
    std::vector<unsigned char> untouched(sizeof(ThreadMapNode), 0xCD);
    for (size_t i = 3; i < 10; ++i)
        EXPECT_EQ(std::memcmp(&call.array[i], untouched.data(), sizeof(ThreadMapNode)), 0) << "node " << i;
}

// The exported function takes the capacity as its last argument. The first call relies on the
// library not being initialised, so a test that calls KAVRININIT must also call KAVRINEXIT.
TEST(ThreadMapCAbi, ExportHonoursCapacityAndInitialisation) {
    TempDir root;
    const std::string path = writeThread(root, {message(1, 0, "R", "r"), message(2, 1, "C", "c")});
    std::vector<ThreadMapNode> nodes(2);
    std::memset(static_cast<void *>(nodes.data()), 0xCD, sizeof(ThreadMapNode) * 2);
    std::vector<char> area(256);
    EXPECT_EQ(DLL_GETTHREADMAP(path.c_str(), nodes.data(), area.data(), 256, kAnsi, 80, 8, 2), 5);
    EXPECT_EQ(nodes[0].author, nullptr);
    ASSERT_EQ(KAVRININIT(), 0);
    // Two nodes of space leave one for a message and one for the terminator, so the second message
    // gives 102. The root that was kept has no child link, since its only child is not in the map.
    EXPECT_EQ(DLL_GETTHREADMAP(path.c_str(), nodes.data(), area.data(), 256, kAnsi, 80, 8, 2), 102);
    EXPECT_EQ(std::string(nodes[0].author), "R");
    EXPECT_EQ(nodes[0].firstChild, -1);
    EXPECT_EQ(nodes[1].author, nullptr);
    EXPECT_EQ(nodes[1].text, nullptr);
    EXPECT_EQ(KAVRINEXIT(), 0);
}

}  // namespace
