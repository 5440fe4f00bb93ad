// Running the built `kavrin` binary in the tests, and the cabinets they run
// it on.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kavrin/library.h"
#include "testing/cim_writer.h"

namespace kavrin::clitest {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;  // exit status; -1 when the program did not exit normally
    int signal = 0;   // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

class Scratch;

// How a run is set up beyond its arguments.
struct RunAs {
    fs::path cwd;                    // the current directory when empty
    bool nobody = false;             // as the user nobody, so that permissions really refuse
    long fileSizeLimit = -1;         // RLIMIT_FSIZE in bytes (SIGXFSZ ignored: writes fail with EFBIG)
    long openFileLimit = -1;         // RLIMIT_NOFILE: how many descriptors it may hold open
};

// Runs kavrin with the arguments, with TZ=UTC, standard input empty and both
// outputs captured.
Outcome kavrin(const std::vector<std::string> &args, const fs::path &cwd = {});
Outcome kavrin(const std::vector<std::string> &args, const RunAs &as);
// Runs another program (argv[0] is looked up on PATH) the same way.
Outcome runProgram(const std::vector<std::string> &argv, const RunAs &as = {});

// A kavrin process that the test stops, signals and waits for.
class Running {
public:
    Running(const std::vector<std::string> &args, const RunAs &as = {});
    ~Running();
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
    void signal(int sig) const;
    bool exited();  // without waiting
    Outcome wait();
    pid_t pid() const { return pid_; }

private:
    std::unique_ptr<Scratch> capture_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

// The uid and gid of the user nobody; the tests that need it skip without it.
bool haveNobody();
// Makes a path and everything below it belong to nobody.
void giveToNobody(const fs::path &path);

// Every regular file below root: its path relative to root and its bytes.
std::map<std::string, std::string> readTree(const fs::path &root);
// The rows of an export's index.jsonl.
std::vector<nlohmann::json> indexRows(const fs::path &out);
// Every file an export's index names (its output, its web page, its mail
// files) is there, and every file of the tree is one of those, an index
// file, a folder or top page of the web archive, or INCOMPLETE.
void expectIndexMatchesTree(const fs::path &out);
using kavrin::writer::readBytes;
bool isValidUtf8(const std::string &text);
// SHA-256 of bytes, lower-case hex.
std::string sha256Hex(const std::string &bytes);
// The SHA-256 of every regular file below root, by relative path: taken
// before and after a run that must leave its sources as they were.
std::map<std::string, std::string> sha256Tree(const fs::path &root);

// A fresh directory below the temporary directory, removed with the object.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    const fs::path &path() const { return path_; }
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// A run of the library's C interface, the call the desktop application
// makes; UTF-8 output is its ANSI output with every byte re-encoded.
enum class Encoding { Native, Utf8 };
struct LibraryRun {
    uint16_t flags = 0;
    int16_t leftMargin = 0;
    int16_t lineLength = KAVRINW_DEFAULT_LINE_LENGTH;
    int16_t tabSize = KAVRINW_DEFAULT_TAB_SIZE;
    std::vector<std::string> fileSpecs;
    Encoding encoding = Encoding::Native;
};

// What the library itself writes for a run: the oracle the tool's output is
// compared with.  Returns the output's bytes (empty when the run left none).
std::string libraryOutput(const LibraryRun &run, const fs::path &output);

// A small forum message, thread, e-mail, article and story with the given
// subject and creation date.
writer::ForumMessageFile forumMessage(const std::string &subject, writer::CimDate created, const std::string &author,
                                      const std::string &authorId, const std::string &section = "Layout Design");
writer::EMailFile email(const std::string &subject, writer::CimDate created, const std::string &from,
                        const std::string &fromId, const std::string &to, const std::string &toId);
writer::ForumThreadFile thread(const std::string &subject, writer::CimDate created);
writer::DisplayArticleFile article(const std::string &subject, const std::string &service, writer::CimDate created);
// A story's dates are left to the caller: its file's and its own.
writer::NewsStoryFile story(const std::string &subject, const std::string &creator);

// A cabinet with every kind of file, two folders and both baskets, a damaged
// message and a file that is no CIM file:
//   CABINET/CABINET.DAT  "Railway Club" (RAILWAY.FLD), "Caf\xE9 Notes" (CAFE.FLD)
//   RAILWAY.FLD: 00001001.MSG (1995), 00001002.THD (2001), 00001003.MSG damaged,
//                NOTES.TXT (not CIM)
//   CAFE.FLD: 00002001.PLX, 00002002.ART, 00002003.NWS
//   BASKET.IN: 00006001.PLX   BASKET.OUT: 00007001.PLX
writer::CabinetPaths writeMixedCabinet(const fs::path &root);

// A folder of `count` forum messages with varied texts, for runs whose
// outputs are compared.
void writeManyMessages(const fs::path &folder, size_t count);

// A cabinet big enough that a run can be caught in the middle: "Big"
// (BIG.FLD) with `messages` messages, then "More" (MORE.FLD) with 20.
writer::CabinetPaths writeLargeCabinet(const fs::path &root, size_t messages);

// Waits until the directory holds at least `files` entries (false when the
// run ended first, or after a minute).
bool waitForFiles(Running &run, const fs::path &dir, size_t files);

}  // namespace kavrin::clitest
