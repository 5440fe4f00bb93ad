// kavrin index: a whole cabinet in one SQLite database with a full-text
// index (see search_schema.h), kept up to date by later runs.
//
// One run is one transaction: the database holds the previous index until
// the run commits, whatever happens before (a failure, a stop, a killed
// process: SQLite rolls an unfinished transaction back when the file is next
// opened).  A later run of the same cabinet reads again only the files whose
// size or modification time changed (and those that could not be opened
// before), adds new files and removes the rows of files that are gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "export/common_cabinet.h"
#include "kavrin/library.h"

namespace kavrin::rescue {

// What the run tells about each file it reads (unchanged files are not read).
struct IndexedFile {
    const std::string &path;
    uint16_t result;  // ResultCode of the file
    size_t messages;  // rows it gave
};

struct IndexOptions {
    unsigned threads = 1;  // threads that read files, each with its own library
    // The text stored beside a file's result code.
    std::function<std::string(uint16_t code, const std::string &path)> resultText;
    std::function<void(const IndexedFile &)> onFile;
    // A folder whose directory cannot be read (error is set).  A missing one
    // has no files; one that cannot be read keeps the rows it had.
    std::function<void(const CabinetFolder &)> onFolderError;
    std::function<void(size_t done, size_t total)> progress;
    // Polled between files: true ends the run without changing the database.
    std::function<bool()> stop;
    std::string program;  // "kavrin 1.2.0", kept in the meta table
};

struct IndexSummary {
    size_t files = 0;      // files in the cabinet
    size_t read = 0;       // files read in this run (new, changed, unreadable before)
    size_t unchanged = 0;
    size_t removed = 0;    // files whose rows went because the file is gone
    size_t failed = 0;     // of the files read, those whose result is not 0
    size_t unreadableFolders = 0;  // there, but could not be read
    int64_t messages = 0;  // rows in the index after the run
};

class IndexError : public std::runtime_error {
public:
    enum class Kind {
        CannotStart,  // the database cannot be used: nothing was changed
        WriteFailed,  // writing failed: the previous index stays as it was
        Stopped       // stop() said so: the previous index stays as it was
    };
    IndexError(Kind kind, const std::string &message, int systemError = 0)
        : std::runtime_error(message), kind_(kind), systemError_(systemError) {}
    Kind kind() const { return kind_; }
    int systemError() const { return systemError_; }

private:
    Kind kind_;
    int systemError_;
};

// Indexes the cabinet in cabinetDir (absolute), whose folder list the caller
// has read, into dbPath: a new file, an empty one, or an index of the same
// cabinet.  Throws IndexError.
IndexSummary buildIndex(const std::string &cabinetDir, const std::vector<Folder> &folders, const std::string &dbPath,
                        const IndexOptions &options);

}  // namespace kavrin::rescue
