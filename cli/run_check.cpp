#include "cli/run_check.h"

#include <map>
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

bool within(const std::string &path, const std::string &dir) {
    if (path == dir) return true;
    const std::string prefix = dir == "/" ? dir : dir + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

std::string parentOf(const std::string &dir) {
    const size_t slash = dir.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

}  // namespace

std::optional<std::string> checkOutputs(const std::vector<Job> &jobs) {
    // Only sources that are also outputs are remembered (the first path met
    // for each), so one output over many files needs no table of them all.
    // Each output is looked up once: an --each run has as many as it has sources.
    std::vector<std::optional<platform::FileId>> jobOutputIds(jobs.size());
    std::map<platform::FileId, std::optional<std::string>> outputIds;
    for (size_t i = 0; i < jobs.size(); ++i)
        if (!jobs[i].specs.empty() && jobs[i].output != OutputFile::kStandardOutput)
            if ((jobOutputIds[i] = platform::fileId(jobs[i].output))) outputIds.emplace(*jobOutputIds[i], std::nullopt);
    if (!outputIds.empty())
        for (const Job &job : jobs)
            for (const std::string &spec : job.specs) {
                const std::string dir(platform::directoryPart(spec));
                platform::FileWalk walk(spec);
                while (const std::string *name = walk.next()) {
                    const std::string path = dir + *name;
                    if (const auto id = platform::fileId(path))
                        if (const auto it = outputIds.find(*id); it != outputIds.end() && !it->second)
                            it->second = path;
                }
            }

    std::map<std::string, size_t> outputs;  // absolute output path: job
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job &job = jobs[i];
        if (job.specs.empty() || job.output == OutputFile::kStandardOutput) continue;
        if (const auto &id = jobOutputIds[i]) {
            if (const auto it = outputIds.find(*id); it != outputIds.end() && it->second)
                return "the output " + absolutePath(job.output) + " is the source file " + absolutePath(*it->second) +
                       " itself";
        }
        const auto [at, added] = outputs.emplace(absolutePath(job.output), i);
        if (!added)
            return absolutePath(jobs[at->second].specs.front()) + " and " + absolutePath(job.specs.front()) +
                   " would both be written to " + at->first;
    }
    return std::nullopt;
}

std::optional<std::string> checkNoCimOutput(const std::vector<Job> &jobs, bool append) {
    for (const Job &job : jobs) {
        if (job.specs.empty() || job.output == OutputFile::kStandardOutput) continue;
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
