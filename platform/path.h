// Path rules: directory and name parts, joining and folding, on POSIX paths.
// '/' separates components; there are no drive letters, so rules about a
// colon do not apply.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrin::platform {

// Up to and including the last '/'; empty when there is none.
std::string_view directoryPart(std::string_view path);
// What follows the last '/'; the whole text when there is none.
std::string_view namePart(std::string_view path);
// "%s/%s": dir and name joined by one '/'; none is added after a dir that
// ends in '/', and an empty dir (the current directory) gives the name alone.
std::string joinPath(std::string_view dir, std::string_view name);

// True when the text holds '*' or '?'.
bool hasWildcards(std::string_view text);

// DOS-style match of one name component, ASCII case-insensitive: '*' any run
// (also empty), '?' exactly one character; a pattern ending in ".*" also
// matches a name without a dot, so "*.*" matches every name.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// ASCII case folding (A-Z to a-z only) and comparisons built on it.
inline char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool equalsFolded(std::string_view a, std::string_view b);
// The platform's directory order: by folded name (unsigned bytes), ties by
// raw bytes.  <0, 0, >0.
int compareDirectoryOrder(std::string_view a, std::string_view b);

// A fixed name built in code (CABINET.DAT, BASKET.IN, a folder's NAME.EXT):
// the entry of that name in dir exactly, else the first entry (in directory
// order) whose name differs only in ASCII case.  Returns the name as it is on
// disk, or nullopt when there is neither.  Any kind of entry counts.
std::optional<std::string> findEntryFolded(const std::string &dir, std::string_view name);
// joinPath(dir, name) with the name as found on disk, or as given when absent.
std::string resolveFolded(const std::string &dir, std::string_view name);

// File identity (device and inode, symlinks followed).
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend auto operator<=>(const FileId &, const FileId &) = default;
};
std::optional<FileId> fileId(const std::string &path);

// The current directory (getcwd, any length); empty when it has none (it
// was removed, or cannot be reached).
std::string currentDirectory();

// Absolute form of a directory path without a trailing '/' (the root stays
// "/"); relative paths are taken from the current directory.  No symlink
// resolution, "." and ".." components are removed lexically.
std::string absoluteDirectory(std::string_view path);

}  // namespace kavrin::platform
