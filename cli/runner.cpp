#include "cli/runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/core/string_table.h"
#include "cli/commands.h"
#include "cli/console.h"

namespace kavrin::cli {

namespace {

constexpr auto kProgressTick = std::chrono::milliseconds(100);

}  // namespace

std::vector<JobResult> runJobs(const std::vector<Job> &jobs, const ConvertRequest &options, unsigned threads,
                               Console &console, const std::function<void(size_t, const Report &)> &onReport,
                               const std::function<void(size_t, const JobResult &)> &onDone) {
    const size_t count = jobs.size();
    const size_t workers = std::clamp<size_t>(threads, 1, std::max<size_t>(count, 1));

    // Every instance is ready before the first job starts.
    std::vector<std::unique_ptr<Library>> libraries;
    for (size_t w = 0; w < workers; ++w) {
        auto library = std::make_unique<Library>();
        if (library->init() != KAVRIN_OK) throw CannotStart{"not enough memory for the conversion library"};
        libraries.push_back(std::move(library));
    }

    size_t total = 0;
    for (const Job &job : jobs) total += job.specs.empty() ? 1 : job.files;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<JobResult> results(count);
    std::vector<bool> done(count, false);
    size_t filesDone = 0;
    std::atomic<size_t> next{0};

    auto addReport = [&](size_t index, Report report) {
        std::lock_guard lock(mutex);
        results[index].reports.push_back(std::move(report));
        ++filesDone;
        changed.notify_all();
    };
    auto work = [&](Library &library) {
        for (size_t index; (index = next++) < count;) {
            const Job &job = jobs[index];
            uint16_t code = KAVRIN_OK;
            if (job.specs.empty()) {
                addReport(index, Report{ResultFileNotFound, job.unmatched});
            } else {
                ConvertRequest request = options;
                request.outputPath = job.output;
                request.fileSpecs = job.specs;
                code = library.convert(request, [&](const FileReport &r) {
                    addReport(index, Report{r.resultCode, std::string(r.path)});
                    return true;
                });
            }
            std::lock_guard lock(mutex);
            results[index].callCode = code;
            done[index] = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (auto &library : libraries) pool.emplace_back(work, std::ref(*library));

    // Hand the results back in job order while the workers go on.
    size_t head = 0;
    std::unique_lock lock(mutex);
    while (head < count) {
        changed.wait_for(lock, kProgressTick,
                         [&] { return !results[head].reports.empty() || done[head]; });
        // Delivered reports are not kept, so a run of many files stays small;
        // a job's reports are all in once it is done (same lock).
        std::vector<Report> fresh;
        fresh.swap(results[head].reports);
        const bool finished = done[head];
        const size_t progress = filesDone;
        lock.unlock();
        for (const Report &r : fresh) onReport(head, r);
        if (finished) {
            onDone(head, results[head]);
            ++head;
        }
        console.progress(progress, total);
        lock.lock();
    }
    lock.unlock();
    for (std::thread &t : pool) t.join();
    console.finish();
    return results;
}

std::optional<std::string> callFailure(const Job &job, const JobResult &result) {
    if (result.callCode == KAVRIN_OK) return std::nullopt;
    const std::string output = absolutePath(job.output);
    if (result.callCode != KAVRIN_OUTPUT_FAILED)
        return output + ": the conversion library answered " + std::to_string(result.callCode);
    const std::string_view text = wkavrin::loadString(wkavrin::str::OutputNotCreated).value_or("%s");
    return wkavrin::formatText(text, {std::string_view(output)});
}

}  // namespace kavrin::cli
