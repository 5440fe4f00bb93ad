/*
 * Finds the plan's libraries in use by reading the maps file of each numbered process directory.
 * Each line is cut down to its path, the path to a library name, and a name is added when it is
 * not in the list yet. Nothing is kept between calls, so the answer holds for the moment of
 * reading.
 */
#include "install/loaded_modules.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/path.h"

namespace kvinstall {

namespace {

// The kernel appends this mark to the path of a mapped file that has since been unlinked; the old
// library is still in use then.
constexpr std::string_view kDeletedMark = " (deleted)";
constexpr std::string_view kLibraryStem = "libkavrinw.so";

// ".1", ".1.2.0": dots each followed by digits.
bool isVersionSuffix(std::string_view text) {
    // An empty suffix passes, so the bare "libkavrinw.so" counts too; "." and ".1a" do not.
    while (!text.empty()) {
        if (text.front() != '.' || text.size() < 2) return false;
        size_t digits = 1;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        if (digits == 1) return false;
        text.remove_prefix(digits);
    }
    return true;
}

// The path of a maps line: what follows the address, permissions, offset,
// device and inode fields.  Empty for anonymous mappings.
std::string_view mappedPathOf(std::string_view line) {
    size_t at = 0;
    for (int field = 0; field < 5; ++field) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string_view::npos) return {};
        at = line.find(' ', at);
        if (at == std::string_view::npos) return {};
    }
    // The path runs to the end of the line, so spaces within it are kept.
    at = line.find_first_not_of(' ', at);
    return at == std::string_view::npos ? std::string_view() : line.substr(at);
}

std::vector<unsigned long> processIds(const std::string &processRoot) {
    std::vector<unsigned long> ids;
    DIR *dir = ::opendir(processRoot.c_str());
    if (!dir) return ids;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // Process directories have all-digit names; other entries, "self" among them, are skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
        ids.push_back(std::strtoul(entry->d_name, nullptr, 10));
    }
    ::closedir(dir);
    // Sorted as numbers, 9 before 10, because readdir promises no order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

std::optional<std::string> planLibraryOf(std::string_view mappedPath) {
    if (mappedPath.size() > kDeletedMark.size() && mappedPath.ends_with(kDeletedMark)) {
        mappedPath.remove_suffix(kDeletedMark.size());
    }
    const std::string_view name = kavrin::platform::namePart(mappedPath);
    if (name == "BWCC.DLL" || name == "CTL3DV2.DLL") return std::string(name);
    if (name.starts_with(kLibraryStem) && isVersionSuffix(name.substr(kLibraryStem.size()))) return "KAVRINW.DLL";
    return std::nullopt;
}

std::vector<std::string> loadedPlanLibraries(const std::string &processRoot) {
    std::vector<std::string> found;
    for (const unsigned long id : processIds(processRoot)) {
        // If the file cannot be opened, the first getline fails and the process adds nothing.
        std::ifstream maps(processRoot + "/" + std::to_string(id) + "/maps");
        for (std::string line; std::getline(maps, line);) {
            const std::optional<std::string> library = planLibraryOf(mappedPathOf(line));
            if (library && std::find(found.begin(), found.end(), *library) == found.end()) found.push_back(*library);
        }
    }
    return found;
}

}  // namespace kvinstall
