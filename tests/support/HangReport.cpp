#include "HangReport.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace orvo::test {

void dieHung(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::fflush(stderr);
  const std::string pid = std::to_string(getpid());
  // Under Yama's restricted ptrace only a process named here may attach.
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // Short frames: a CI log keeps only the start and the end of a test's output.
    execlp("gdb", "gdb", "-nx", "-batch", "-p", pid.c_str(), "-ex", "set pagination off", "-ex",
           "set print thread-events off", "-ex", "set print frame-arguments none", "-ex",
           "set print address off", "-ex", "thread apply all bt", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  if (child > 0) {
    int status = 0;
    waitpid(child, &status, 0);
  }
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace orvo::test
