// File helpers of the desktop application's tests: scratch directories, the
// current directory, whole files.
#pragma once

#include <string>
#include <vector>

namespace kavrin::testing {

// A new empty directory, removed with everything in it at the end.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Makes dir the current directory for its lifetime.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string &dir);
    ~CurrentDirectory();
    CurrentDirectory(const CurrentDirectory &) = delete;
    CurrentDirectory &operator=(const CurrentDirectory &) = delete;

private:
    std::string previous_;
};

bool fileExists(const std::string &path);
std::string readFileBytes(const std::string &path);
void writeFileBytes(const std::string &path, const std::string &bytes);
// The names in a directory, sorted.
std::vector<std::string> directoryNames(const std::string &dir);

}  // namespace kavrin::testing
