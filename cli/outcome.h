// What became of each file of a run, in the words the tool uses on standard
// error, in the export index and in the closing summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavrin/library.h"

namespace kavrin::cli {

enum class FileStatus { Converted, Partial, Failed, Skipped };

// One file as the library reported it.
struct Report {
    uint16_t code = 0;
    std::string path;
    std::string note;   // how it was converted, when that differs from the usual
    ReadExtent extent;  // what the conversion read of it
};

// What became of a reported file: converted; partly read (converted, but the
// file lacks bytes it declares, or a text was cut at the work buffer); or
// failed.  reason is the index's short text (empty for a file converted as
// usual); message is what standard error says of it (nothing then).
struct FileOutcome {
    FileStatus status = FileStatus::Converted;
    std::string reason;
    std::optional<std::string> message;
};
FileOutcome outcomeOf(const Report &report);

// Why a read of path was not whole: "only 287 of 502 bytes could be read",
// "the file ends inside a record" (when what is missing beyond it cannot be
// told), "the text is larger than the work buffer and was cut short";
// nothing for a whole read.
std::optional<std::string> partialReason(const std::string &path, const ReadExtent &extent);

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
