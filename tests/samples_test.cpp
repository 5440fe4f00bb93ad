// The committed demo cabinet is exactly what the generator makes today.
#include "samples/sample_cabinet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF pairs intact. The open is not checked, so a file that cannot be opened
// reads as an empty string.
std::string readAll(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file below root by its relative path.
std::map<std::string, std::string> tree(const fs::path &root) {
    std::map<std::string, std::string> files;
    // Directories themselves are not recorded, so an empty one goes unnoticed here.
    // generic_string() gives forward slashes in the keys, the form the CABINET/CABINET.DAT test
    // further down relies on.
    for (const auto &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).generic_string()] = readAll(e.path());
    return files;
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kavrin-samples-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the string's own buffer, so path_ can only be set after
        // it succeeds.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // The error_code overload reports a failed removal without throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

const fs::path kCommitted = KAVRIN_SAMPLES_DIR;

TEST(SampleCabinet, RegeneratedTreeMatchesCommittedFilesByteForByte) {
    TempDir tmp;
    kavrin::samples::writeSampleCabinet(tmp.path());
    const auto made = tree(tmp.path());
    const auto committed = tree(kCommitted);

    std::set<std::string> madeNames, committedNames;
    for (const auto &[name, bytes] : made) madeNames.insert(name);
    for (const auto &[name, bytes] : committed) committedNames.insert(name);
    // This has to be an ASSERT: with differing name sets, committed.at(name) below would throw.
    ASSERT_EQ(madeNames, committedNames) << "regenerate with: make_samples OUTDIR (then replace samples/cim)";
    // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message.
    for (const auto &[name, bytes] : made) EXPECT_TRUE(bytes == committed.at(name)) << name << " differs";
}

TEST(SampleCabinet, CommittedFilesCarryTheKindOfTheirExtension) {
    const std::map<std::string, char> kinds = {{".PLX", 1}, {".MSG", 2}, {".THD", 3}, {".ART", 5}, {".NWS", 6}};
    std::map<char, int> seen;
    for (const auto &[name, bytes] : tree(kCommitted)) {
        if (name == "CABINET/CABINET.DAT") continue;
        const auto kind = kinds.find(fs::path(name).extension().string());
        ASSERT_NE(kind, kinds.end()) << name;
        // Ten bytes are the least that makes the read of bytes[9], the kind byte, valid.
        ASSERT_GE(bytes.size(), 10u) << name;
        EXPECT_EQ(bytes.substr(0, 6), "VIS000") << name;
        EXPECT_EQ(bytes[9], kind->second) << name;
        ++seen[kind->second];
    }
    // Only values from kinds are counted, so equal sizes mean that every kind occurs at least
    // once.
    EXPECT_EQ(seen.size(), kinds.size());
    EXPECT_GE(seen[1] + seen[2] + seen[3] + seen[5] + seen[6], 30);
}

TEST(SampleCabinet, EveryUsedFolderRecordHasItsDirectory) {
    const std::string index = readAll(kCommitted / "CABINET" / "CABINET.DAT");
    ASSERT_GE(index.size(), 20u);
    EXPECT_EQ(index.substr(0, 11), "CIM KEYFILE");
    // The index is 20 bytes followed by 30-byte records, so a file with two records has 80 bytes.
    EXPECT_EQ((index.size() - 20) % 30, 0u);
    for (size_t at = 20; at + 30 <= index.size(); at += 30) {
        // A record starting with a NUL byte counts as unused and needs no directory.
        if (index[at] == '\0') continue;
        kavrin::writer::FolderRecord rec;
        rec.raw = index.substr(at, 30);
        EXPECT_TRUE(fs::is_directory(kCommitted / "CABINET" / kavrin::writer::folderDirectoryName(rec)))
            << kavrin::writer::folderDirectoryName(rec);
    }
    EXPECT_TRUE(fs::is_directory(kCommitted / "BASKET.IN"));
    EXPECT_TRUE(fs::is_directory(kCommitted / "BASKET.OUT"));
}

TEST(SampleCabinet, AnsiRefusesCharactersOutsideWindows1252) {
    // The UTF-8 input becomes one byte per character, and passing true also turns LF into CR LF.
    EXPECT_EQ(kavrin::samples::ansi("Jürgen Weiß\n", true), "J\xFCrgen Wei\xDF\r\n");
    EXPECT_EQ(kavrin::samples::ansi("\xE2\x80\x94"), "\x97");
    EXPECT_THROW(kavrin::samples::ansi("\xE2\x82\xBD"), std::invalid_argument);  // rouble sign
}

}  // namespace
