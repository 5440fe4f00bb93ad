// Checks made on a whole run before anything is written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/runner.h"

namespace kavrin::cli {

// The first reason the run must not start: an output that is the same file
// as one of the run's sources, or an output that two jobs would share.
// Nothing when the run is sound.
std::optional<std::string> checkOutputs(const std::vector<Job> &jobs);

// The first output of the run that already exists as a CIM message file
// (links followed): such a file is never replaced or appended to.  Also an
// existing output that cannot be read, as it cannot be told apart from one.
std::optional<std::string> checkNoCimOutput(const std::vector<Job> &jobs, bool append);

// Why outDir must not receive an export of the cabinet: it lies inside the
// cabinet directory or one of its folders (by path or, through links, by
// file identity).
std::optional<std::string> checkOutsideCabinet(const std::string &outDir, const std::vector<std::string> &cabinetDirs);

}  // namespace kavrin::cli
