// The folder list of a filing cabinet: CABINET.DAT, the baskets beside it,
// the caller's buffer (entries up, strings down) and the folder sort.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kavrinw.h"
#include "testing/cim_writer.h"

namespace fs = std::filesystem;
namespace w = kavrin::writer;

namespace {

constexpr size_t kEntry = sizeof(FolderListEntry);
constexpr unsigned char kUntouched = 0xCD;
constexpr uint16_t kWholeBlock = 65535;  // what the desktop application passes

using Entries = std::vector<std::pair<std::string, std::string>>;  // path, name

struct Listing {
    uint16_t code = 0;
    bool terminated = false;  // a null entry ends the array
    Entries entries;
};

w::Folder folder(std::string base, std::string ext, std::string name) {
    w::Folder f;
    f.record = {std::move(base), std::move(ext), std::move(name), {}};
    return f;
}

size_t stringNeed(const Entries &entries, size_t count) {
    size_t need = 0;
    for (size_t i = 0; i < count; ++i) need += entries[i].first.size() + 1 + entries[i].second.size() + 1;
    return need;
}

// The smallest buffer that holds the first n entries: the entries, the
// terminator, one spare byte, the strings and the buffer's unused last byte.
size_t bufferFor(const Entries &entries, size_t n) { return (n + 1) * kEntry + 1 + stringNeed(entries, n) + 1; }

class FolderListTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("kavrin_folders_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    w::CabinetPaths write(const w::Cabinet &cabinet) { return w::writeCabinet(root, cabinet); }

    std::string inBasket() const { return (root / "BASKET.IN").string(); }
    std::string outBasket() const { return (root / "BASKET.OUT").string(); }
    Entries baskets() const { return {{inBasket(), "In Basket"}, {outBasket(), "Out Basket"}}; }
    std::string cabinetDir() const { return (root / "CABINET").string(); }

    // Calls the query on a buffer of exactly size bytes followed by guard
    // bytes, and checks what every caller relies on: strings inside the
    // buffer, below its last byte and above the entries, the terminator and
    // one spare byte; nothing written past the buffer.
    Listing list(const std::string &dir, size_t size) {
        std::vector<FolderListEntry> storage(size / kEntry + 4);
        auto *base = reinterpret_cast<unsigned char *>(storage.data());
        const size_t storageBytes = storage.size() * kEntry;
        std::memset(base, kUntouched, storageBytes);

        Listing out;
        out.code = DLL_GETFOLDERLIST(dir.c_str(), base, static_cast<uint16_t>(size));

        // Nothing past the buffer; a buffer too small for the terminator
        // stays untouched.
        for (size_t i = size < kEntry ? 0 : size; i < storageBytes; ++i)
            if (base[i] != kUntouched) {
                ADD_FAILURE() << "byte " << i << " of a " << size << "-byte buffer was written";
                break;
            }
        const auto *lowest = reinterpret_cast<const char *>(base + size);
        auto inside = [&](const char *s) {
            const auto *b = reinterpret_cast<const char *>(base);
            return s >= b && s < b + size && std::memchr(s, '\0', static_cast<size_t>(b + size - s)) != nullptr;
        };
        for (size_t i = 0; (i + 1) * kEntry <= size; ++i) {
            const FolderListEntry &e = storage[i];
            if (e.path == nullptr) {
                EXPECT_EQ(e.name, nullptr);
                out.terminated = true;
                break;
            }
            if (!inside(e.path) || !inside(e.name)) {
                ADD_FAILURE() << "entry " << i << " points outside the buffer";
                break;
            }
            out.entries.emplace_back(e.path, e.name);
            lowest = std::min({lowest, static_cast<const char *>(e.path), static_cast<const char *>(e.name)});
        }
        if (out.terminated && (out.entries.size() + 1) * kEntry < size) {
            EXPECT_EQ(base[size - 1], kUntouched) << "the buffer's last byte was used";
        }
        if (!out.entries.empty()) {
            const auto *stringsStart = reinterpret_cast<const unsigned char *>(lowest);
            EXPECT_GE(stringsStart - base, static_cast<ptrdiff_t>((out.entries.size() + 1) * kEntry + 1))
                << "the strings reach into the terminator or its spare byte";
        }
        return out;
    }

    fs::path root;
};

TEST_F(FolderListTest, MissingIndexGivesEmptyListThoughBasketsExist) {
    w::Cabinet c;
    c.writeIndex = false;
    write(c);
    const Listing l = list(cabinetDir(), kWholeBlock);
    EXPECT_EQ(l.code, KAVRIN_FOLDERS_NO_CABINET);
    EXPECT_TRUE(l.terminated);
    EXPECT_TRUE(l.entries.empty());
}

TEST_F(FolderListTest, HeaderOnlyIndexListsExactlyTheTwoBaskets) {
    write(w::Cabinet{});
    const Listing l = list(cabinetDir(), kWholeBlock);
    EXPECT_EQ(l.code, KAVRIN_QUERY_OK);
    EXPECT_TRUE(l.terminated);
    EXPECT_EQ(l.entries, baskets());
}

// A bad header keeps the baskets and reads no folder record.
TEST_F(FolderListTest, DamagedHeaderKeepsBasketsAndReadsNoFolder) {
    struct Case {
        const char *what;
        w::Bytes header;
        bool folderAfter;  // a valid record follows the header
    };
    const std::vector<Case> cases = {
        {"lower case signature", w::Bytes("cim keyfile") + w::Bytes(9, '\0'), true},
        {"file shorter than 20 bytes", w::Bytes("CIM KEYFILE") + w::Bytes(8, '\0'), false},
        {"NUL inside the signature", w::Bytes("CIM KEYFIL\0E", 12) + w::Bytes(8, '\0'), true},
        {"last signature byte differs", w::Bytes("CIM KEYFILX") + w::Bytes(9, '\0'), true},
        {"empty file", w::Bytes(), false},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.what);
        w::Cabinet c;
        c.header = tc.header;
        if (tc.folderAfter) c.folders = {folder("FOLDER01", "FLD", "Folder")};
        write(c);
        const Listing l = list(cabinetDir(), kWholeBlock);
        EXPECT_EQ(l.code, KAVRIN_FOLDERS_BAD_HEADER);
        EXPECT_TRUE(l.terminated);
        EXPECT_EQ(l.entries, baskets());
    }
}

TEST_F(FolderListTest, FolderPathsAndNamesComeFromTheirFixedWidthFields) {
    w::Cabinet c;
    // An unused slot: byte 0 is 0 while the rest of the record holds text.
    w::Folder unused = folder("", "", "");
    unused.record.raw = w::encode(w::FolderRecord{"XUNUSED", "FLD", "Not listed", {}});
    (*unused.record.raw)[0] = '\0';
    unused.createDirectory = false;
    c.folders = {
        folder("FOLDER01", "FLD", "Full fields"),
        unused,
        folder("A", "B", "Short fields"),
        folder("NOEXT", "", "No extension"),
        folder("LONGNAME", "X", "Nineteen characters"),  // 19 bytes, no NUL
    };
    c.trailer = w::Bytes("PARTIAL\0\0\0RECORD", 16);  // shorter than a record
    write(c);
    const std::string d = cabinetDir();
    const Listing l = list(d, kWholeBlock);
    EXPECT_EQ(l.code, KAVRIN_QUERY_OK);
    Entries expected = baskets();
    expected.insert(expected.end(), {
                                        {d + "/FOLDER01.FLD", "Full fields"},
                                        {d + "/LONGNAME.X", "Nineteen characters"},
                                        {d + "/NOEXT.", "No extension"},
                                        {d + "/A.B", "Short fields"},
                                    });
    EXPECT_EQ(l.entries, expected);
}

// Names fold A-Z only and compare as unsigned bytes; the exchange steps
// decide the order of names that compare equal.
TEST_F(FolderListTest, FoldersAfterTheBasketsFollowTheExchangeSort) {
    struct Case {
        const char *what;
        std::vector<std::string> fileOrder, sorted;
    };
    const std::vector<Case> cases = {
        {"equal names keep the order the exchanges leave", {"beta", "Alpha", "alpha"}, {"Alpha", "alpha", "beta"}},
        {"exchanges reorder equal names (unlike a stable sort)", {"x", "X", "a"}, {"a", "X", "x"}},
        {"a prefix sorts first", {"abc", "ab", "abcd"}, {"ab", "abc", "abcd"}},
        {"only A-Z fold: '_' lies below every letter", {"A", "_", "b"}, {"_", "A", "b"}},
        {"bytes above 0x7F compare unsigned", {"\xE4pfel", "zebra", "Apfel"}, {"Apfel", "zebra", "\xE4pfel"}},
        {"a single folder", {"only"}, {"only"}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.what);
        fs::remove_all(root);
        w::Cabinet c;
        for (size_t i = 0; i < tc.fileOrder.size(); ++i)
            c.folders.push_back(folder("F" + std::to_string(i), "FLD", tc.fileOrder[i]));
        write(c);
        const Listing l = list(cabinetDir(), kWholeBlock);
        ASSERT_EQ(l.code, KAVRIN_QUERY_OK);
        ASSERT_EQ(l.entries.size(), 2 + tc.sorted.size());
        EXPECT_EQ(l.entries[0], baskets()[0]);
        EXPECT_EQ(l.entries[1], baskets()[1]);
        std::vector<std::string> names;
        for (size_t i = 2; i < l.entries.size(); ++i) names.push_back(l.entries[i].second);
        EXPECT_EQ(names, tc.sorted);
    }
}

// Without a '/' there are no baskets, and the first two folders take their
// unsorted places.
TEST_F(FolderListTest, RelativeDirectoryWithoutSlashHasNoBasketsAndKeepsFirstTwoFolders) {
    w::Cabinet c;
    c.folders = {folder("Z", "FLD", "zeta"), folder("Y", "FLD", "yak"), folder("B", "FLD", "beta"),
                 folder("A", "FLD", "alpha")};
    write(c);
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    const Listing l = list("CABINET", kWholeBlock);
    fs::current_path(previous);
    EXPECT_EQ(l.code, KAVRIN_QUERY_OK);
    const Entries expected = {
        {"CABINET/Z.FLD", "zeta"}, {"CABINET/Y.FLD", "yak"}, {"CABINET/A.FLD", "alpha"}, {"CABINET/B.FLD", "beta"}};
    EXPECT_EQ(l.entries, expected);
}

// Each entry needs room for itself, the terminator after it and a spare
// byte below its strings; the buffer's last byte is never used.  A buffer
// one byte short of that drops the entry (path and name alike) with 102,
// and the terminator always follows what was made.
TEST_F(FolderListTest, SpaceRuleKeepsTerminatorSpareByteAndLastByteFree) {
    w::Cabinet c;
    c.folders = {folder("A", "FLD", "alpha"), folder("B", "FLD", "beta")};
    write(c);
    Entries all = baskets();
    all.push_back({cabinetDir() + "/A.FLD", "alpha"});
    all.push_back({cabinetDir() + "/B.FLD", "beta"});

    for (size_t n = 1; n <= all.size(); ++n) {
        SCOPED_TRACE("entries: " + std::to_string(n));
        const Listing fits = list(cabinetDir(), bufferFor(all, n));
        EXPECT_EQ(fits.code, n == all.size() ? KAVRIN_QUERY_OK : KAVRIN_QUERY_FULL);
        EXPECT_TRUE(fits.terminated);
        EXPECT_EQ(fits.entries, Entries(all.begin(), all.begin() + static_cast<ptrdiff_t>(n)));

        const Listing shortByOne = list(cabinetDir(), bufferFor(all, n) - 1);
        EXPECT_EQ(shortByOne.code, KAVRIN_QUERY_FULL);
        EXPECT_TRUE(shortByOne.terminated);
        EXPECT_EQ(shortByOne.entries, Entries(all.begin(), all.begin() + static_cast<ptrdiff_t>(n - 1)));
    }
}

TEST_F(FolderListTest, FullBufferStillSortsTheFoldersMade) {
    w::Cabinet c;
    c.folders = {folder("C", "FLD", "charlie"), folder("B", "FLD", "bravo"), folder("A", "FLD", "alpha"),
                 folder("D", "FLD", "delta")};
    write(c);
    const std::string d = cabinetDir();
    const Entries fileOrder = {baskets()[0], baskets()[1], {d + "/C.FLD", "charlie"}, {d + "/B.FLD", "bravo"},
                               {d + "/A.FLD", "alpha"}};
    const Listing l = list(d, bufferFor(fileOrder, 5));
    EXPECT_EQ(l.code, KAVRIN_QUERY_FULL);
    const Entries expected = {baskets()[0], baskets()[1], {d + "/A.FLD", "alpha"}, {d + "/B.FLD", "bravo"},
                              {d + "/C.FLD", "charlie"}};
    EXPECT_EQ(l.entries, expected);
}

// A buffer of one entry holds only the terminator; a smaller one is left
// untouched (the guard check in list()), whatever else is wrong.
TEST_F(FolderListTest, TinyBufferGetsTerminatorOrNothing) {
    write(w::Cabinet{});
    for (size_t size : {kEntry, kEntry + 1, bufferFor(baskets(), 1) - 1}) {
        SCOPED_TRACE(size);
        const Listing l = list(cabinetDir(), size);
        EXPECT_EQ(l.code, KAVRIN_QUERY_FULL);
        EXPECT_TRUE(l.terminated);
        EXPECT_TRUE(l.entries.empty());
    }
    for (size_t size : {size_t{0}, size_t{1}, kEntry - 1}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(list(cabinetDir(), size).code, KAVRIN_QUERY_FULL);
    }
    EXPECT_EQ(DLL_GETFOLDERLIST(cabinetDir().c_str(), nullptr, kWholeBlock), KAVRIN_QUERY_FULL);

    const Listing missing = list((root / "nowhere").string(), kEntry);
    EXPECT_EQ(missing.code, KAVRIN_FOLDERS_NO_CABINET);
    EXPECT_TRUE(missing.terminated);
}

// Archives copied from DOS disks come in either case; the paths handed back
// are the ones on disk, or the names as built when neither exists.
TEST_F(FolderListTest, FixedNamesFoundInEitherCase) {
    w::Cabinet c;
    c.folders = {folder("FOLDER01", "FLD", "Lower case on disk"), folder("GONE", "FLD", "Not on disk")};
    c.folders[1].createDirectory = false;
    const w::CabinetPaths p = write(c);
    fs::rename(p.index, p.cabinetDirectory / "cabinet.dat");
    fs::rename(p.folders[0], p.cabinetDirectory / "folder01.fld");
    fs::rename(p.inBasket, root / "basket.in");
    fs::remove_all(p.outBasket);

    const Listing l = list(cabinetDir(), kWholeBlock);
    EXPECT_EQ(l.code, KAVRIN_QUERY_OK);
    const Entries expected = {{(root / "basket.in").string(), "In Basket"},
                              {outBasket(), "Out Basket"},
                              {cabinetDir() + "/folder01.fld", "Lower case on disk"},
                              {cabinetDir() + "/GONE.FLD", "Not on disk"}};
    EXPECT_EQ(l.entries, expected);
}

// A record whose directory would lie outside the cabinet cannot come from a
// DOS file system; it is left out.
TEST_F(FolderListTest, RecordNamingADirectoryOutsideTheCabinetIsSkipped) {
    w::Cabinet c;
    c.folders = {folder("../../et", "c", "Escape"), folder(".", "", "Parent"), folder("SAFE", "FLD", "Safe"),
                 folder("a/b", "FLD", "Nested")};
    for (w::Folder &f : c.folders) f.createDirectory = false;
    write(c);
    const Listing l = list(cabinetDir(), kWholeBlock);
    EXPECT_EQ(l.code, KAVRIN_QUERY_OK);
    Entries expected = baskets();
    expected.push_back({cabinetDir() + "/SAFE.FLD", "Safe"});
    EXPECT_EQ(l.entries, expected);
}

TEST_F(FolderListTest, IndexCutAtEveryByteNeverFailsBadly) {
    w::Cabinet c;
    c.folders = {folder("A", "FLD", "alpha"), folder("B", "FLD", "bravo"), folder("C", "FLD", "charlie")};
    const w::CabinetPaths p = write(c);
    const w::Bytes whole = w::encode(c.index());
    Entries all = baskets();
    for (const char *n : {"A", "B", "C"})
        all.push_back({cabinetDir() + "/" + n + ".FLD", c.folders[static_cast<size_t>(*n - 'A')].record.name});

    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        w::writeBytes(p.index, w::truncated(whole, cut));
        const Listing l = list(cabinetDir(), kWholeBlock);
        EXPECT_TRUE(l.terminated);
        if (cut < w::kCabinetHeaderSize) {
            EXPECT_EQ(l.code, KAVRIN_FOLDERS_BAD_HEADER);
            EXPECT_EQ(l.entries, baskets());
        } else {
            EXPECT_EQ(l.code, KAVRIN_QUERY_OK);
            const size_t records = (cut - w::kCabinetHeaderSize) / w::kFolderRecordSize;
            EXPECT_EQ(l.entries, Entries(all.begin(), all.begin() + static_cast<ptrdiff_t>(2 + records)));
        }
    }
}

// Records of arbitrary bytes (no NULs at all, every byte value) never lead
// outside the fields.
TEST_F(FolderListTest, RecordsWithoutAnyNulStayInsideTheirFields) {
    w::Cabinet c;
    w::Folder noNul;
    noNul.record.raw = w::Bytes(8, '\xFF') + w::Bytes(3, '\x80') + w::Bytes(19, 'n');
    noNul.createDirectory = false;
    c.folders = {noNul, noNul};
    write(c);
    const Listing l = list(cabinetDir(), kWholeBlock);
    EXPECT_EQ(l.code, KAVRIN_QUERY_OK);
    Entries expected = baskets();
    const std::string path = cabinetDir() + "/" + std::string(8, '\xFF') + "." + std::string(3, '\x80');
    expected.push_back({path, std::string(19, 'n')});
    expected.push_back({path, std::string(19, 'n')});
    EXPECT_EQ(l.entries, expected);
}

}  // namespace
