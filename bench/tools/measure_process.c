// Runs one program as a process of its own and writes what it cost to a
// file, on one line: wall seconds, user and system processor seconds (its
// own and those of the children it waited for), peak resident memory in
// KiB, and how it ended (its exit status, or 128 + the signal that ended
// it), which is also this program's exit status.
//
//   measure-process RESULT PROGRAM [ARGUMENT...]
//
// The benchmarks start it to measure a peer tool or one of Sprylo's own
// modes. It is small on purpose and only forks, execs and waits: a forked
// child starts as a copy of its parent's memory (a spawned one shares it),
// and Linux keeps in the child's peak the larger of its memory before and
// after exec, so a large benchmark starting the program itself would add
// its own memory to the program's figure. The program's standard streams,
// environment and process group are this one's.
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double seconds(struct timeval t)
{
    return (double)t.tv_sec + (double)t.tv_usec / 1e6;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s RESULT PROGRAM [ARGUMENT...]\n", argv[0]);
        return 125;
    }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return 125;
    }
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            perror("wait4");
            return 125;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const int ended = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const double wall = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        perror(argv[1]);
        return 125;
    }
    const int written = fprintf(out, "%.6f %.6f %.6f %ld %d\n", wall, seconds(usage.ru_utime), seconds(usage.ru_stime),
                                usage.ru_maxrss, ended);
    if (fclose(out) != 0 || written < 0) {
        perror(argv[1]);
        return 125;
    }
    return ended;
}
