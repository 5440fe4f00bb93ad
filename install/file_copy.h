// Copying one file of the distribution disk: found by its plain name,
// expanded when it is SZDD-compressed (as COMPRESS.EXE makes them) and copied
// as it is otherwise, the way the expansion library treats both.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvinstall {

// A source by its plain name: in the current directory, then in
// programDirectory; the exact name first, then one that differs only in
// ASCII case.  Returns the path, or nothing.
std::optional<std::string> findSource(std::string_view name, const std::string &programDirectory);

enum class CopyStep : uint8_t {
    Done,
    OpenSource,    // the source cannot be opened for reading
    CreateTarget,  // the destination cannot be created or replaced
    Copy,          // reading, expanding or writing failed, or nothing was written
};

// Why a copy was not made.  error is the system's errno, or 0 when the
// reason is the data itself (see problem).
enum class DataProblem : uint8_t { None, Damaged, CutShort, Empty };

struct CopyResult {
    CopyStep step = CopyStep::Done;
    std::string path;  // the file the failure concerns
    int error = 0;
    DataProblem problem = DataProblem::None;
    uint64_t bytesWritten = 0;
};

// Copies source to target, expanding SZDD data.  The copy is written beside
// the target under a temporary name and only then takes the target's name,
// so a copy that fails leaves an existing target as it was.  The target gets
// exactly mode (the umask does not narrow it).  A copy of no bytes fails.
CopyResult copyExpanded(const std::string &source, const std::string &target, mode_t mode);

}  // namespace kvinstall
