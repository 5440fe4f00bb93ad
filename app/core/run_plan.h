// Which files a conversion run reads and writes: the destination and source
// tests of the main dialog's checks and the output files of the status
// dialog's run.  Files are matched by the library's own directory search, so
// the checks, the counts and the runs always agree.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wkavrin {

// Where a run writes, as the main dialog hands it to the status dialog.
struct RunDestination {
    std::string directory;  // without its trailing '/'; empty for the root
    bool singleFile = false;
    std::string singleFileName;
    bool otherExtension = false;
    std::string extension;
};

// The destination text without one trailing '/'.
std::string destinationDirectory(std::string_view text);
// The text names an existing directory (the root "/" included).
bool destinationExists(std::string_view text);
// "%s/%s" of the destination directory and a name; the root gives "/name".
std::string destinationFile(std::string_view directory, std::string_view name);
// The text after the last '.' of the name part replaced by extension, or
// "." and extension appended when the name part has no '.'.
std::string withExtension(std::string_view path, std::string_view extension);

// A source entry's directory part (the current directory when it has none)
// is a directory that can be searched.
bool entryDirectoryExists(std::string_view spec);
// The paths of the files a source entry matches, in directory order; none
// when its directory does not exist.
std::vector<std::string> entryMatches(std::string_view spec);

// Into a single file: the entries that match at least one file (unchanged,
// wildcards and all), the output path, and the kept source that the output
// is, if any.
struct SingleFilePlan {
    std::vector<std::string> entries;
    std::string output;
    std::optional<std::string> outputIsSource;
};
SingleFilePlan planSingleFile(const std::vector<std::string> &entries, const RunDestination &destination);

// Into multiple files: one conversion per matched file, in list order.  A
// file whose output is one of the run's sources (same directory and name,
// or another extension that names a source) is marked, never converted.
struct PlannedFile {
    std::string source;
    std::string output;
    bool outputIsSource = false;
};
std::vector<PlannedFile> planMultipleFiles(const std::vector<std::string> &entries, const RunDestination &destination);

}  // namespace wkavrin
