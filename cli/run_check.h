// Checks made on a whole run before anything is written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/runner.h"

namespace kavrin::cli {

// For each job, whether its output may be there already (false: it surely
// is not, as its directory's listing does not hold it; also false for
// standard output and for jobs without sources).  Checked outputs that share a
// directory are found with one listing of it, as a look-up of a name that is
// missing costs as much as its creation.
std::vector<bool> outputsThatMayExist(const std::vector<Job> &jobs);

// The first reason the run must not start: an output that is the same file
// as one of the run's sources, or an output that two jobs would share.
// Nothing when the run is sound.
std::optional<std::string> checkOutputs(const std::vector<Job> &jobs, const std::vector<bool> &mayExist);

// The first output of the run that already exists as a CIM message file
// (links followed): such a file is never replaced or appended to.  Also an
// existing output that cannot be read, as it cannot be told apart from one.
std::optional<std::string> checkNoCimOutput(const std::vector<Job> &jobs, const std::vector<bool> &mayExist,
                                            bool append);

// Why outDir must not receive an export of the cabinet: it lies inside the
// cabinet directory or one of its folders (by path or, through links, by
// file identity).
std::optional<std::string> checkOutsideCabinet(const std::string &outDir, const std::vector<std::string> &cabinetDirs);

}  // namespace kavrin::cli
