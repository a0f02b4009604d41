// peak_memory FD PROGRAM ARGS...: runs PROGRAM as a child and writes its
// peak resident memory in kilobytes to descriptor FD, then ends as the child
// did. The tests measure through it because a process started straight from
// the large test process inherits that process's peak in its own count.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fputs("usage: peak_memory fd program [args...]\n", stderr);
    return 125;
  }
  const int report_fd = std::atoi(argv[1]);
  const pid_t child = ::fork();
  if (child < 0) return 125;
  if (child == 0) {
    ::execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) return 125;
  const std::string peak = std::to_string(usage.ru_maxrss);
  if (::write(report_fd, peak.data(), peak.size()) < 0) return 125;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
