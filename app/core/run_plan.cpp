/*
 * Resolves source entries, which may hold wildcards, to files and works out the output path for
 * them. Both planners build their paths with destinationFile and compare file ids, not path texts,
 * to find an output that is also a source. planSingleFile keeps the entries as patterns, while
 * planMultipleFiles expands them into one item per file. A plan describes the disk as it was
 * during the call.
 */
#include "app/core/run_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "platform/dir_search.h"
#include "platform/path.h"

namespace wkavrin {

namespace {

namespace platform = kavrin::platform;

// Asks for execute permission, which on a directory is the right to reach names inside it; read
// permission is not tested. stat follows symbolic links, so a link to a directory passes.
bool isSearchableDirectory(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string destinationDirectory(std::string_view text) {
    // Only one slash goes: "/out//" gives "/out/", and "/" gives an empty text, from which
    // destinationFile makes "/name".
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return std::string(text);
}

bool destinationExists(std::string_view text) {
    const std::string directory = destinationDirectory(text);
    return isSearchableDirectory(directory.empty() ? "/" : directory);
}

std::string destinationFile(std::string_view directory, std::string_view name) {
    std::string path(directory);
    path += '/';
    path += name;
    return path;
}

std::string withExtension(std::string_view path, std::string_view extension) {
    const size_t nameStart = path.size() - platform::namePart(path).size();
    const size_t dot = path.rfind('.');
    // A dot before nameStart belongs to a directory: "/a.b/file" with "txt" becomes
    // "/a.b/file.txt", not "/a.txt".
    std::string result(dot != std::string_view::npos && dot >= nameStart ? path.substr(0, dot) : path);
    result += '.';
    result += extension;
    return result;
}

bool entryDirectoryExists(std::string_view spec) {
    const std::string_view directory = platform::directoryPart(spec);
    return isSearchableDirectory(directory.empty() ? "." : std::string(directory));
}

std::vector<std::string> entryMatches(std::string_view spec) {
    std::vector<std::string> paths;
    if (!entryDirectoryExists(spec)) return paths;
    const std::string_view directory = platform::directoryPart(spec);
    for (const std::string &name : platform::findFiles(spec)) paths.push_back(std::string(directory) + name);
    return paths;
}

SingleFilePlan planSingleFile(const std::vector<std::string> &entries, const RunDestination &destination) {
    SingleFilePlan plan;
    plan.output = destinationFile(destination.directory, destination.singleFileName);
    // The entries are walked, not listed: a folder of any size costs the same memory.
    const std::optional<platform::FileId> outputId = platform::fileId(plan.output);
    for (const std::string &entry : entries) {
        if (!entryDirectoryExists(entry) || platform::countFiles(entry) == 0) continue;
        plan.entries.push_back(entry);
        // The first hit is kept and ends the searching, though later entries are still collected.
        // Without an id for the output there is nothing to compare.
        if (outputId && !plan.outputIsSource) plan.outputIsSource = platform::findFileById(entry, *outputId);
    }
    return plan;
}

std::vector<PlannedFile> planMultipleFiles(const std::vector<std::string> &entries, const RunDestination &destination) {
    std::vector<PlannedFile> plan;
    std::set<platform::FileId> sources;
    for (const std::string &entry : entries) {
        for (std::string &source : entryMatches(entry)) {
            if (const std::optional<platform::FileId> id = platform::fileId(source)) sources.insert(*id);
            std::string output = destinationFile(destination.directory, platform::namePart(source));
            if (destination.otherExtension) output = withExtension(output, destination.extension);
            // source is moved from here, so its id and its name part have to be taken before this
            // line.
            plan.push_back(PlannedFile{std::move(source), std::move(output), false});
        }
    }
    // Every source is known before any output is checked: a later entry's
    // file is as much at risk as an earlier one's.
    for (PlannedFile &file : plan) {
        const std::optional<platform::FileId> id = platform::fileId(file.output);
        file.outputIsSource = id && sources.count(*id) != 0;
    }
    return plan;
}

}  // namespace wkavrin
