/* Runs a command and writes its wall-clock time and peak memory, for
 * bench/timing.sh: one process between the benchmark and the command,
 * where a subshell and /usr/bin/time added a millisecond or two to every
 * run, more than a tenth of the difference the benchmarks judge between
 * programs that take 50 and 80 ms.
 *
 *   run_timed FILE COMMAND [ARG...]
 *
 * writes "SECONDS KIB" to FILE: the time from before the fork to the
 * command's end, and the command's peak resident memory. The exit status
 * is the command's, or 127 when it could not be run.
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s FILE COMMAND [ARG...]\n", argv[0]);
    return 2;
  }
  const double start = Now();
  const pid_t child = fork();
  if (child < 0) return perror("fork"), 127;
  if (child == 0) {
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) < 0) return perror("wait4"), 127;
  const double end = Now();
  FILE* out = fopen(argv[1], "w");
  if (!out || fprintf(out, "%.6f %ld\n", end - start, usage.ru_maxrss) < 0 || fclose(out) != 0)
    return perror(argv[1]), 127;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
