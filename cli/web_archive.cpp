/*
 * Plans the pages of a web archive folder by folder, then writes the ones that sum up the results.
 * For each folder the calls run beginFolder, addEntry per entry, endFolder, all working on the
 * last element of folders_. endFolder hangs the making of each message page on the job of its
 * file; writePages comes after the jobs, since it looks up what became of each entry by the row
 * number addEntry stored.
 */
#include "cli/web_archive.h"

#include <nlohmann/json.hpp>

#include "cli/console.h"
#include "cli/text.h"
#include "export/common_paths.h"
#include "platform/path.h"

namespace kavrin::cli {

namespace {

std::string joined(const std::string &dir, const std::string &name) { return dir + "/" + name; }

// What became of an entry, as the index records it.
struct Outcome {
    FileStatus status = FileStatus::Failed;
    std::string reason;
    std::string html;
};

// Row numbers run through the kept lines first and then through this run's rows: with 10 kept
// lines, row 9 is kept.json[9] and row 12 is rows[2].
Outcome outcomeOf(size_t row, const IndexLines &kept, const std::vector<IndexRow> &rows) {
    if (row >= kept.json.size()) {
        const IndexRow &r = rows[row - kept.json.size()];
        return Outcome{r.status, r.reason, r.html};
    }
    // Exceptions are switched off, so a line that does not parse yields a value that is no object,
    // and the entry keeps the default outcome Failed with no reason and no page.
    const nlohmann::json line = nlohmann::json::parse(kept.json[row], nullptr, false);
    Outcome o;
    if (!line.is_object()) return o;
    o.status = statusFromName(line.value("status", ""));
    o.reason = line.value("reason", "");
    o.html = line.value("html", "");
    return o;
}

}  // namespace

WebArchivePlan::WebArchivePlan(std::string outDir, ReadOptions options)
    : outDir_(std::move(outDir)), options_(options) {}

std::string WebArchivePlan::folderPagePath(const FolderPlan &folder) const {
    return joined(folder.dir, std::string(html::kIndexPage));
}

void WebArchivePlan::beginFolder(const std::string &dir, const std::string &name, const std::string &location,
                                 const std::string &unreadable) {
    FolderPlan folder;
    folder.dir = dir;
    folder.listing.name = name;
    folder.listing.location = location;
    folder.listing.unreadable = unreadable;
    folders_.push_back(std::move(folder));
}

std::string WebArchivePlan::addEntry(size_t row, const IndexRow &index, uint16_t kind, std::optional<size_t> job,
                                     size_t sourceInJob, const std::string &pageName) {
    // Needs an earlier beginFolder, as back() on an empty vector is undefined.
    FolderPlan &folder = folders_.back();
    html::FolderEntry entry;
    entry.name = pathText(platform::namePart(index.source));
    entry.kind = kind;
    std::string page;
    // An entry of kind 0 is listed by name alone: it gets no page, and its job is dropped below so
    // that endFolder passes it over.
    if (kind != 0) {
        entry.date = index.date.value_or(std::string());
        entry.from = index.sender;
        entry.to = index.recipient;
        entry.subject = index.subject;
        entry.section = index.section;
        page = joined(folder.dir, pageName);
        entry.page = rescue::relativeUrl(folderPagePath(folder), page);
    }
    // The listing's entries and the vectors below are parallel, so each call must append exactly
    // one element to every one of them, even when the value is empty.
    folder.listing.entries.push_back(std::move(entry));
    folder.rows.push_back(row);
    folder.jobs.push_back(kind != 0 ? job : std::nullopt);
    folder.sourcesInJob.push_back(sourceInJob);
    folder.sources.push_back(index.source);
    folder.pages.push_back(page);
    folder.cabinetPaths.push_back(index.cabinetPath);
    return page;
}

void WebArchivePlan::endFolder(std::vector<Job> &jobs) {
    const FolderPlan &folder = folders_.back();
    const std::vector<size_t> order = html::dateOrder(folder.listing.entries);
    // Takes an index into the folder's entries, not a position in the date order.
    auto neighbour = [&](size_t entry) {
        return html::Neighbour{folder.pages[entry], folder.listing.entries[entry].subject};
    };
    for (size_t k = 0; k < order.size(); ++k) {
        // k is the position in date order and i the entry standing there. With the order 2, 0, 1,
        // entry 0 comes at k = 1 and gets entry 2 as previous and entry 1 as next; the first and
        // last positions lack one neighbour.
        const size_t i = order[k];
        if (!folder.jobs[i]) continue;
        html::PagePlace place;
        place.page = folder.pages[i];
        place.folderPage = folderPagePath(folder);
        place.topPage = std::string(html::kIndexPage);
        place.folderName = folder.listing.name;
        place.source = pathText(folder.cabinetPaths[i]);
        place.entry = folder.listing.entries[i];
        if (k > 0) place.previous = neighbour(order[k - 1]);
        if (k + 1 < order.size()) place.next = neighbour(order[k + 1]);
        const std::string path = platform::joinPath(outDir_, place.page);
        JobPart part;
        part.plan = {"would write " + pathText(absolutePath(path))};
        // Everything is captured by value because the part runs later, when folder may refer to an
        // element that has moved as folders_ grew. The captured k is the file's place within its
        // job and hides the loop's k.
        part.make = [place, path, source = folder.sources[i], k = folder.sourcesInJob[i],
                     options = options_](Library &library, JobOutputs &out) {
            return out.write(k, FileColumn::Html, path, html::filePage(library, source, place, options));
        };
        // The stored number indexes jobs directly, so the job must already be in the vector when
        // the folder ends.
        jobs[*folder.jobs[i]].parts.push_back(std::move(part));
    }
}

std::optional<OutputFailure> WebArchivePlan::writePages(const std::string &cabinetText, const IndexLines &kept,
                                                        const std::vector<IndexRow> &rows) const {
    std::vector<html::FolderSummary> summaries;
    const std::string top(html::kIndexPage);
    for (const FolderPlan &folder : folders_) {
        // Outcomes are filled into a copy, which leaves the plan itself unchanged.
        html::FolderListing listing = folder.listing;
        for (size_t i = 0; i < listing.entries.size(); ++i) {
            const Outcome o = outcomeOf(folder.rows[i], kept, rows);
            html::FolderEntry &entry = listing.entries[i];
            // An entry that was not converted always shows some problem: the recorded reason, or
            // the name of its status when there is none.
            if (o.status != FileStatus::Converted)
                entry.problem = o.reason.empty() ? std::string(statusName(o.status)) : o.reason;
            if (o.html.empty()) entry.page.clear();  // its job wrote nothing
        }
        const std::string page = folderPagePath(folder);
        if (auto failed = writeWholeFile(platform::joinPath(outDir_, page),
                                         html::folderPage(listing, rescue::relativeUrl(page, top))))
            return failed;
        // Summarised only after the outcomes are filled in, so the top page is built from the same
        // entries as the folder page.
        summaries.push_back(html::summarise(listing, rescue::relativeUrl(top, page)));
    }
    // Comes last because it needs every folder's summary; a folder page that fails returns earlier
    // and leaves the top page unwritten.
    return writeWholeFile(platform::joinPath(outDir_, top), html::topPage(cabinetText, summaries));
}

void WebArchivePlan::describe() const {
    Console::plan("would write " + pathText(platform::joinPath(outDir_, std::string(html::kIndexPage))) +
                  " and the pages of " + std::to_string(folders_.size()) + " folders");
}

}  // namespace kavrin::cli
