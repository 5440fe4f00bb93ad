/*
 * Splits, joins, compares and matches POSIX paths as text, and asks the file system where text
 * alone cannot answer. Case folding is byte by byte and covers ASCII letters only, in the wildcard
 * match, the equality test and the directory order alike. A lookup by name tries the exact
 * spelling first and reads the directory only when that fails. No state is kept between calls, and
 * the string_views handed back point into the caller's text, which must outlive them.
 */
#include "platform/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kavrin::platform {

std::string_view directoryPart(std::string_view path) {
    const size_t slash = path.rfind('/');
    // Keeping the slash makes "/x" give "/", the root, where an empty result would mean the
    // current directory.
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view namePart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string joinPath(std::string_view dir, std::string_view name) {
    std::string out;
    out.reserve(dir.size() + 1 + name.size());
    out.append(dir);
    // A slash after an empty dir would turn a relative name into one under the root.
    if (!dir.empty() && dir.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

bool hasWildcards(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

namespace {

// Greedy match that only ever backtracks to the last '*' seen: a later star
// makes every earlier choice final, so the work is O(pattern * name) at worst.
bool matchCore(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0;
    // starP is the last star's place in the pattern, starN where the name continues after the run
    // that star has taken so far.
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size()) {
            const char pc = pattern[p];
            // Tested before the literal comparison, so that a '*' in the name cannot use up the
            // star as an ordinary character.
            if (pc == '*') {
                starP = p++;
                starN = n;
                continue;
            }
            if (pc == '?' || foldAscii(pc) == foldAscii(name[n])) {
                ++p;
                ++n;
                continue;
            }
        }
        if (starP == std::string_view::npos) return false;
        // The last star takes one more character and the rest of the pattern is tried again: "*ab"
        // on "aab" fails at the second 'a', then matches with the star holding the first.
        p = starP + 1;
        n = ++starN;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

// "README.*" fails on "README" at the dot, then matches with ".*" cut off. Names that hold a dot
// get no second try, so "a.b.*" does not match "a.b".
bool wildcardMatch(std::string_view pattern, std::string_view name) {
    if (matchCore(pattern, name)) return true;
    // "NAME.*" also stands for the name without any extension.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return matchCore(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

bool equalsFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    return true;
}

int compareDirectoryOrder(std::string_view a, std::string_view b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
        const auto fa = static_cast<unsigned char>(foldAscii(a[i]));
        const auto fb = static_cast<unsigned char>(foldAscii(b[i]));
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // Only names equal after folding get here: "A.TXT" comes before "a.txt". The result is 0 only
    // for identical names, which keeps the order total.
    const int raw = a.compare(b);  // char_traits<char>::compare orders as unsigned char
    return raw < 0 ? -1 : (raw > 0 ? 1 : 0);
}

std::optional<std::string> findEntryFolded(const std::string &dir, std::string_view name) {
    // An empty name would make joinPath give the directory itself, which would then count as
    // found.
    if (name.empty()) return std::nullopt;
    const std::string exact = joinPath(dir, name);
    struct stat st {};
    // lstat does not follow links, so a symbolic link counts even when its target is gone.
    if (::lstat(exact.c_str(), &st) == 0) return std::string(name);
    if (name.find('/') != std::string_view::npos) return std::nullopt;

    DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent *e = ::readdir(d)) {
        const std::string_view entry(e->d_name);
        if (entry == "." || entry == ".." || !equalsFolded(entry, name)) continue;
        // readdir promises no order, so the whole directory is read and the smallest match kept.
        if (!best || compareDirectoryOrder(entry, *best) < 0) best = std::string(entry);
    }
    ::closedir(d);
    return best;
}

std::string resolveFolded(const std::string &dir, std::string_view name) {
    const std::optional<std::string> found = findEntryFolded(dir, name);
    return joinPath(dir, found ? std::string_view(*found) : name);
}

std::optional<FileId> fileId(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::string currentDirectory() {
    std::vector<char> buf(4096);
    for (;;) {
        if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
        // ERANGE only says that the buffer is too short; other errors end the search with an empty
        // string.
        if (errno != ERANGE) return std::string();
        buf.resize(buf.size() * 2);
    }
}

std::string absoluteDirectory(std::string_view path) {
    std::string base;
    if (path.empty() || path.front() != '/') base = currentDirectory();

    std::vector<std::string_view> parts;
    auto addComponents = [&parts](std::string_view text) {
        size_t pos = 0;
        while (pos <= text.size()) {
            size_t end = text.find('/', pos);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view part = text.substr(pos, end - pos);
            if (part == "..") {
                // ".." at the root stays there: "/../a" gives "/a".
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            // Steps past the slash; after the last component pos exceeds the size, which ends the
            // loop.
            pos = end + 1;
        }
    };
    // One list takes both texts, so ".." in path can remove components of base: "/home/ann" and
    // "../bob" give "/home/bob".
    addComponents(base);
    addComponents(path);

    if (parts.empty()) return "/";
    std::string out;
    for (const std::string_view part : parts) {
        out.push_back('/');
        out.append(part);
    }
    return out;
}

}  // namespace kavrin::platform
