// What became of each file of a run, in the words the tool uses on standard
// error, in the export index and in the closing summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavrin::cli {

enum class FileStatus { Converted, Partial, Failed, Skipped };

// "converted", "partial", "failed", "skipped".
std::string_view statusName(FileStatus status);
// The status of such a name; Failed for any other text.
FileStatus statusFromName(std::string_view name);

// The text for a file the library reported with a failure code: its result
// text and, when the library could only say "not found" of something that is
// there, the real reason: "Error: File not found... (unreadable: Permission
// denied)".
std::string reportText(uint16_t code, const std::string &path);

// The index's short reason for a failure code: "not a CIM file",
// "unreadable: Permission denied", "the header cannot be read", ...
std::string failureReason(uint16_t code, const std::string &path);

// Counts of a run, for the summary line on a terminal.
struct Tally {
    size_t converted = 0;
    size_t partial = 0;
    size_t failed = 0;
    void add(FileStatus status);
    // "34 files: 33 converted, 1 partly read, 0 failed".
    std::string summary() const;
};

}  // namespace kavrin::cli
