// What the file system says about the entries of a folder and the files a
// run names: which are message files the library can read, and for the rest
// the reason in a few fixed words, with the system's own text where it has
// one.  Only regular files are ever opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::cli {

// strerror(error), thread-safe.
std::string systemReason(int error);

// One entry of a folder directory.
struct FolderEntry {
    enum class Kind {
        MessageFile,  // a regular file (links followed) that can be read
        Skipped,      // hidden, or not a regular file: no message file
        Unreadable    // meant to be a file, but it cannot be read
    };
    std::string name;
    Kind kind = Kind::MessageFile;
    std::string reason;  // empty for a message file
};

struct FolderScan {
    int error = 0;  // errno of opening the directory; 0 when it was read
    std::vector<FolderEntry> entries;  // every entry but . and .., in directory order
};

// Every entry of dir, classified: "hidden file", "not a regular file",
// "dangling symbolic link", "symbolic link loop", "unreadable: <reason>".
FolderScan scanFolder(const std::string &dir);

// Why a file named on the command line, or found by a run, could not be
// opened: "not a regular file", "a directory", "unreadable: Permission
// denied", "no such file" ...; nothing when it is a regular file that opens.
std::optional<std::string> whyNotReadable(const std::string &path);

// The errno of opening path for reading (without waiting on a FIFO); 0 when
// it opens.
int openError(const std::string &path);

// True when path is a regular file (links followed).
bool isRegularFile(const std::string &path);

// Size and SHA-256 (lower-case hex) of a regular file, read once.
struct Fixity {
    uint64_t size = 0;
    std::string sha256;
};
std::optional<Fixity> fixityOf(const std::string &path);

}  // namespace kavrin::cli
