// Conversion jobs run by independent library instances on worker threads.
// Each job is one library call (its specifications into one output) and the
// further files made of the same files (web pages, mail); the results are
// handed back in job order, so what a run reports and writes is the same for
// any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/job_outputs.h"
#include "cli/outcome.h"
#include "cli/output_file.h"
#include "kavrin/library.h"

namespace kavrin::cli {

class Console;

struct Job {
    std::vector<std::string> specs;  // empty: nothing matched `unmatched`
    std::string output;
    size_t files = 0;                // how many files the specs match
    std::string unmatched;           // a specification that matched no file
    // What the job writes besides: made in this order once the library has
    // converted the specifications into `output`, or, without text, on their
    // own (their parts then read and report the files).
    std::vector<JobPart> parts{};
    bool text = true;
    // The file its parts' pieces go into; jobs that share one are consecutive.
    std::shared_ptr<const JoinedFile> joined = nullptr;
};

// A joined file that could not be written: the pieces of its jobs are lost,
// from the first of them on.
struct JoinFailure {
    OutputFailure failure;
    size_t from = 0;    // the first job of the joined file
    bool here = false;  // it failed with this job's pieces (said once)
};

struct JobResult {
    bool ran = false;                       // false: the run stopped before this job
    uint16_t callCode = KAVRIN_OK;          // the library's answer to the whole call
    std::optional<OutputFailure> failure;   // an output could not be made, written or put in place
    bool cut = false;                       // interrupted before its last file: nothing kept
    bool written = false;                   // its output file holds the result
    std::vector<Report> reports;
    // The further files put in place, and the joined file its pieces went
    // into, each with the source it was made from.
    std::vector<FurtherFile> files;
    std::optional<JoinFailure> joinFailure;
};

// Why a run ended before its last job.
struct RunEnd {
    bool interrupted = false;               // SIGINT or SIGTERM
    std::optional<std::string> writeFailure;  // a write failure every later file would meet too
    size_t jobsRun = 0;                     // jobs 0 .. jobsRun-1 ran; none after them
    // The first job of a joined file the run stopped among: the file was not
    // put in place.
    std::optional<size_t> unfinishedJoin;
    bool stoppedEarly() const { return interrupted || writeFailure.has_value(); }
};

struct RunHooks {
    // Every report and every finished job, on the calling thread, in job order.
    std::function<void(size_t job, const Report &)> onReport;
    std::function<void(size_t job, const JobResult &)> onDone;
    // On the worker thread, before the job's library call (for work that can
    // go on beside the conversion, such as checksums of its sources).
    std::function<void(size_t job)> beforeJob;
};

// Runs the jobs with `threads` library instances, each output through an
// OutputFile, their further files through JobOutputs.  A job's notes are
// told on standard error as it is handed back, and the pieces it handed back
// go into its joined file.  The run stops starting jobs when interrupted, or after a
// write failure that would repeat (a full disk, a quota, a file-size limit,
// a read-only or failing device).  Throws CannotStart before anything is
// written when the library cannot be initialised.
RunEnd runJobs(const std::vector<Job> &jobs, const Options &options, unsigned threads, Console &console,
               const RunHooks &hooks);

// The first of the jobs that share the joined file of jobs[job] (job itself
// when it has none).
size_t firstOfJoined(const std::vector<Job> &jobs, size_t job);

// What a dry run prints for the jobs ("would write OUT from N files", and
// what their parts would write), and the
// specifications that match nothing, as a run reports them.  Returns the exit
// status a run would have before converting anything.
int describeJobs(const std::vector<Job> &jobs, Console &console);

// What to tell about a job whose output failed as a whole; nothing when it
// went through.
std::optional<std::string> callFailure(const Job &job, const JobResult &result);

// A write failure that every later file would meet too.
bool repeatsForEveryFile(int error);

// A text the work buffer could not hold: unreadable, or cut at its size.
bool tooLargeForBuffer(uint16_t code, const ReadExtent &extent);

// The note of a file converted with a work buffer larger than the usual one.
std::string largerBufferNote(uint32_t bytes);

}  // namespace kavrin::cli
