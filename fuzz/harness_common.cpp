/*
 * Supplies what the fuzz entry points share: failure reporting, a scratch directory, file access
 * and two library instances. Each is a function-local static or works through one, so it is set up
 * on first use and then kept for the whole process. Checks go through a replaceable handler that
 * may throw, and so file code releases its descriptor before it reports a failed write.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "fuzz/harness.h"

namespace kavrin::fuzz {

namespace {

FailureHandler &handler() {
    static FailureHandler h = [](const std::string &what) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
        std::abort();
    };
    return h;
}

std::filesystem::path pickTemporaryRoot() {
    // TMPDIR is taken without testing that it is writable; if it is not, mkdtemp below fails and
    // the process aborts.
    if (const char *tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return tmp;
    if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return "/tmp";
}

// Owns the directory for the life of the process.
struct Scratch {
    std::filesystem::path path;
    pid_t owner = 0;
    Scratch() {
        std::string pattern = (pickTemporaryRoot() / "kavrin-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer itself, so pattern holds the real name
        // afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("kavrin fuzz: mkdtemp");
            std::abort();
        }
        path = pattern;
        owner = getpid();
    }
    ~Scratch() {
        // A forked child (libFuzzer -fork) must not remove its parent's files.
        if (getpid() != owner) return;
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing, which in a destructor
        // would end the process.
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

void setFailureHandler(FailureHandler h) { handler() = std::move(h); }

void check(bool ok, std::string_view what) {
    if (ok) return;
    handler()(std::string(what));
    std::abort();  // a handler that returns is a harness bug
}

const std::filesystem::path &scratchDirectory() {
    static Scratch scratch;
    return scratch.path;
}

void writeFile(const std::filesystem::path &path, const void *data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(fd >= 0, "cannot create " + path.string());
    const auto *p = static_cast<const char *>(data);
    // write may accept less than asked: if 4096 of 10000 bytes go out, the next round writes the
    // remaining 5904. An error leaves size above zero, which the check after the close reports.
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0) break;
        p += n;
        size -= static_cast<size_t>(n);
    }
    ::close(fd);
    check(size == 0, "cannot write " + path.string());
}

// A file that cannot be opened gives an empty string, not a failed check.
std::string readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Engine &library(bool fallbackBuffers) {
    // The first call constructs both instances, but each is initialised only when it is asked for.
    static Engine normal;
    static Engine fallback(LibraryOptions{KAVRINW_BUFFER_SIZE_FALLBACK});
    Engine &l = fallbackBuffers ? fallback : normal;
    if (!l.initialised()) check(l.init() == KAVRIN_OK, "library initialisation failed");
    return l;
}

}  // namespace kavrin::fuzz
