// The web archive of an export (--html): the pages it writes beside the
// converted files.  A message file's page is made by the job that converts
// the file, so it takes part in everything a job does (interruption, a full
// disk, --resume); the folder pages and the top page follow once every job
// has run, from the outcome the index records.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/export_index.h"
#include "cli/output_file.h"
#include "cli/runner.h"
#include "export/html_files.h"

namespace kavrin::cli {

class WebArchivePlan {
public:
    WebArchivePlan(std::string outDir, ReadOptions options);

    // A folder whose pages go into dir (relative to OUT_DIR); unreadable is
    // why its directory could not be read, empty when it was.
    void beginFolder(const std::string &dir, const std::string &name, const std::string &location,
                     const std::string &unreadable);
    // An entry of the current folder with its index row.  A listed message
    // file (kind set) names the job that converts it, its place among the
    // job's files, and its page's name in the folder directory; returns the
    // page relative to OUT_DIR (or empty).
    std::string addEntry(size_t row, const IndexRow &index, uint16_t kind, std::optional<size_t> job,
                         size_t sourceInJob, const std::string &pageName);
    // Gives every message job of the folder the part that writes its pages,
    // with the neighbours in the folder page's order.
    void endFolder(std::vector<Job> &jobs);

    // The folder pages and the top page, from what the index records: the
    // rows of this run, after the kept lines of an interrupted one.
    std::optional<OutputFailure> writePages(const std::string &cabinetText, const IndexLines &kept,
                                            const std::vector<IndexRow> &rows) const;
    // What a dry run says of those pages.
    void describe() const;

private:
    struct FolderPlan {
        std::string dir;
        html::FolderListing listing;
        std::vector<size_t> rows;                // per entry
        std::vector<std::optional<size_t>> jobs;  // per entry: the job that makes its page
        std::vector<size_t> sourcesInJob;         // per entry: its place among the job's files
        std::vector<std::string> sources;         // per entry
        std::vector<std::string> pages;           // per entry, relative to OUT_DIR; empty when none
        std::vector<std::string> cabinetPaths;    // per entry, as the index has it
    };
    std::string folderPagePath(const FolderPlan &folder) const;

    std::string outDir_;
    ReadOptions options_;
    std::vector<FolderPlan> folders_;
};

}  // namespace kavrin::cli
