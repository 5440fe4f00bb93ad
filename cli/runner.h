// Conversion jobs run by independent library instances on worker threads.
// Each job is one library call (its specifications into one output); the
// results are handed back in job order, so what a run reports and writes is
// the same for any number of threads.  With --mail a job also writes the
// mail of its files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/mail_output.h"
#include "cli/outcome.h"
#include "cli/output_file.h"
#include "kavrin/library.h"

namespace kavrin::cli {

class Console;

// A further file a job writes from its sources once they are converted, such
// as a page of the web archive: made with the job's library instance and put
// in place together with the job's output, so that a job leaves all of its
// files or none.
struct JobFile {
    std::string output;
    std::function<std::string(Library &)> make;
};

struct Job {
    std::vector<std::string> specs;  // empty: nothing matched `unmatched`
    std::string output;
    size_t files = 0;                // how many files the specs match
    std::string unmatched;           // a specification that matched no file
    std::vector<JobFile> more;       // written after the conversion, in this order
    // What the job writes: the text output of the library's conversion into
    // `output` (unless text is false: mail only), and the mail of its files.
    bool text = true;
    std::shared_ptr<const JobMail> mail = nullptr;
};

struct JobResult {
    bool ran = false;                       // false: the run stopped before this job
    uint16_t callCode = KAVRIN_OK;          // the library's answer to the whole call
    std::optional<OutputFailure> failure;   // the output could not be made, written or put in place
    bool cut = false;                       // interrupted before its last file: nothing kept
    bool written = false;                   // its output file holds the result
    std::vector<Report> reports;
    std::optional<JobMailResult> mail;      // with a job's mail: what became of it
};

// Why a run ended before its last job.
struct RunEnd {
    bool interrupted = false;               // SIGINT or SIGTERM
    std::optional<std::string> writeFailure;  // a write failure every later file would meet too
    size_t jobsRun = 0;                     // jobs 0 .. jobsRun-1 ran; none after them
    bool stoppedEarly() const { return interrupted || writeFailure.has_value(); }
};

struct RunHooks {
    // Every report and every finished job, on the calling thread, in job order.
    std::function<void(size_t job, const Report &)> onReport;
    // onDone may answer a failure of its own (a write it made of the job's
    // results); one that would repeat stops the run as a worker's does.
    std::function<std::optional<OutputFailure>(size_t job, const JobResult &)> onDone;
    // On the worker thread, before the job's library call (for work that can
    // go on beside the conversion, such as checksums of its sources).
    std::function<void(size_t job)> beforeJob;
};

// Runs the jobs with `threads` library instances, each output through an
// OutputFile.  The run stops starting jobs when interrupted, or after a
// write failure that would repeat (a full disk, a quota, a file-size limit,
// a read-only or failing device).  Throws CannotStart before anything is
// written when the library cannot be initialised.
RunEnd runJobs(const std::vector<Job> &jobs, const Options &options, unsigned threads, Console &console,
               const RunHooks &hooks);

// What a dry run prints for the jobs ("would write OUT from N files"), and the
// specifications that match nothing, as a run reports them.  Returns the exit
// status a run would have before converting anything.
int describeJobs(const std::vector<Job> &jobs, Console &console);

// What to tell about a job whose output failed as a whole; nothing when it
// went through.
std::optional<std::string> callFailure(const Job &job, const JobResult &result);

// A write failure that every later file would meet too.
bool repeatsForEveryFile(int error);

// The note of a file converted with a work buffer larger than the usual one.
std::string largerBufferNote(uint32_t bytes);

}  // namespace kavrin::cli
