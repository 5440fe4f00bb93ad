/*
 * Finds the regular files and subdirectories that a path specification names, either as a whole
 * list or in bounded batches. A specification is split into a directory and a name; a name without
 * wildcards is tried as it stands first and then in other letter cases, while a pattern is matched
 * against each entry of the directory. Names that start with a dot are left out throughout.
 * Listings come in a fixed order rather than the order the file system returns, and the batched
 * walk relies on that order to resume where it stopped.
 */
#include "platform/dir_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/path.h"

namespace kavrin::platform {

namespace {

class DirReader {
public:
    // An empty directory means the current one. error_ reads errno right after opendir, which
    // relies on dir_ being declared before error_.
    explicit DirReader(std::string_view dir)
        : dir_(::opendir(dir.empty() ? "." : std::string(dir).c_str())), error_(dir_ == nullptr ? errno : 0) {}
    ~DirReader() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    // A copy would close the same DIR a second time.
    DirReader(const DirReader &) = delete;
    DirReader &operator=(const DirReader &) = delete;

    bool ok() const { return dir_ != nullptr; }
    int error() const { return error_; }
    // Call only when ok(). The entry may be overwritten by the following call, so callers copy the
    // name before they read on.
    const dirent *next() { return ::readdir(dir_); }

    // A regular file, symlinks followed.  d_type answers without a stat for
    // the common case; links and file systems that leave it unknown need one.
    bool isRegularFile(const dirent &e) const {
        if (e.d_type == DT_REG) return true;
        if (e.d_type != DT_UNKNOWN && e.d_type != DT_LNK) return false;
        return isRegularFile(e.d_name);
    }
    // Looks the name up relative to the open directory without moving the read position; a
    // dangling link counts as no file.
    bool isRegularFile(const char *name) const {
        struct stat st {};
        return ::fstatat(::dirfd(dir_), name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    bool isDirectory(const dirent &e) const {
        if (e.d_type == DT_DIR) return true;
        if (e.d_type != DT_UNKNOWN && e.d_type != DT_LNK) return false;
        struct stat st {};
        return ::fstatat(::dirfd(dir_), e.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    // The modification time of an entry, symlinks followed.
    std::optional<int64_t> modificationTime(const std::string &name) const {
        struct stat st {};
        if (::fstatat(::dirfd(dir_), name.c_str(), &st, 0) != 0) return std::nullopt;
        return static_cast<int64_t>(st.st_mtime);
    }

private:
    DIR *dir_;
    int error_;
};

// The dot test also drops the "." and ".." entries.
bool isHidden(std::string_view name) { return name.empty() || name.front() == '.'; }

// A name without wildcards that is a regular file as it stands (symlinks
// followed): found with one look-up, without reading its directory.  A run
// with a file a call makes thousands of such look-ups.
bool namesRegularFile(std::string_view directory, std::string_view name) {
    // The name is appended directly, so directory must be empty or end in its separator.
    if (isHidden(name)) return false;
    std::string path(directory);
    path.append(name);
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// compareDirectoryOrder, with every name folded once into one block rather
// than on each comparison, and small indices moved instead of strings: large
// folders are listed often.
void sortDirectoryOrder(std::vector<std::string> &names) {
    // Offsets rather than pointers, because folded may move its storage while it grows.
    struct Key {
        uint32_t offset;
        uint32_t size;
        uint32_t index;
    };
    std::string folded;
    std::vector<Key> keys;
    keys.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        keys.push_back({static_cast<uint32_t>(folded.size()), static_cast<uint32_t>(names[i].size()),
                        static_cast<uint32_t>(i)});
        for (const char c : names[i]) folded.push_back(foldAscii(c));
    }
    // Taken only once folded is complete; an earlier view could dangle after a reallocation.
    const std::string_view all(folded);
    std::sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) {
        const int byFold = all.substr(a.offset, a.size).compare(all.substr(b.offset, b.size));
        // Names that differ only in case fall back to byte order, which makes the result
        // independent of the order read: "A.TXT" comes before "a.txt".
        return byFold != 0 ? byFold < 0 : names[a.index] < names[b.index];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const Key &k : keys) sorted.push_back(std::move(names[k.index]));
    names = std::move(sorted);
}

std::vector<std::string> findMatching(DirReader &reader, std::string_view pattern) {
    std::vector<std::string> names;
    while (const dirent *e = reader.next()) {
        const std::string_view name(e->d_name);
        // The name tests come first because the kind test may cost a stat.
        if (isHidden(name) || !wildcardMatch(pattern, name) || !reader.isRegularFile(*e)) continue;
        names.emplace_back(name);
    }
    sortDirectoryOrder(names);
    return names;
}

// Returns one name at most. The exact spelling wins; otherwise the first regular file in directory
// order whose name differs only in case, so "readme.txt" can find "README.TXT".
std::vector<std::string> findNamed(DirReader &reader, std::string_view name) {
    if (isHidden(name)) return {};
    const std::string exact(name);
    if (reader.isRegularFile(exact.c_str())) return {exact};

    std::vector<std::string> variants;
    while (const dirent *e = reader.next()) {
        const std::string_view entry(e->d_name);
        // The exact spelling has already failed the kind test, so it is no candidate here.
        if (equalsFolded(entry, name) && entry != name) variants.emplace_back(entry);
    }
    // Usually one candidate at most, so the kind is checked only after ordering.
    sortDirectoryOrder(variants);
    for (std::string &variant : variants)
        if (reader.isRegularFile(variant.c_str())) return {std::move(variant)};
    return {};
}

}  // namespace

std::vector<std::string> findFiles(std::string_view spec) {
    const std::string_view pattern = namePart(spec);
    if (pattern.empty()) return {};
    // Must give what findNamed would: the exact name alone. It only saves opening the directory.
    if (!hasWildcards(pattern) && namesRegularFile(directoryPart(spec), pattern)) return {std::string(pattern)};
    DirReader reader(directoryPart(spec));
    if (!reader.ok()) return {};
    return hasWildcards(pattern) ? findMatching(reader, pattern) : findNamed(reader, pattern);
}

DatedFileListing findDatedFiles(std::string_view spec) {
    DatedFileListing listing;
    const std::string_view pattern = namePart(spec);
    if (pattern.empty()) return listing;
    DirReader reader(directoryPart(spec));
    if (!reader.ok()) {
        listing.error = reader.error();
        return listing;
    }
    std::vector<std::string> names = hasWildcards(pattern) ? findMatching(reader, pattern) : findNamed(reader, pattern);
    listing.files.reserve(names.size());
    for (std::string &name : names) {
        const std::optional<int64_t> mtime = reader.modificationTime(name);
        // A file whose time cannot be read, for example because it was deleted since the directory
        // was read, is left out without ending the listing.
        if (!mtime) continue;
        listing.files.push_back(DatedFile{std::move(name), toDosDateTime(*mtime)});
    }
    return listing;
}

SubdirectoryListing listSubdirectories(const std::string &dir) {
    SubdirectoryListing listing;
    DirReader reader(dir);
    if (!reader.ok()) {
        listing.error = reader.error();
        return listing;
    }
    while (const dirent *e = reader.next()) {
        const std::string_view name(e->d_name);
        if (!isHidden(name) && reader.isDirectory(*e)) listing.names.emplace_back(name);
    }
    // std::string compares its bytes unsigned, as memcmp does.
    std::sort(listing.names.begin(), listing.names.end());
    return listing;
}

// Stops at the first match, so it is cheaper than listing; a directory that cannot be opened
// counts as having none.
bool hasSubdirectory(const std::string &dir) {
    DirReader reader(dir);
    if (!reader.ok()) return false;
    while (const dirent *e = reader.next()) {
        if (!isHidden(e->d_name) && reader.isDirectory(*e)) return true;
    }
    return false;
}

std::vector<std::string> listFiles(const std::string &dir) { return findFiles(joinPath(dir, "*.*")); }

// Applies the same tests as findFiles but neither keeps nor sorts the matching names of a pattern.
size_t countFiles(std::string_view spec) {
    const std::string_view pattern = namePart(spec);
    if (pattern.empty()) return 0;
    DirReader reader(directoryPart(spec));
    if (!reader.ok()) return 0;
    if (!hasWildcards(pattern)) return findNamed(reader, pattern).size();
    size_t count = 0;
    while (const dirent *e = reader.next()) {
        const std::string_view name(e->d_name);
        if (!isHidden(name) && wildcardMatch(pattern, name) && reader.isRegularFile(*e)) ++count;
    }
    return count;
}

std::optional<std::string> findFileById(std::string_view spec, const FileId &id) {
    const std::string directory(directoryPart(spec));
    if (const std::string_view name = namePart(spec); !hasWildcards(name) && !isHidden(name)) {
        // A name that is a regular file as it stands is the only one the walk
        // yields: one look-up answers.
        std::string path = directory;
        path.append(name);
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)} == id) return path;
            // The name exists but is another file; case variants are not tried, since the walk
            // would not yield them either.
            return std::nullopt;
        }
    }
    FileWalk walk(spec);
    while (const std::string *name = walk.next()) {
        std::string path = directory + *name;
        // Compares the identity of the file rather than its name, and stops the walk at the first
        // match.
        if (fileId(path) == id) return path;
    }
    return std::nullopt;
}

// A batch size below 1 is raised to 1, since fill() needs room for at least one name to advance.
FileWalk::FileWalk(std::string_view spec, size_t batchSize)
    : directory_(directoryPart(spec)), pattern_(namePart(spec)), batchSize_(batchSize < 1 ? 1 : batchSize) {}

// The pointer leads into batch_ and holds only until the next call, which may refill the batch.
const std::string *FileWalk::next() {
    if (at_ == batch_.size() && !fill()) return nullptr;
    return &batch_[at_++];
}

// Each batch of a pattern reads the directory afresh and keeps the smallest batchSize_ names above
// last_, so memory stays bounded however large the folder. With a size of 2 and files a to e, the
// passes give a b, then c d, then e, and the short third batch ends the walk.
bool FileWalk::fill() {
    if (!batch_.empty()) {
        // The batch is sorted, so its last name is the greatest one handed out; it must be saved
        // before the clear.
        last_ = std::move(batch_.back());
        started_ = true;
    }
    batch_.clear();
    at_ = 0;
    if (done_ || pattern_.empty()) return false;
    if (!hasWildcards(pattern_) && namesRegularFile(directory_, pattern_)) {
        done_ = true;
        batch_.emplace_back(pattern_);
        return true;
    }
    DirReader reader(directory_);
    if (!reader.ok()) {
        done_ = true;
        return false;
    }
    if (!hasWildcards(pattern_)) {
        done_ = true;
        batch_ = findNamed(reader, pattern_);
        return !batch_.empty();
    }

    // batch_ is a heap with the greatest name kept on top, so the name that
    // drops out when a smaller one comes is at hand.
    const auto before = [](const std::string &a, const std::string &b) { return compareDirectoryOrder(a, b) < 0; };
    while (const dirent *e = reader.next()) {
        const std::string_view name(e->d_name);
        if (isHidden(name) || !wildcardMatch(pattern_, name)) continue;
        // Equal is skipped too, or last_ would be handed out twice. Resuming by name rather than
        // position keeps the place even when files are added or deleted between passes.
        if (started_ && compareDirectoryOrder(name, last_) <= 0) continue;
        const bool full = batch_.size() == batchSize_;
        // A name that would not enter the full batch is dropped before the kind test, which may
        // need a stat.
        if (full && compareDirectoryOrder(name, batch_.front()) >= 0) continue;
        if (!reader.isRegularFile(*e)) continue;
        if (full) {
            // Moves the greatest name to the back, where the new one overwrites it: with b and d
            // held, a replaces d.
            std::pop_heap(batch_.begin(), batch_.end(), before);
            batch_.back().assign(name);
        } else {
            batch_.emplace_back(name);
        }
        std::push_heap(batch_.begin(), batch_.end(), before);
    }
    // A batch that was not filled holds the last names there are.
    done_ = batch_.size() < batchSize_;
    // Turns the heap into ascending order, which next() and the saving of last_ both depend on.
    std::sort_heap(batch_.begin(), batch_.end(), before);
    return !batch_.empty();
}

}  // namespace kavrin::platform
