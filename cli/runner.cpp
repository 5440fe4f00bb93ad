#include "cli/runner.h"

#include <unistd.h>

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
#include "platform/path.h"

namespace kavrin::cli {

namespace {

constexpr auto kProgressTick = std::chrono::milliseconds(100);

// One library call into an output that is not yet put in place.
struct Attempt {
    std::unique_ptr<OutputFile> output;
    uint16_t callCode = KAVRIN_OK;
    std::optional<OutputFailure> failure;
};

Attempt attempt(Library &library, const Job &job, const Options &options, bool append, const StatusSink &sink) {
    Attempt a;
    a.output = std::make_unique<OutputFile>(job.output, append);
    if ((a.failure = a.output->open())) return a;
    a.callCode = library.convert(options, a.output->libraryPath(), job.specs, sink);
    if (a.callCode != KAVRIN_OK) {
        a.output->abandon();
        if (const int error = library.outputError(); error != 0)
            a.failure = OutputFailure{"cannot write " + a.output->shownName() + ": " + systemReason(error), error};
    }
    return a;
}

// A text the work buffer could not hold: unreadable, or cut at its size.
bool tooLargeForBuffer(const Report &report) {
    return report.code == ResultTextUnreadable || (report.code == ResultConverted && report.extent.textCut);
}

// The work buffer such a file needs: one that holds the whole file, when the
// file is larger than the usual buffer.
std::optional<uint32_t> largerBufferFor(const Report &report, const Library &library) {
    if (!tooLargeForBuffer(report)) return std::nullopt;
    return library.bufferToHold(report.path);
}

}  // namespace

std::string largerBufferNote(uint32_t bytes) {
    return "the text is larger than the usual work buffer; converted with one of " + std::to_string(bytes) + " bytes";
}

bool repeatsForEveryFile(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS || error == EIO;
}

RunEnd runJobs(const std::vector<Job> &jobs, const Options &options, unsigned threads, Console &console,
               const RunHooks &hooks) {
    const size_t count = jobs.size();
    const size_t workers = std::clamp<size_t>(threads, 1, std::max<size_t>(count, 1));
    const bool append = options.append;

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
    // The main thread hands back what is done on its progress tick, and is
    // woken early only when the last job ends or a worker stops: with a job a
    // file (--each), waking it for every report and every job costs more
    // than the file does.
    size_t jobsDone = 0;
    auto addReport = [&](size_t index, Report report) {
        std::lock_guard lock(mutex);
        results[index].reports.push_back(std::move(report));
        ++filesDone;
    };
    auto runOne = [&](Library &library, size_t index, JobResult &result) {
        const Job &job = jobs[index];
        if (job.specs.empty()) {
            addReport(index, Report{ResultFileNotFound, job.unmatched, {}, {}});
            return;
        }
        if (hooks.beforeJob) hooks.beforeJob(index);
        if (!job.text) {
            // Mail only: its reading reports the files.
            result.mail = writeJobMail(library, *job.mail);
            for (const Report &r : result.mail->reports) addReport(index, r);
            result.failure = result.mail->failure;
            result.cut = result.mail->cut;
            result.written = !result.failure && !result.cut;
            return;
        }
        // A file converted alone is reported once its result is final: a text
        // too large for the work buffer is converted again with a larger one.
        const bool alone = job.files == 1 && job.specs.size() == 1;
        std::optional<Report> held;
        size_t reported = 0;
        const StatusSink sink = [&](const FileReport &r) {
            Report report{r.resultCode, std::string(r.path), {}, r};
            if (alone) held = std::move(report);
            else addReport(index, std::move(report));
            ++reported;
            if (!interrupted()) return true;
            result.cut = reported < job.files;
            return false;
        };
        Attempt a = attempt(library, job, options, append, sink);
        // The library that read the file in full also makes its further files.
        Library *reader = &library;
        std::unique_ptr<Library> larger;
        if (alone && held && a.callCode == KAVRIN_OK)
            if (const auto bytes = largerBufferFor(*held, library)) {
                larger = std::make_unique<Library>(LibraryOptions{.bufferBytes = *bytes});
                Library &large = *larger;
                std::optional<Report> first = std::move(held);
                if (large.init() == KAVRIN_OK) {
                    Attempt again = attempt(large, job, options, append, sink);
                    if (again.callCode == KAVRIN_OK && held && !tooLargeForBuffer(*held) &&
                        held->code == ResultConverted) {
                        held->note = largerBufferNote(*bytes);
                        a.output->abandon();
                        a = std::move(again);
                        reader = &large;
                    } else {
                        again.output->abandon();
                        held = std::move(first);
                    }
                } else {
                    held = std::move(first);
                }
            }
        if (held) addReport(index, std::move(*held));
        result.callCode = a.callCode;
        result.failure = std::move(a.failure);
        if (result.callCode != KAVRIN_OK || result.failure) return;
        if (result.cut) {
            a.output->abandon();
            return;
        }
        std::vector<std::unique_ptr<OutputFile>> more;
        for (const JobFile &file : job.more) {
            more.push_back(std::make_unique<OutputFile>(file.output, false));
            if ((result.failure = more.back()->open()) || (result.failure = more.back()->write(file.make(*reader)))) {
                a.output->abandon();
                return;
            }
        }
        // The mail of the same files goes in place before the text, and
        // nothing of a job stays when either fails.
        if (job.mail) {
            result.mail = writeJobMail(library, *job.mail);
            if (result.mail->failure || result.mail->cut) {
                a.output->abandon();
                result.failure = result.mail->failure;
                result.cut = result.mail->cut;
                return;
            }
        }
        if ((result.failure = a.output->commit())) {
            if (result.mail) removePlacedMail(*result.mail);
            return;
        }
        for (size_t k = 0; k < more.size(); ++k)
            if ((result.failure = more[k]->commit())) {
                // The job's files go together: what was put in place goes again.
                if (a.output->holdsResult()) ::unlink(job.output.c_str());
                for (size_t j = 0; j < k; ++j) ::unlink(job.more[j].output.c_str());
                if (result.mail) removePlacedMail(*result.mail);
                return;
            }
        result.written = a.output->holdsResult();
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
            if (++jobsDone == count) changed.notify_all();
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
        std::optional<OutputFailure> ownFailure;
        if (finished) {
            if (hooks.onDone) ownFailure = hooks.onDone(head, results[head]);
            results[head] = JobResult{};
            ++head;
        }
        console.progress(progress, total);
        lock.lock();
        if (ownFailure && repeatsForEveryFile(ownFailure->error) && !end.writeFailure)
            end.writeFailure = ownFailure->text;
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
        const std::string from = " from " + std::to_string(job.files) + (job.files == 1 ? " file" : " files");
        auto shown = [](const std::string &output) {
            return output == OutputFile::kStandardOutput ? std::string("standard output")
                                                         : pathText(absolutePath(output));
        };
        if (job.text) Console::plan("would write " + shown(job.output) + from);
        for (const JobFile &file : job.more) Console::plan("would write " + pathText(absolutePath(file.output)));
        if (!job.mail) continue;
        if (job.mail->run->form == MailForm::Mbox && !job.mail->mbox.empty())
            Console::plan("would write the mbox " + shown(job.mail->mbox) + from);
        for (const MailFile &f : job.mail->files)
            if (job.mail->run->form == MailForm::Eml && !f.missing)
                Console::plan("would write " + pathText(absolutePath(platform::joinPath(f.emlDir, emlName(f, 1)))) +
                              (f.numbered ? " and the other messages' .eml files" : "") + " from " +
                              pathText(absolutePath(f.path)));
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
