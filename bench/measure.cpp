// measure [--out FILE] -- PROGRAM ARGS...
// Runs the program (standard output to FILE when given) and prints
// "<wall seconds> <peak resident KiB> <exit status>" of that one child.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

// Forks, runs the program in the child and lets the parent time it until wait4 returns, which
// delivers exit status and resource usage together.
int main(int argc, char **argv) {
    const char *out = nullptr;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        // An --out with nothing after it falls through to the usage message.
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--out FILE] -- PROGRAM ARGS...\n", argv[0]);
            return 2;
        }
    }
    if (i + 1 >= argc) {
        std::fprintf(stderr, "measure: no program\n");
        return 2;
    }
    char **program = argv + i + 1;

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("measure: fork");
        return 1;
    }
    if (pid == 0) {
        if (out) {
            // Opened in the child, so the parent's standard output stays free for the result line.
            const int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
            close(fd);
        }
        execvp(program[0], program);
        // Reached only when execvp fails; the parent then prints 127 as the exit status.
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) < 0) {
        std::perror("measure: wait4");
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Death by signal is reported the way shells do: SIGKILL, 9, gives 137.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Linux gives ru_maxrss in KiB, so it needs no conversion.
    std::printf("%.6f %ld %d\n", seconds, usage.ru_maxrss, code);
    return 0;
}
