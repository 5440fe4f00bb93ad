// Conversion jobs run by independent library instances on worker threads.
// Each job is one library call (its specifications into one output); the
// results are handed back in job order, so what a run reports and writes is
// the same for any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kavrin/library.h"

namespace kavrin::cli {

class Console;

struct Job {
    std::vector<std::string> specs;  // empty: nothing matched `unmatched`
    std::string output;
    size_t files = 0;                // how many files the specs match
    std::string unmatched;           // a specification that matched no file
};

struct Report {
    uint16_t code = 0;
    std::string path;
};

struct JobResult {
    uint16_t callCode = KAVRIN_OK;  // the library's answer to the whole call
    std::vector<Report> reports;
};

// Runs every job with `threads` library instances.  onReport sees every
// report, onDone every finished job, both on the calling thread and in job
// order.  The results keep each job's call code; its reports go to onReport
// only, so memory does not grow with the number of files.  Throws
// CannotStart before anything is written when the library cannot be
// initialised.
std::vector<JobResult> runJobs(const std::vector<Job> &jobs, const ConvertRequest &options, unsigned threads,
                               Console &console, const std::function<void(size_t job, const Report &)> &onReport,
                               const std::function<void(size_t job, const JobResult &)> &onDone);

// What to tell about a job whose library call failed as a whole (no output
// file could be created); nothing when the call went through.
std::optional<std::string> callFailure(const Job &job, const JobResult &result);

}  // namespace kavrin::cli
