/* Runs a command and says, once it has ended, how long it ran and how many bytes it handed
 * to write calls (the "wchar" of /proc/PID/io, read while the ended process still waits to
 * be reaped, so that every write of it is counted), for the benchmarks that weigh what a
 * program writes against what it had to write.
 *
 *   written_bytes COMMAND [ARGUMENT...]
 *
 * Prints "SECONDS WCHAR STATUS" on standard output; the command's own standard output and
 * error are left as they are. Ends with status 2 when the command cannot be run or
 * measured. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* The wchar line of /proc/PID/io; -1 when it cannot be read. */
static long long WrittenBytes(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/io", (int)pid);
    FILE *io = fopen(path, "r");
    if (!io)
        return -1;
    long long bytes = -1;
    char line[128];
    while (fgets(line, sizeof line, io))
        if (strncmp(line, "wchar: ", 7) == 0)
            bytes = atoll(line + 7);
    fclose(io);
    return bytes;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: written_bytes COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const double start = Now();
    const pid_t pid = fork();
    if (pid < 0) {
        perror("written_bytes: fork");
        return 2;
    }
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        perror("written_bytes: exec");
        _exit(127);
    }
    siginfo_t ended;
    memset(&ended, 0, sizeof ended);
    if (waitid(P_PID, (id_t)pid, &ended, WEXITED | WNOWAIT) != 0) {
        perror("written_bytes: waitid");
        return 2;
    }
    const double seconds = Now() - start;
    const long long bytes = WrittenBytes(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    if (bytes < 0) {
        fprintf(stderr, "written_bytes: cannot read /proc/%d/io\n", (int)pid);
        return 2;
    }
    printf("%.6f %lld %d\n", seconds, bytes,
           WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
