// DLL_GETFOLDERLIST: the folders of a CIM filing cabinet (CABINET.DAT) and the
// two baskets beside it, as an entry array at the start of the caller's buffer
// and strings packed downwards from its end.
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_reader.h"
#include "platform/path.h"
#include "queries.h"

namespace kavrin {

namespace {

// CABINET.DAT: a 20-byte header, then 30-byte folder records to the end.
constexpr char kCabinetIndexName[] = "CABINET.DAT";
constexpr char kCabinetSignature[] = "CIM KEYFILE";
constexpr size_t kCabinetSignatureSize = sizeof kCabinetSignature - 1;  // 11
constexpr size_t kCabinetHeaderSize = 20;
constexpr size_t kFolderRecordSize = 30;
constexpr size_t kBaseNameOffset = 0;
constexpr size_t kBaseNameSize = 8;
constexpr size_t kExtensionOffset = 8;
constexpr size_t kExtensionSize = 3;
constexpr size_t kFolderNameOffset = 11;
constexpr size_t kFolderNameSize = 19;  // no NUL when the name fills the field

constexpr char kInBasketDir[] = "BASKET.IN";
constexpr char kOutBasketDir[] = "BASKET.OUT";
constexpr char kInBasketName[] = "In Basket";
constexpr char kOutBasketName[] = "Out Basket";

constexpr uint16_t kListComplete = KAVRIN_QUERY_OK;
constexpr uint16_t kNoCabinet = KAVRIN_FOLDERS_NO_CABINET;
constexpr uint16_t kBadHeader = KAVRIN_FOLDERS_BAD_HEADER;
constexpr uint16_t kBufferFull = KAVRIN_QUERY_FULL;

constexpr size_t kEntrySize = sizeof(FolderListEntry);
// The baskets keep the first two places; only the folders after them are sorted.
constexpr size_t kUnsortedEntries = 2;

// "%s/%s" of dir and a fixed name, with the name as it is spelled on disk
// when only its ASCII case differs (archives copied from DOS disks).
std::string joinFolded(const std::string &dir, std::string_view name) {
    const std::optional<std::string> found = platform::findEntryFolded(dir.empty() ? "/" : dir, name);
    std::string path = dir;
    path.push_back('/');
    path.append(found ? std::string_view(*found) : name);
    return path;
}

// A fixed-width text field of a folder record: up to width bytes, cut at the
// first NUL.
std::string_view field(const unsigned char *record, size_t offset, size_t width) {
    const char *text = reinterpret_cast<const char *>(record + offset);
    const void *nul = std::memchr(text, '\0', width);
    return {text, nul ? static_cast<size_t>(static_cast<const char *>(nul) - text) : width};
}

// Entries grow from the buffer's start, strings from its end downwards; the
// buffer's last byte is never used.  Offsets stay below 65536, so plain
// signed arithmetic cannot wrap.
class FolderListWriter {
public:
    FolderListWriter(void *buffer, uint16_t size)
        : base_(static_cast<char *>(buffer)), stringTop_(size > 0 ? size - 1 : 0) {}

    // Room for the terminating entry at all.
    bool holdsTerminator() const { return base_ != nullptr && stringTop_ + 1 >= static_cast<long>(kEntrySize); }

    // Places the path, then the name below it; false (nothing stored for the
    // entry) when either breaks the space rule.
    bool add(std::string_view path, std::string_view name) {
        char *pathCopy = place(path);
        if (pathCopy == nullptr) return false;
        char *nameCopy = place(name);
        if (nameCopy == nullptr) return false;
        storeEntry(FolderListEntry{pathCopy, nameCopy});
        ++count_;
        return true;
    }

    void terminate() { storeEntry(FolderListEntry{nullptr, nullptr}); }

    size_t count() const { return count_; }
    FolderListEntry entry(size_t i) const {
        FolderListEntry e;
        std::memcpy(&e, base_ + i * kEntrySize, kEntrySize);
        return e;
    }
    void swap(size_t i, size_t j) {
        const FolderListEntry a = entry(i), b = entry(j);
        std::memcpy(base_ + i * kEntrySize, &b, kEntrySize);
        std::memcpy(base_ + j * kEntrySize, &a, kEntrySize);
    }

private:
    // A string may start only more than two entries beyond the current
    // entry: the entry, the terminator and one spare byte must still fit.
    char *place(std::string_view text) {
        const long start = stringTop_ - static_cast<long>(text.size() + 1);
        const long cursor = static_cast<long>(count_ * kEntrySize);
        if (start <= cursor + static_cast<long>(2 * kEntrySize)) return nullptr;
        char *dest = base_ + start;
        std::memcpy(dest, text.data(), text.size());
        dest[text.size()] = '\0';
        stringTop_ = start;
        return dest;
    }
    // The caller's buffer carries no alignment promise.
    void storeEntry(const FolderListEntry &e) { std::memcpy(base_ + count_ * kEntrySize, &e, kEntrySize); }

    char *base_;
    long stringTop_;  // offset of the lowest string byte placed so far
    size_t count_ = 0;
};

// Byte compare after folding A-Z; a prefix sorts first.
bool nameGreater(const char *a, const char *b) {
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(platform::foldAscii(*a));
        const auto cb = static_cast<unsigned char>(platform::foldAscii(*b));
        if (ca != cb) return ca > cb;
        if (ca == '\0') return false;
    }
}

// Exchange sort of the entries after the first two.  Kept as this exact
// procedure: the order it leaves among equal names is part of the result.
// name(i) is the name of entry i, swap(i, j) exchanges two entries.
template <typename Name, typename Swap>
void sortFolders(size_t n, Name name, Swap swap) {
    if (n <= kUnsortedEntries) return;
    for (size_t p = kUnsortedEntries; p + 1 < n; ++p)
        for (size_t q = p + 1; q < n; ++q)
            if (nameGreater(name(p), name(q))) swap(p, q);
}

// A folder's directory name, or empty when the record names something that
// would lead outside the cabinet directory (no DOS directory name can).
std::string folderDirectoryName(std::string_view base, std::string_view extension) {
    char name[kBaseNameSize + 1 + kExtensionSize];
    std::memcpy(name, base.data(), base.size());
    name[base.size()] = '.';
    std::memcpy(name + base.size() + 1, extension.data(), extension.size());
    const std::string_view built(name, base.size() + 1 + extension.size());
    if (built.find('/') != std::string_view::npos || built == "..") return {};
    return std::string(built);
}

// Adds the folders of the cabinet index with add(path, name), which answers
// false when there is no room for the entry.
template <typename Add>
uint16_t readFolders(InputFile &index, const std::string &cabinetDir, Add add) {
    unsigned char header[kCabinetHeaderSize];
    if (index.read(header, sizeof header) != sizeof header) return kBadHeader;
    if (std::memcmp(header, kCabinetSignature, kCabinetSignatureSize) != 0) return kBadHeader;

    unsigned char record[kFolderRecordSize];
    while (index.read(record, sizeof record) == sizeof record) {
        if (record[kBaseNameOffset] == 0) continue;  // unused slot
        const std::string dirName = folderDirectoryName(field(record, kBaseNameOffset, kBaseNameSize),
                                                        field(record, kExtensionOffset, kExtensionSize));
        if (dirName.empty()) continue;
        if (!add(joinFolded(cabinetDir, dirName), field(record, kFolderNameOffset, kFolderNameSize)))
            return kBufferFull;
    }
    return kListComplete;
}

// The baskets, then the folders of the index, each handed to add(path, name)
// (false: no room for it).  The code of the list.
template <typename Add>
uint16_t collectFolders(const std::string &cabinetDir, Add add) {
    InputFile index;
    if (!index.open(joinFolded(cabinetDir, kCabinetIndexName))) return kNoCabinet;
    // The baskets sit beside the cabinet directory.
    const size_t slash = cabinetDir.rfind('/');
    if (slash != std::string::npos) {
        const std::string parent = cabinetDir.substr(0, slash);
        if (!add(joinFolded(parent, kInBasketDir), kInBasketName)) return kBufferFull;
        if (!add(joinFolded(parent, kOutBasketDir), kOutBasketName)) return kBufferFull;
    }
    return readFolders(index, cabinetDir, add);
}

}  // namespace

uint16_t getFolderList(const std::string &cabinetDir, void *buffer, uint16_t bufferSize) {
    FolderListWriter list(buffer, bufferSize);
    if (!list.holdsTerminator()) return kBufferFull;
    const uint16_t result =
        collectFolders(cabinetDir, [&list](std::string_view path, std::string_view name) { return list.add(path, name); });
    list.terminate();
    sortFolders(
        list.count(), [&list](size_t i) { return list.entry(i).name; }, [&list](size_t i, size_t j) { list.swap(i, j); });
    return result;
}

FolderList listFolders(const std::string &cabinetDir) {
    FolderList list;
    list.code = collectFolders(cabinetDir, [&list](std::string_view path, std::string_view name) {
        list.folders.push_back(Folder{std::string(path), std::string(name)});
        return true;
    });
    std::vector<Folder> &f = list.folders;
    sortFolders(
        f.size(), [&f](size_t i) { return f[i].name.c_str(); }, [&f](size_t i, size_t j) { std::swap(f[i], f[j]); });
    return list;
}

}  // namespace kavrin
