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


// The work buffer such a file needs: one that holds the whole file, when the
// file is larger than the usual buffer.
std::optional<uint32_t> largerBufferFor(const Report &report, const Library &library) {
    if (!tooLargeForBuffer(report.code, report.extent)) return std::nullopt;
    return library.bufferToHold(report.path);
}

}  // namespace

bool tooLargeForBuffer(uint16_t code, const ReadExtent &extent) {
    return code == ResultTextUnreadable || (code == ResultConverted && extent.textCut);
}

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
    // What each job hands back to the run besides its result.
    struct Handed {
        std::vector<JobOutputs::Piece> pieces;
        std::vector<FileNote> notes;
    };
    std::vector<Handed> handed(count);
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
        JobOutputs outputs([&](Report report) { addReport(index, std::move(report)); });
        // The job's parts, made with the library that read its files in full.
        auto makeParts = [&](Library &reader) {
            for (const JobPart &part : job.parts) {
                if ((result.failure = part.make(reader, outputs))) return false;
                if (outputs.isCut()) {
                    result.cut = true;
                    return false;
                }
            }
            return true;
        };
        auto handOver = [&] {
            result.files = outputs.takeFiles();
            handed[index].pieces = outputs.takePieces();
            handed[index].notes = outputs.takeNotes();
        };
        if (!job.text) {
            if (!makeParts(library) || (result.failure = outputs.commit())) return;
            result.written = true;
            handOver();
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
                    if (again.callCode == KAVRIN_OK && held && !tooLargeForBuffer(held->code, held->extent) &&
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
        if (!makeParts(*reader)) {
            a.output->abandon();
            return;
        }
        if ((result.failure = a.output->commit())) return;
        if ((result.failure = outputs.commit())) {
            // The job's files go together: its text goes again.
            if (a.output->placedByRun()) ::unlink(job.output.c_str());
            return;
        }
        result.written = a.output->holdsResult();
        handOver();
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

    // The joined file being written on this thread, from the job it began with.
    const JoinedFile *joining = nullptr;
    std::unique_ptr<OutputStream> joined;
    size_t joinedFrom = 0;
    std::optional<OutputFailure> joinedFailure;
    // Adds a job's pieces to its joined file, and puts the file in place with
    // its last job; answers a failure that happened now.
    auto join = [&](size_t index, JobResult &result, std::vector<JobOutputs::Piece> pieces) {
        const Job &job = jobs[index];
        std::optional<OutputFailure> fresh;
        if (!job.joined) return fresh;
        if (joining != job.joined.get()) {
            joining = job.joined.get();
            joinedFrom = index;
            joined = std::make_unique<OutputStream>(job.joined->path, true);
            joinedFailure = fresh = joined->open();
        }
        for (const JobOutputs::Piece &piece : pieces) {
            if (joinedFailure) break;
            if ((joinedFailure = fresh = joined->write(piece.bytes))) break;
            result.files.push_back(FurtherFile{piece.source, job.joined->column, job.joined->path});
        }
        const bool last = index + 1 == count || jobs[index + 1].joined != job.joined;
        if (last && !joinedFailure) joinedFailure = fresh = joined->commit();
        if (joinedFailure) {
            std::erase_if(result.files, [&](const FurtherFile &f) { return f.path == job.joined->path; });
            result.joinFailure = JoinFailure{*joinedFailure, joinedFrom, fresh.has_value()};
        }
        if (last) {
            joined.reset();
            joining = nullptr;
        }
        return fresh;
    };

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
            JobResult &result = results[head];
            for (const FileNote &n : handed[head].notes) console.fileError(n.path, n.text);
            ownFailure = join(head, result, std::move(handed[head].pieces));
            if (hooks.onDone) hooks.onDone(head, result);
            result = JobResult{};
            handed[head] = Handed{};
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
    if (joining != nullptr) {
        // Stopped among the jobs of a joined file: none of it is kept.
        joined->abandon();
        end.unfinishedJoin = joinedFrom;
    }
    for (std::thread &t : pool) t.join();
    console.finish();
    return end;
}

size_t firstOfJoined(const std::vector<Job> &jobs, size_t job) {
    if (!jobs[job].joined) return job;
    while (job > 0 && jobs[job - 1].joined == jobs[job].joined) --job;
    return job;
}

namespace {

std::string filesText(size_t files) { return std::to_string(files) + (files == 1 ? " file" : " files"); }

}  // namespace

int describeJobs(const std::vector<Job> &jobs, Console &console) {
    bool failed = false;
    for (const Job &job : jobs) {
        if (job.specs.empty()) {
            failed = true;
            console.fileError(job.unmatched, reportText(ResultFileNotFound, job.unmatched));
            continue;
        }
        if (job.text) {
            const std::string target = job.output == OutputFile::kStandardOutput ? std::string("standard output")
                                                                                  : pathText(absolutePath(job.output));
            Console::plan("would write " + target + " from " + filesText(job.files));
        }
        for (const JobPart &part : job.parts)
            for (const std::string &line : part.plan) Console::plan(line);
    }
    // The joined files, once the jobs are told.
    for (size_t j = 0; j < jobs.size(); ++j) {
        const std::shared_ptr<const JoinedFile> &joined = jobs[j].joined;
        if (!joined || (j > 0 && jobs[j - 1].joined == joined)) continue;
        size_t files = 0;
        for (size_t k = j; k < jobs.size() && jobs[k].joined == joined; ++k) files += jobs[k].files;
        Console::plan("would write " + joined->kind + " " + pathText(absolutePath(joined->path)) + " from " +
                      filesText(files));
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
