// File helpers of the desktop application's tests: scratch directories, the
// current directory, whole files.
#pragma once

#include <string>
#include <string_view>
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

// wkavrin.ini as a first start writes it when it closes through the frame.
inline constexpr std::string_view kDefaultSettingsFile =
    "[Version]=1,20\r\n"
    "[Destination Path]=,,,2,1,1\r\n"
    "[Parameters]=0,80,1,1,0,0,0,1,1,0,0,0,1,0,1,8\r\n"
    "[Viewer Parameters]=80,1,1,0,0,1,0,1,0,1,8\r\n"
    "[CompuServe File Cabinet]=1,\r\n"
    "[Windows Positions]=-32768,0,0,0,-32768,0,0,0,-32768,0,0,0,-32768,0,0,0\r\n"
    "[Sort]=0,0,0\r\n"
    "[Viewer Font]=System,-13,100,400,0\r\n"
    "[Source Files]=\r\n";

// A file from a good run, in the form the program writes.
inline constexpr std::string_view kLastGoodRunSettings =
    "[Version]=1,20\r\n"
    "[Destination Path]=/data/out,all.txt,txt,1,1,0\r\n"
    "[Parameters]=0,80,1,1,0,0,0,1,1,0,0,0,1,0,1,8\r\n"
    "[Viewer Parameters]=80,1,1,0,0,1,0,1,0,1,8\r\n"
    "[CompuServe File Cabinet]=1,/cim\r\n"
    "[Windows Positions]=40,30,0,0,-32768,0,0,0,-32768,0,0,0,-32768,0,0,0\r\n"
    "[Sort]=0,0,0\r\n"
    "[Viewer Font]=System,-13,100,400,0\r\n"
    "[Source Files]=\r\n"
    "/cim/mail/*.plx\r\n";

}  // namespace kavrin::testing
