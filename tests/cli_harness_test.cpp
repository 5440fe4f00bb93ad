/*
 * Runs the kavrin program as a child process for the tests and builds the cabinets it works on. A
 * run forks, points stdin at /dev/null and both output streams at files in a private scratch
 * directory, applies the limits asked for and then executes the program; once the child is reaped,
 * its status and those files become an Outcome. Running splits this into start and wait, so a test
 * can watch or signal the program in between. Other helpers call the library in-process for
 * expected output, turn directory trees into comparable maps and check an export's index against
 * its files.
 */
#include "cli_harness_test.h"

#include "platform/cp1252.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kavrin::clitest {

namespace w = writer;

// The generator is seeded once per process, and the process id is part of the name, so test
// programs running side by side get different directories.
Scratch::Scratch() {
    static std::mt19937_64 random{std::random_device{}()};
    path_ = fs::temp_directory_path() / ("kavrin-cli-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    fs::create_directories(path_);
}

Scratch::~Scratch() {
    // With an error code remove_all reports failure there instead of throwing, which would end the
    // program if it happened in a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// Maps each path relative to root to its content, with a "/" after directory names, so comparing
// two maps compares names, kinds and bytes at once. A root that doesn't exist gives an empty map,
// just like an empty directory.
std::map<std::string, std::string> readTree(const fs::path &root) {
    std::map<std::string, std::string> tree;
    if (!fs::exists(root)) return tree;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        // Links that lead nowhere, FIFOs and the like count as empty entries.
        std::error_code ec;
        const std::string name = entry.path().lexically_relative(root).string();
        // is_directory follows links, so a link to a directory has to be excluded by hand. The
        // iterator doesn't descend into such links either, and the link is listed as an entry
        // without content.
        const bool directory = entry.is_directory(ec) && !entry.is_symlink(ec);
        // Access is asked first so that a file without read permission becomes an empty entry
        // instead of reaching readBytes.
        const bool readable = entry.is_regular_file(ec) && ::access(entry.path().c_str(), R_OK) == 0;
        tree[directory ? name + "/" : name] = readable ? readBytes(entry.path()) : "";
    }
    return tree;
}

// The lead byte gives the length n, and the n - 1 bytes after it must have the form 10xxxxxx. C3
// B8 passes with n = 2; the single CP1252 byte E9 before a space fails, as it announces three
// bytes and the space doesn't continue them. Lead bytes C0 and C1 are refused, and so is a
// sequence cut off by the end. Empty text is valid.
bool isValidUtf8(const std::string &text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > text.size() || (n == 2 && c < 0xC2)) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

std::string sha256Hex(const std::string &bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // The high half of a byte goes first, so 0x3F gives "3f". The 32 bytes of SHA-256 make 64
    // characters.
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0F]);
    }
    return hex;
}

// Directories are left out, so this compares files only; use readTree where a newly created empty
// directory must be noticed.
std::map<std::string, std::string> sha256Tree(const fs::path &root) {
    std::map<std::string, std::string> sums;
    for (const auto &[name, bytes] : readTree(root))
        if (name.empty() || name.back() != '/') sums[name] = sha256Hex(bytes);
    return sums;
}

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Returns at once with the child's process id; the caller must reap it and keep capture alive
// until the output has been read. Failed setup steps in the child end with codes 123 to 127, so a
// test sees them as an odd exit status rather than as an exception.
pid_t start(std::vector<std::string> argv, const RunAs &as, const Scratch &capture) {
    const std::string outPath = capture / "stdout", errPath = capture / "stderr";
    // execvp wants writable char pointers and a null at the end. They point into argv, which is
    // taken by value and so belongs to this call.
    std::vector<char *> cargv;
    for (std::string &a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        // The files are opened before the user is changed below. The descriptors stay usable after
        // that, although mode 0600 would keep the new user from opening them.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(125);
        if (!as.cwd.empty() && ::chdir(as.cwd.c_str()) != 0) ::_exit(126);
        // A negative limit means none. SIGXFSZ is ignored, which survives exec, so a write beyond
        // the limit fails with an error the program can handle instead of killing it. The limit
        // also holds for the captured stdout and stderr.
        if (as.fileSizeLimit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(as.fileSizeLimit), static_cast<rlim_t>(as.fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(124);
        }
        if (as.openFileLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(as.openFileLimit), static_cast<rlim_t>(as.openFileLimit)};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(124);
        }
        // The order matters: groups first, then the group id, the user id last. After setuid the
        // process no longer has the right to change its groups.
        if (as.nobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0))
            ::_exit(123);
        ::setenv("TZ", "UTC", 1);
        ::execvp(cargv[0], cargv.data());
        ::_exit(127);
    }
    return pid;
}

pid_t startKavrin(const std::vector<std::string> &args, const RunAs &as, const Scratch &capture) {
    std::vector<std::string> argv{KAVRIN_CLI_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return start(std::move(argv), as, capture);
}

// Exactly one of the two fields tells how the child ended: a normal exit sets status and leaves
// signal 0, while death by a signal gives status -1 and the signal's number.
Outcome outcomeOf(int status, const Scratch &capture) {
    Outcome run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.out = readBytes(capture / "stdout");
    run.err = readBytes(capture / "stderr");
    return run;
}

}  // namespace

Outcome kavrin(const std::vector<std::string> &args, const fs::path &cwd) { return kavrin(args, RunAs{cwd}); }

Outcome runProgram(const std::vector<std::string> &argv, const RunAs &as) {
    Scratch capture;
    const pid_t pid = start(argv, as, capture);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return outcomeOf(status, capture);
}

Outcome kavrin(const std::vector<std::string> &args, const RunAs &as) {
    Running run(args, as);
    return run.wait();
}

// startKavrin uses *capture_, so capture_ must be declared before pid_ in the class: members are
// initialised in the order of declaration, not of this list.
Running::Running(const std::vector<std::string> &args, const RunAs &as)
    : capture_(std::make_unique<Scratch>()), pid_(startKavrin(args, as, *capture_)) {}

// A test that leaves early must not leave a process behind. The child is killed and reaped here,
// before the members are destroyed and the directory it writes to is removed.
Running::~Running() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
}

// The process id belongs to the child only until exited() or wait() has reaped it, so send signals
// before that.
void Running::signal(int sig) const { ::kill(pid_, sig); }

// WNOHANG makes waitpid return 0 while the child still runs. A child can be reaped only once, so
// the result is kept in reaped_ and status_, and wait() uses it later instead of asking again.
bool Running::exited() {
    if (reaped_) return true;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
}

Outcome Running::wait() {
    if (!reaped_) ::waitpid(pid_, &status_, 0);
    reaped_ = true;
    return outcomeOf(status_, *capture_);
}

// Changing to another user needs root, and the user id must exist on this system. Tests that set
// RunAs::nobody can ask here first.
bool haveNobody() {
    const passwd *user = ::getpwuid(kNobody);
    return user != nullptr && ::geteuid() == 0;
}

void giveToNobody(const fs::path &path) {
    if (::chown(path.c_str(), kNobody, kNoGroup) != 0) throw std::runtime_error("chown failed: " + path.string());
    if (!fs::is_directory(path)) return;
    // lchown changes a link itself and not its target, so links that lead nowhere or out of the
    // tree cause no trouble.
    for (const auto &entry : fs::recursive_directory_iterator(path))
        if (::lchown(entry.path().c_str(), kNobody, kNoGroup) != 0) throw std::runtime_error("chown failed");
}

// Makes the expected bytes for a run of the program. The library's output is CP1252; for another
// encoding than Native it is converted here, after the run.
std::string libraryOutput(const LibraryRun &run, const fs::path &output) {
    if (KAVRININIT() != KAVRIN_OK) throw std::runtime_error("library init failed");
    std::vector<const char *> specs;
    for (const std::string &spec : run.fileSpecs) specs.push_back(spec.c_str());
    specs.push_back(nullptr);
    // Remembers how much was in the file already, for runs that append. With 100 bytes before, the
    // first 100 stay as they are and only the rest is converted, so earlier UTF-8 text isn't
    // converted twice. The file must not get shorter, or substr throws.
    const size_t before = fs::exists(output) ? readBytes(output).size() : 0;
    // The result isn't looked at, since damaged sources are a normal part of these requests and
    // what was written for them is wanted too.
    KAVRINMAIN(run.flags, run.leftMargin, run.lineLength, run.tabSize, output.string().c_str(), specs.data(), nullptr);
    KAVRINEXIT();
    if (!fs::exists(output)) return {};
    const std::string bytes = readBytes(output);
    if (run.encoding == Encoding::Native) return bytes;
    return bytes.substr(0, before) + platform::cp1252ToUtf8(std::string_view(bytes).substr(before));
}

// Subject and date are stored in two headers of the file, and both are set alike so that a reader
// gets the same value from either.
w::ForumMessageFile forumMessage(const std::string &subject, w::CimDate created, const std::string &author,
                                 const std::string &authorId, const std::string &section) {
    w::ForumMessageFile f;
    f.common.subject = subject;
    f.common.created = created;
    f.commonMessage.created = created;
    f.commonMessage.subject = subject;
    f.commonMessage.authorName = author;
    f.commonMessage.authorAddress = authorId;
    f.commonMessage.recipientName = "All";
    f.forumMessage.sectionName = section;
    f.forumMessage.forumName = w::PString("Model Railroading");
    f.text = "About " + subject + ".\r\nSecond line.\r\n";
    return f;
}

// An empty sender is allowed and is used for the out basket, where the index then has empty sender
// columns. There is one content item and one text, and the two lists must stay in step.
w::EMailFile email(const std::string &subject, w::CimDate created, const std::string &from, const std::string &fromId,
                   const std::string &to, const std::string &toId) {
    w::EMailFile f;
    f.common.subject = subject;
    f.common.created = created;
    f.message.created = created;
    f.message.subject = subject;
    f.message.authorName = from;
    f.message.authorAddress = fromId;
    f.message.primary = {w::recipient(to, toId)};
    f.email.contents = {w::textItem(subject)};
    f.texts = {"Dear " + to + ",\r\nsee you on Saturday.\r\n"};
    return f;
}

w::ForumThreadFile thread(const std::string &subject, w::CimDate created) {
    w::ForumThreadFile f = w::replyChainThread(3, 500);
    f.common.subject = subject;
    f.common.created = created;
    f.thread.subject = subject;
    f.thread.sectionName = "Layout Design";
    f.thread.forumName = "Model Railroading";
    // Each message of the chain gets the thread's date, so the result doesn't depend on the dates
    // replyChainThread puts in.
    for (auto &m : f.messages) m.header.created = created;
    return f;
}

w::DisplayArticleFile article(const std::string &subject, const std::string &service, w::CimDate created) {
    w::DisplayArticleFile f;
    f.common.subject = subject;
    f.common.serviceName = service;
    f.common.created = created;
    return f;
}

// The creator ends up in the index's sender column, as the service name does for an article. No
// date is set here, so a caller that needs a fixed one must set it before encoding.
w::NewsStoryFile story(const std::string &subject, const std::string &creator) {
    w::NewsStoryFile f;
    f.common.subject = subject;
    f.common.creatorName = creator;
    return f;
}

// Nine files that between them cover five kinds of CIM file, a damaged message and a file that
// isn't CIM at all. Tests depend on the names, dates and number of files, so a change here changes
// the expected index too.
w::CabinetPaths writeMixedCabinet(const fs::path &root) {
    w::Cabinet cabinet;
    w::Folder railway{{"RAILWAY", "FLD", "Railway Club", {}}, {}, true};
    railway.files.push_back({"00001001.MSG", w::encode(forumMessage("Ashcombe Junction", w::cimDate(1995, 3, 5, 14, 3, 9),
                                                                    "Bill Armitage", "70551,34"))});
    railway.files.push_back({"00001002.THD", w::encode(thread("Points and signals", w::cimDate(2001, 3, 8, 6)))});
    w::Bytes damaged = w::encode(forumMessage("Broken", w::cimDate(1996, 1, 2), "Nobody", "1,1"));
    w::truncate(damaged, 40);  // inside the second header
    railway.files.push_back({"00001003.MSG", damaged});
    railway.files.push_back({"NOTES.TXT", "not a CIM file\r\n"});
    // Names are stored as CP1252, where é is the single byte E9. The index must show it as C3 A9.
    w::Folder cafe{{"CAFE", "FLD", "Caf\xE9 Notes", {}}, {}, true};
    cafe.files.push_back({"00002001.PLX", w::encode(email("Saturday", w::cimDate(2000, 1, 1, 0, 12, 5), "Tom Whitaker",
                                                          "72345,1010", "Harold Pemberton", "76543,2101"))});
    cafe.files.push_back({"00002002.ART", w::encode(article("Timetable", "RAILNEWS", w::cimDate(1997, 6, 1)))});
    w::NewsStoryFile news = story("Record year", "TNW");
    news.common.created = w::cimDate(2001, 2, 27, 11);
    cafe.files.push_back({"00002003.NWS", w::encode(news)});
    cabinet.folders = {railway, cafe};
    cabinet.inBasket.push_back({"00006001.PLX", w::encode(email("Rota", w::cimDate(2001, 9, 20, 18), "Margaret Ellison",
                                                                "71234,567", "Harold Pemberton", "76543,2101"))});
    cabinet.outBasket.push_back({"00007001.PLX", w::encode(email("Branch line", w::cimDate(2001, 9, 23, 9), "",
                                                                 "", "Ingrid S\xF8rensen", "75012,3344"))});
    return w::writeCabinet(root, cabinet);
}

// Everything follows from i, so the same count gives the same files each time. Sizes, dates and
// authors vary to give the jobs uneven work.
void writeManyMessages(const fs::path &folder, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // For i = 25 the date is 1995-02-26: 1990 + 5, 1 + 1 and 1 + 25. The day stays at 28 or
        // below, so it exists in each month.
        w::ForumMessageFile f = forumMessage("Message " + std::to_string(i), w::cimDate(1990 + static_cast<int>(i % 20), 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28)),
                                             "Author " + std::to_string(i % 7), std::to_string(70000 + i % 5) + "," + std::to_string(i));
        f.text = std::string(i * 37 % 900, 'x') + "\r\nLine\twith tab " + std::to_string(i) + "\r\n";
        char name[32];
        // Padding to eight digits makes the order of names the order of numbers: 25 becomes
        // 00000025.MSG.
        std::snprintf(name, sizeof name, "%08zu.MSG", i);
        w::write(folder / name, f);
    }
}

w::CabinetPaths writeLargeCabinet(const fs::path &root, size_t messages) {
    w::Cabinet cabinet;
    cabinet.folders.push_back(w::Folder{{"BIG", "FLD", "Big", {}}, {}, true});
    cabinet.folders.push_back(w::Folder{{"MORE", "FLD", "More", {}}, {}, true});
    // The cabinet is written with empty folders first, because that creates the directories the
    // messages go into.
    const auto paths = w::writeCabinet(root, cabinet);
    writeManyMessages(paths.folders[0], messages);
    writeManyMessages(paths.folders[1], 20);
    return paths;
}

// Waits until dir has at least the given number of entries, so a test can step in while an export
// is under way. False means that the program ended first or that 60 seconds passed.
bool waitForFiles(Running &run, const fs::path &dir, size_t files) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        size_t count = 0;
        // A directory that doesn't exist yet sets ec and counts as 0 entries, so waiting can begin
        // before the program has created it.
        for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++count;
        if (count >= files) return true;
        if (run.exited()) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

std::vector<nlohmann::json> indexRows(const fs::path &out) {
    std::istringstream lines(readBytes(out / "index.jsonl"));
    std::vector<nlohmann::json> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(nlohmann::json::parse(line));
    return rows;
}

// Checks both directions: each file named in the index must exist, and each file in the tree must
// be named there. The second half finds leftovers, such as the partial output of an interrupted
// run.
void expectIndexMatchesTree(const fs::path &out) {
    std::set<std::string> named{"index.csv", "index.jsonl", "INCOMPLETE"};
    for (const nlohmann::json &row : indexRows(out)) {
        std::vector<std::string> files{row.at("output"), row.at("html")};
        for (const nlohmann::json &mail : row.at("mail")) files.push_back(mail);
        for (const std::string &file : files) {
            if (file.empty()) continue;
            EXPECT_TRUE(fs::is_regular_file(out / file)) << file;
            named.insert(file);
        }
    }
    for (const auto &[name, bytes] : readTree(out)) {
        // Pages called index.html, at the top or in a folder, have no row of their own and are
        // excused. "/index.html" has 11 characters, so a longer name has a folder before it.
        const bool page = name == "index.html" || (name.size() > 11 && name.ends_with("/index.html"));
        if (name.back() != '/' && !page) {
            EXPECT_TRUE(named.contains(name)) << "not in the index: " << name;
        }
    }
}

}  // namespace kavrin::clitest
