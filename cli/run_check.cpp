/*
 * Looks for reasons to refuse a run by comparing paths and file identities, and returns the first
 * one found as a message, or nothing. outputsThatMayExist goes first: its result has one entry per
 * job, in job order, and checkOutputs and checkNoCimOutput index it to skip outputs known to be
 * absent. Identities catch one file reached by two paths, while comparing path text also covers
 * outputs that do not exist yet. checkOutsideCabinet stands apart and works on directories alone.
 */
#include "cli/run_check.h"

#include <dirent.h>

#include <cerrno>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli/cabinet.h"
#include "cli/console.h"
#include "cli/file_facts.h"
#include "cli/output_file.h"
#include "cli/text.h"
#include "platform/dir_search.h"
#include "platform/path.h"

namespace kavrin::cli {

namespace {

// The added slash keeps siblings apart: "/a/bc" is not within "/a/b", as it does not start with
// "/a/b/". The text is compared as it stands, so dir must not end in a slash unless it is the
// root.
bool within(const std::string &path, const std::string &dir) {
    if (path == dir) return true;
    const std::string prefix = dir == "/" ? dir : dir + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

// "/a/b" gives "/a"; "/a", "/" and a name without a slash give "/". Repeated calls therefore reach
// the root, which ends the loop in checkOutsideCabinet.
std::string parentOf(const std::string &dir) {
    const size_t slash = dir.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

// Outputs of a directory that receives at least this many are found by
// listing it once, not by a look-up each.
constexpr size_t kListedOutputs = 16;

// The test for sources also lets checkOutputs call specs.front() on a job that passes.
bool checked(const Job &job) { return !job.specs.empty() && job.output != OutputFile::kStandardOutput; }

}  // namespace

std::vector<bool> outputsThatMayExist(const std::vector<Job> &jobs) {
    std::vector<bool> may(jobs.size(), false);
    std::unordered_map<std::string_view, std::vector<size_t>> byDirectory;
    for (size_t i = 0; i < jobs.size(); ++i)
        if (checked(jobs[i])) byDirectory[platform::directoryPart(jobs[i].output)].push_back(i);
    for (const auto &[directory, indices] : byDirectory) {
        // With 15 outputs all are marked without touching the disk; with 16 the directory is
        // listed.
        if (indices.size() < kListedOutputs) {
            for (size_t i : indices) may[i] = true;
            continue;
        }
        DIR *dir = ::opendir(directory.empty() ? "." : std::string(directory).c_str());
        if (dir == nullptr) {
            // A directory that is not there holds no output yet; one that
            // cannot be read leaves each output to be looked up.
            if (errno != ENOENT) for (size_t i : indices) may[i] = true;
            continue;
        }
        std::unordered_map<std::string_view, size_t> byName;
        for (size_t i : indices) byName.emplace(platform::namePart(jobs[i].output), i);
        // readdir() returns null both at the end and on failure, and only errno tells them apart,
        // so it is cleared first. After a failure the names not yet seen may still exist, so the
        // whole group is marked.
        errno = 0;
        while (const dirent *e = ::readdir(dir))
            if (const auto it = byName.find(e->d_name); it != byName.end()) may[it->second] = true;
        if (errno != 0) for (size_t i : indices) may[i] = true;
        ::closedir(dir);
    }
    return may;
}

std::optional<std::string> checkOutputs(const std::vector<Job> &jobs, const std::vector<bool> &mayExist) {
    // Only sources that are also outputs are remembered (the first path met
    // for each), so one output over many files needs no table of them all.
    // Each output is looked up once: an --each run has as many as it has sources.
    std::vector<std::optional<platform::FileId>> jobOutputIds(jobs.size());
    std::map<platform::FileId, std::optional<std::string>> outputIds;
    // Outputs with the same identity share one entry, whose value stays empty until a source with
    // that identity is met. Sources are then compared with the outputs of all jobs, not just their
    // own.
    for (size_t i = 0; i < jobs.size(); ++i)
        if (mayExist[i])
            if ((jobOutputIds[i] = platform::fileId(jobs[i].output))) outputIds.emplace(*jobOutputIds[i], std::nullopt);
    if (!outputIds.empty())
        for (const Job &job : jobs)
            for (const std::string &spec : job.specs) {
                // The walk yields names without their directory, so the spec's directory part is
                // put back in front of each.
                const std::string dir(platform::directoryPart(spec));
                platform::FileWalk walk(spec);
                while (const std::string *name = walk.next()) {
                    const std::string path = dir + *name;
                    if (const auto id = platform::fileId(path))
                        if (const auto it = outputIds.find(*id); it != outputIds.end() && !it->second)
                            it->second = path;
                }
            }

    // Absolute output path: job.  Hashed, and each directory made absolute
    // once: an --each run has as many outputs as sources, all in one place.
    std::unordered_map<std::string, size_t> outputs;
    // Optional, because an empty directory is a real value: for a first output "a.txt" a plain
    // empty string would count as a match and leave lastAbsolute unset.
    std::optional<std::string> lastDirectory;
    std::string lastAbsolute;
    const auto absoluteOutput = [&](const std::string &output) {
        const std::string_view dir = platform::directoryPart(output), name = platform::namePart(output);
        if (name.empty()) return absolutePath(output);
        if (!lastDirectory || dir != *lastDirectory) {  // as absolutePath() makes it
            lastDirectory.emplace(dir);
            lastAbsolute = platform::absoluteDirectory(dir.empty() ? "." : dir);
        }
        return platform::joinPath(lastAbsolute, name);
    };
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job &job = jobs[i];
        if (!checked(job)) continue;
        if (const auto &id = jobOutputIds[i]) {
            if (const auto it = outputIds.find(*id); it != outputIds.end() && it->second)
                return "the output " + absolutePath(job.output) + " is the source file " + absolutePath(*it->second) +
                       " itself";
        }
        // A failed emplace leaves the earlier entry in place, so at->second is the first job with
        // this path and the message can name a source of both.
        const auto [at, added] = outputs.emplace(absoluteOutput(job.output), i);
        if (!added)
            return absolutePath(jobs[at->second].specs.front()) + " and " + absolutePath(job.specs.front()) +
                   " would both be written to " + at->first;
    }
    return std::nullopt;
}

std::optional<std::string> checkNoCimOutput(const std::vector<Job> &jobs, const std::vector<bool> &mayExist,
                                            bool append) {
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job &job = jobs[i];
        if (!mayExist[i]) continue;
        // The link's target is probed, but the message shows the path the job gave. Targets that
        // are not regular files are passed over.
        const std::optional<std::string> target = followLinks(job.output);
        if (!target || !isRegularFile(*target)) continue;
        const std::string shown = pathText(absolutePath(job.output));
        const uint8_t kind = Library::probeKind(*target);
        if (kind == KindCannotOpen)
            return "cannot tell whether the output " + shown + " is a CIM message file: " +
                   systemReason(openError(*target));
        if (kind != KindNotCim)
            return "the output " + shown + " is a CIM message file (" + probeName(kind) + "); it is never " +
                   (append ? "appended to" : "replaced");
    }
    return std::nullopt;
}

std::optional<std::string> checkOutsideCabinet(const std::string &outDir, const std::vector<std::string> &cabinetDirs) {
    std::map<platform::FileId, std::string> ids;
    for (const std::string &dir : cabinetDirs) {
        if (within(outDir, dir)) return outDir + " lies inside the cabinet directory " + dir;
        if (const auto id = platform::fileId(dir)) ids.emplace(*id, dir);
    }
    // Climbs from outDir to the root, comparing each ancestor's identity. A level without an
    // identity is skipped, so an outDir that does not exist yet is still caught through a parent
    // that does.
    for (std::string at = outDir;; at = parentOf(at)) {
        if (const auto id = platform::fileId(at)) {
            if (const auto found = ids.find(*id); found != ids.end())
                return outDir + " lies inside the cabinet directory " + found->second;
        }
        if (at == "/") break;
    }
    return std::nullopt;
}

}  // namespace kavrin::cli
