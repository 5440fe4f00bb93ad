#include "cli/runner.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/file_facts.h"
#include "cli/interrupt.h"
#include "cli/outcome.h"
#include "cli/text.h"

namespace kavrin::cli {

namespace {

constexpr auto kProgressTick = std::chrono::milliseconds(100);

}  // namespace

bool repeatsForEveryFile(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS || error == EIO;
}

RunEnd runJobs(const std::vector<Job> &jobs, const ConvertRequest &options, unsigned threads, Console &console,
               const RunHooks &hooks) {
    const size_t count = jobs.size();
    const size_t workers = std::clamp<size_t>(threads, 1, std::max<size_t>(count, 1));
    const bool append = (options.flags & AppendOutput) != 0;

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
    size_t next = 0;        // the next job to hand out (under the mutex)
    size_t idleWorkers = 0;  // workers that will take no further job
    RunEnd end;

    auto stopping = [&] { return interrupted() || end.writeFailure.has_value(); };
    auto addReport = [&](size_t index, Report report) {
        std::lock_guard lock(mutex);
        results[index].reports.push_back(std::move(report));
        ++filesDone;
        changed.notify_all();
    };
    auto runOne = [&](Library &library, size_t index, JobResult &result) {
        const Job &job = jobs[index];
        if (job.specs.empty()) {
            addReport(index, Report{ResultFileNotFound, job.unmatched});
            return;
        }
        if (hooks.beforeJob) hooks.beforeJob(index);
        OutputFile output(job.output, append);
        if ((result.failure = output.open())) return;
        ConvertRequest request = options;
        request.outputPath = output.libraryPath();
        request.fileSpecs = job.specs;
        size_t reported = 0;
        result.callCode = library.convert(request, [&](const FileReport &r) {
            addReport(index, Report{r.resultCode, std::string(r.path)});
            ++reported;
            if (!interrupted()) return true;
            result.cut = reported < job.files;
            return false;
        });
        if (result.callCode != KAVRIN_OK) {
            output.abandon();
            const int error = library.outputError();
            if (error != 0) result.failure = OutputFailure{"cannot write " + output.shownName() + ": " + systemReason(error), error};
            return;
        }
        if (result.cut) {
            output.abandon();
            return;
        }
        if ((result.failure = output.commit())) return;
        result.written = output.holdsResult();
    };
    auto work = [&](Library &library) {
        for (;;) {
            size_t index;
            {
                std::lock_guard lock(mutex);
                if (stopping() || next == count) break;
                index = next++;
                results[index].ran = true;
            }
            JobResult result;
            result.ran = true;
            runOne(library, index, result);
            std::lock_guard lock(mutex);
            if (result.failure && repeatsForEveryFile(result.failure->error) && !end.writeFailure)
                end.writeFailure = result.failure->text;
            result.reports = std::move(results[index].reports);
            results[index] = std::move(result);
            done[index] = true;
            changed.notify_all();
        }
        std::lock_guard lock(mutex);
        ++idleWorkers;
        changed.notify_all();
    };
    std::vector<std::thread> pool;
    for (auto &library : libraries) pool.emplace_back(work, std::ref(*library));

    // Hand the results back in job order while the workers go on.
    size_t head = 0;
    std::unique_lock lock(mutex);
    while (head < count) {
        changed.wait_for(lock, kProgressTick, [&] {
            return !results[head].reports.empty() || done[head] || (!results[head].ran && idleWorkers == workers);
        });
        if (!results[head].ran && idleWorkers == workers) break;  // stopped before this job
        // Delivered reports are not kept, so a run of many files stays small;
        // a job's reports are all in once it is done (same lock).
        std::vector<Report> fresh;
        fresh.swap(results[head].reports);
        const bool finished = done[head];
        const size_t progress = filesDone;
        lock.unlock();
        for (const Report &r : fresh)
            if (hooks.onReport) hooks.onReport(head, r);
        if (finished) {
            if (hooks.onDone) hooks.onDone(head, results[head]);
            results[head] = JobResult{};
            ++head;
        }
        console.progress(progress, total);
        lock.lock();
    }
    end.interrupted = interrupted();
    end.jobsRun = head;
    lock.unlock();
    for (std::thread &t : pool) t.join();
    console.finish();
    return end;
}

int describeJobs(const std::vector<Job> &jobs, Console &console) {
    bool failed = false;
    for (const Job &job : jobs) {
        if (job.specs.empty()) {
            failed = true;
            console.fileError(job.unmatched, reportText(ResultFileNotFound, job.unmatched));
            continue;
        }
        const std::string target = job.output == OutputFile::kStandardOutput ? std::string("standard output")
                                                                              : pathText(absolutePath(job.output));
        Console::plan("would write " + target + " from " + std::to_string(job.files) +
                      (job.files == 1 ? " file" : " files"));
    }
    return failed ? kExitSomeFailed : kExitOk;
}

std::optional<std::string> callFailure(const Job &job, const JobResult &result) {
    if (result.failure) return result.failure->text;
    if (result.callCode == KAVRIN_OK) return std::nullopt;
    const std::string output = absolutePath(job.output);
    if (result.callCode == KAVRIN_OUTPUT_FAILED)
        return "the conversion library refused to write " + output +
               " (it is one of the sources, or a CIM message file)";
    return output + ": the conversion library answered " + std::to_string(result.callCode);
}

}  // namespace kavrin::cli
