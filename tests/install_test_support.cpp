/*
 * Forks a child that maps the file, sends one byte through a pipe once the mapping stands and then
 * sleeps until the destructor kills and reaps it.
 */
#include "install_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavrin::testing {

MappedFileProcess::MappedFileProcess(const std::string &path) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only system calls between fork and _exit.
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0 || ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0) == MAP_FAILED) ::_exit(1);
        if (::write(ready[1], "r", 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    // If the child exits early, its write end closes and read returns 0, so ready_ stays false.
    ready_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
}

MappedFileProcess::~MappedFileProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

}  // namespace kavrin::testing
