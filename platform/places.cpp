/*
 * Builds the list of places to start from and finds which of them a directory belongs to. A mount
 * table, passed in as text, is cut into lines and fields, and its mount points are filtered by
 * location and type. The root comes first, then the home directory, then the mounts, and the
 * earlier entry wins when two have the same path. The search then compares a directory with each
 * place's path, both as written and as resolved by the file system.
 */
#include "platform/places.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kavrin::platform {

namespace {

constexpr std::string_view kRemovableRoots[] = {"/media", "/mnt", "/run/media"};
constexpr std::string_view kRemoteTypes[] = {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs"};

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// The kernel writes blank, tab, newline and backslash in a mount point as a
// backslash and three octal digits.
std::string unescapeField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // All three digits must be present; otherwise the backslash is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            // Each digit supplies three bits: "\040" gives 4 << 3 = 32, a blank.
            out.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// The first n blank-separated fields of a line.
std::vector<std::string_view> fields(std::string_view line, size_t n) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (out.size() < n) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string_view::npos) break;
        // npos is the largest size_t, so std::min turns "no blank found" into the end of the line.
        const size_t end = std::min(line.find_first_of(" \t", pos), line.size());
        out.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

// path is dir or lies below it, compared by whole components.
bool holds(std::string_view dir, std::string_view path) {
    // The general test below would look for a second '/' after the root's own and so reject
    // "/home".
    if (dir == "/") return !path.empty() && path.front() == '/';
    return path.substr(0, dir.size()) == dir && (path.size() == dir.size() || path[dir.size()] == '/');
}

// Stops at one character, so that the root stays "/" and does not become empty.
std::string withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

std::string lastComponent(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void addPlace(std::vector<Place> &places, Place place) {
    for (const Place &known : places) {
        // The first entry keeps its kind and label: a home directory that is itself a network
        // mount stays Fixed.
        if (known.path == place.path) return;
    }
    places.push_back(std::move(place));
}

std::string realPath(const std::string &path) {
    char buffer[PATH_MAX];
    // A path that cannot be resolved gives an empty string, which placeFor skips.
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

std::string homeDirectory() {
    // An empty HOME counts as unset, and the password database is asked instead.
    if (const char *home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    const passwd *entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

std::string readMountTable() {
    std::ifstream in("/proc/self/mounts", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<Place> mountedPlaces(std::string_view table) {
    std::vector<Place> places;
    size_t pos = 0;
    while (pos < table.size()) {
        size_t end = table.find('\n', pos);
        if (end == std::string_view::npos) end = table.size();
        const std::vector<std::string_view> f = fields(table.substr(pos, end - pos), 3);
        pos = end + 1;
        if (f.size() < 3) continue;
        // Fields are split before escapes are decoded; the other way round, a blank in a mount
        // point would cut it in two.
        std::string mountPoint = withoutTrailingSlashes(unescapeField(f[1]));
        if (mountPoint.empty() || mountPoint.front() != '/') continue;
        const std::string type = unescapeField(f[2]);

        bool removable = false;
        // Whole components count: "/mnt" holds "/mnt/usb" and itself, but not "/mnt2".
        for (const std::string_view root : kRemovableRoots) removable = removable || holds(root, mountPoint);
        bool remote = false;
        for (const std::string_view t : kRemoteTypes) remote = remote || type == t;
        if (!removable && !remote) continue;
        // Made before mountPoint is moved from below. The root has no last component, so it is its
        // own label.
        std::string label = mountPoint == "/" ? mountPoint : lastComponent(mountPoint);
        // Location goes before type: an nfs share at "/mnt/share" is Removable.
        addPlace(places, Place{removable ? PlaceKind::Removable : PlaceKind::Remote, std::move(mountPoint), std::move(label)});
    }
    return places;
}

std::vector<Place> userPlaces(std::string_view home, std::string_view mountTable) {
    // With the root in the list from the start, a root entry in the mount table is dropped as a
    // repeat.
    std::vector<Place> places{Place{PlaceKind::Fixed, "/", "/"}};
    if (!home.empty() && home.front() == '/') {
        std::string path = withoutTrailingSlashes(home);
        addPlace(places, Place{PlaceKind::Fixed, path, path});
    }
    for (Place &place : mountedPlaces(mountTable)) addPlace(places, std::move(place));
    return places;
}

std::vector<Place> userPlaces() { return userPlaces(homeDirectory(), readMountTable()); }

size_t placeFor(const std::vector<Place> &places, std::string_view dir, std::string *rest) {
    // places.size() stands for "none found" until a place holds dir.
    size_t best = places.size();
    size_t bestLength = 0;
    std::string_view bestRest;
    for (size_t i = 0; i < places.size(); ++i) {
        const std::string real = realPath(places[i].path);
        for (const std::string_view candidate : {std::string_view(places[i].path), std::string_view(real)}) {
            if (candidate.empty() || !holds(candidate, dir)) continue;
            // Only a longer match replaces the best one, so the earlier place wins a tie. For
            // "/home/ann/mail", "/" matches with length 1, then "/home/ann" takes over with 9.
            if (best != places.size() && candidate.size() <= bestLength) continue;
            best = i;
            bestLength = candidate.size();
            // Skips the slash after the match too: "/home/ann/mail/2024" is cut at 10, leaving
            // "mail/2024". For the place itself std::min holds the cut at the end of dir, and the
            // rest is empty. The view is into dir, so it outlives real.
            bestRest = dir.substr(candidate == "/" ? 1 : std::min(dir.size(), candidate.size() + 1));
        }
    }
    if (rest != nullptr) *rest = std::string(bestRest);
    return best;
}

}  // namespace kavrin::platform
