// Runs a command and writes to a file the user and system CPU seconds,
// the peak resident kilobytes and the voluntary context switches (its
// wake-ups) of that process alone, from wait4, to the microsecond: GNU
// time's hundredths of a second round a peer's CPU at 115200 bps to
// nothing.  Kept small, since the started process has this
// one's image until its exec and the kernel counts that towards its peak.
//
//   bench_own_usage FILE COMMAND [ARGUMENT...]     exits with the command's status
//
// A stop signal sent to the whole group is the command's to act on: this
// one waits it out and still writes the figures.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: bench_own_usage FILE COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  struct sigaction ignore {
  }, interrupt{}, terminate{}, hangup{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &interrupt);
  sigaction(SIGTERM, &ignore, &terminate);
  sigaction(SIGHUP, &ignore, &hangup);
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    sigaction(SIGINT, &interrupt, nullptr);
    sigaction(SIGTERM, &terminate, nullptr);
    sigaction(SIGHUP, &hangup, nullptr);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
  }
  if (FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "%ld.%06ld %ld.%06ld %ld %ld\n", static_cast<long>(usage.ru_utime.tv_sec),
                 static_cast<long>(usage.ru_utime.tv_usec), static_cast<long>(usage.ru_stime.tv_sec),
                 static_cast<long>(usage.ru_stime.tv_usec), usage.ru_maxrss, usage.ru_nvcsw);
    std::fclose(out);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
