// The folder list of a cabinet whose CABINET.DAT is the input.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "platform/path.h"

namespace kavrin::fuzz {

namespace {

// From the caller's 64 KiB block down to less than one entry.
constexpr uint16_t kBufferSizes[] = {65535, 2048, 160, 48, 17, 16, 8};
// Since the filler is not zero, pointers read from bytes the library never wrote are not null, and
// a missing terminator cannot pass for one.
constexpr char kUntouched = '\xA5';
constexpr size_t kCabinetHeaderSize = 20;
constexpr size_t kFolderRecordSize = 30;

// Folded byte compare with a prefix first, as the folder sort orders names.
int compareFolded(const char *a, const char *b) {
    // The bytes are compared unsigned, so those above 0x7F sort after ASCII; as plain char they
    // could be negative and sort first.
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(platform::foldAscii(*a));
        const auto cb = static_cast<unsigned char>(platform::foldAscii(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == '\0') return 0;
    }
}

// A string pointer lies in the string part of the buffer and ends there.
void checkString(const char *s, const char *buffer, size_t size, size_t entriesEnd) {
    // The bound size - 1 leaves out the buffer's last byte here and in the search below, so
    // neither a string nor its NUL may use it.
    check(s >= buffer + entriesEnd && s < buffer + size - 1, "folder list string outside the string area");
    const void *nul = std::memchr(s, '\0', static_cast<size_t>(buffer + size - 1 - s));
    check(nul != nullptr, "folder list string not terminated inside the buffer");
}

void listOnce(const std::string &cabinetDir, uint16_t size, size_t records) {
    std::vector<char> buffer(size, kUntouched);
    const uint16_t rc = getFolderList(cabinetDir, buffer.data(), size);
    check(rc == KAVRIN_QUERY_OK || rc == KAVRIN_FOLDERS_BAD_HEADER || rc == KAVRIN_QUERY_FULL,
          "folder list result outside its set");
    if (size < sizeof(FolderListEntry)) {
        check(rc == KAVRIN_QUERY_FULL, "a buffer without room for the terminator is not full");
        for (char c : buffer) check(c == kUntouched, "a buffer without room for the terminator was written");
        return;
    }

    std::vector<FolderListEntry> entries;
    for (size_t at = 0;; at += sizeof(FolderListEntry)) {
        // Tested before the copy, because only a null path ends the loop and an unterminated list
        // would otherwise lead it past the buffer.
        check(at + sizeof(FolderListEntry) <= size, "folder list runs past the buffer");
        FolderListEntry e;
        std::memcpy(&e, buffer.data() + at, sizeof e);
        if (e.path == nullptr) {
            check(e.name == nullptr, "terminator with a name");
            break;
        }
        entries.push_back(e);
    }
    // The added one is the terminator, so the string area begins after it.
    const size_t entriesEnd = (entries.size() + 1) * sizeof(FolderListEntry);
    for (const FolderListEntry &e : entries) {
        checkString(e.path, buffer.data(), size, entriesEnd);
        checkString(e.name, buffer.data(), size, entriesEnd);
    }
    // The two baskets have no record, hence + 2; fewer entries are accepted, since a counted slot
    // need not yield a folder.
    check(entries.size() <= records + 2, "more folders than records");
    // A full list may stop at any entry, so the rules below hold only for a complete one.
    if (rc == KAVRIN_QUERY_FULL) return;

    check(entries.size() >= 2 && std::strcmp(entries[0].name, "In Basket") == 0 &&
              std::strcmp(entries[1].name, "Out Basket") == 0,
          "the baskets do not lead the list");
    if (rc == KAVRIN_FOLDERS_BAD_HEADER) check(entries.size() == 2, "folders listed from a bad header");
    // Entries 0 and 1 are the baskets and entry 2 is the first folder, so the first pair to
    // compare is 2 and 3.
    for (size_t i = 3; i < entries.size(); ++i)
        check(compareFolded(entries[i - 1].name, entries[i].name) <= 0, "folders not sorted by name");
}

}  // namespace

void folderListOneInput(const uint8_t *data, size_t size) {
    // Built on the first call only; later inputs reuse the tree and replace just CABINET.DAT.
    static const std::filesystem::path root = [] {
        std::filesystem::path r = scratchDirectory() / "folder_list";
        for (const char *d : {"CABINET", "CABINET/FOLDER01.FLD", "CABINET/mail.fld", "BASKET.IN", "basket.out"})
            std::filesystem::create_directories(r / d);
        return r;
    }();
    writeFile(root / "CABINET" / "CABINET.DAT", data, size);

    size_t records = 0;  // slots that may make an entry
    // Only whole records count: 85 bytes give slots at 20 and 50, while the one at 80 would end at
    // 110 and is left out.
    for (size_t at = kCabinetHeaderSize; at + kFolderRecordSize <= size; at += kFolderRecordSize)
        if (data[at] != 0) ++records;
    for (uint16_t bufferSize : kBufferSizes) listOnce((root / "CABINET").string(), bufferSize, records);
}

}  // namespace kavrin::fuzz
