// Directory search: the regular files of a directory (symlinks followed, no
// names beginning with '.'), in one reproducible order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_date.h"
#include "platform/path.h"

namespace kavrin::platform {

// The files a specification matches: its directory part (the current
// directory when empty) searched for regular files (symlinks followed) whose
// names do not begin with '.', and whose names match the last component.  A
// last component with wildcards matches by wildcardMatch(); one without
// matches the file of that name exactly, or else the first file (in directory
// order) whose name differs only in ASCII case.  Names are returned (not
// paths), in directory order (compareDirectoryOrder), so every run is
// reproducible.  A directory that cannot be read yields nothing.
std::vector<std::string> findFiles(std::string_view spec);

// Every file of a directory, as findFiles(dir + "/*.*").
std::vector<std::string> listFiles(const std::string &dir);

// findFiles(spec) with each file's DOS date and time (toDosDateTime of its
// modification time).  error is the errno of a directory that cannot be
// read, 0 otherwise; a file that goes between the listing and its stat is
// left out.
struct DatedFile {
    std::string name;
    DosDateTime stamp;
};
struct DatedFileListing {
    std::vector<DatedFile> files;
    int error = 0;
};
DatedFileListing findDatedFiles(std::string_view spec);

// The subdirectories of dir: entries that are directories (symlinks
// followed) and whose names do not begin with '.', as they are on disk, in
// ascending byte order.  error is the errno of a directory that cannot be
// read, 0 otherwise.
struct SubdirectoryListing {
    std::vector<std::string> names;
    int error = 0;
};
SubdirectoryListing listSubdirectories(const std::string &dir);
// Whether listSubdirectories(dir) would find one; stops at the first.
bool hasSubdirectory(const std::string &dir);

// How many names findFiles(spec) yields, counted in one pass over the
// directory without keeping them.
size_t countFiles(std::string_view spec);

// The path (directory part + name) of the first file findFiles(spec) yields
// that is the file id, walked as FileWalk does; nothing when none is.
std::optional<std::string> findFileById(std::string_view spec, const FileId &id);

// The names findFiles(spec) yields, in the same order, one at a time and in
// memory that does not grow with the directory: they are taken in batches of
// at most batchSize, each from a fresh pass over the directory that keeps the
// smallest names after the last one handed out.  A folder of n files costs
// n / batchSize + 1 passes.  A file added or removed during the walk is met
// or missed as its place in the order falls.
class FileWalk {
public:
    static constexpr size_t kBatchSize = 8192;

    explicit FileWalk(std::string_view spec, size_t batchSize = kBatchSize);

    // The next name, or nullptr when every one has been handed out.  The
    // name stays valid until the next call.
    const std::string *next();

private:
    bool fill();

    std::string directory_;
    std::string pattern_;
    size_t batchSize_;
    std::vector<std::string> batch_;
    size_t at_ = 0;
    std::string last_;
    bool started_ = false;
    bool done_ = false;
};

}  // namespace kavrin::platform
