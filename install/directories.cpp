/*
 * Checks a directory text without touching the disk, then creates directories from the top down.
 * Failures come back as the path concerned with its errno.
 */
#include "install/directories.h"

#include <sys/stat.h>

#include <cerrno>

#include "install/install_plan.h"

namespace kvinstall {

namespace {

constexpr std::string_view kMeaningful = "[](),\"";

bool isDirectory(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<DirectoryFailure> failure(const std::string &path, int error) { return DirectoryFailure{path, error}; }

std::optional<DirectoryFailure> makeOne(const std::string &path) {
    if (::mkdir(path.c_str(), 0777) == 0) return std::nullopt;
    // Saved first, because the stat in isDirectory may overwrite errno.
    const int error = errno;
    // "/a/" names the directory its parent step has just made.
    if (error == EEXIST && isDirectory(path)) return std::nullopt;
    return failure(path, error);
}

}  // namespace

DirectoryCheck checkDirectoryForm(std::string_view directory) {
    if (directory.empty()) return {DirectoryForm::Empty};
    if (directory.front() != '/') return {DirectoryForm::NotAbsolute};
    if (directory.size() > static_cast<size_t>(kMaxDirectoryLength)) return {DirectoryForm::TooLong};
    // The first hit is reported: "/a(b,c" gives '('.
    const size_t at = directory.find_first_of(kMeaningful);
    if (at != std::string_view::npos) return {DirectoryForm::MeaningfulCharacter, directory[at]};
    return {};
}

// The recursion climbs until it meets an existing directory, then creates downwards as it returns.
// The first failure is passed up unchanged, and directories already made stay.
std::optional<DirectoryFailure> makeDirectory(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::nullopt;
        return failure(path, ENOTDIR);
    }
    // "/a/b" splits at 2, so "/a" comes first; "/a" has its slash at 0 and goes straight to
    // makeOne.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        if (auto parent = makeDirectory(path.substr(0, slash))) return parent;
        return makeOne(path);
    }
    // A first-level directory ("/kavrinw"); the root itself always exists.
    return makeOne(path);
}

}  // namespace kvinstall
