/*
 * Starts a child process with its standard input and output on pipes and reads its output by
 * lines.
 */
#include "SpawnedProcess.h"

#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace velksdk::test {

bool SpawnWithPipes(std::vector<std::string> args, int* pid, int* stdinFd, int* stdoutFd) {
  // In each pair, [0] is the reading end and [1] the writing end.
  int toChild[2], fromChild[2];
  if (::pipe(toChild) != 0) return false;
  if (::pipe(fromChild) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    return false;
  }
  std::vector<char*> argv;
  // The pointers lead into `args`, our own copy, which must stay unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  // If the child kept this writing end, it would never see the end of its own input.
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  pid_t child = 0;
  const int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  if (rc != 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    return false;
  }
  *pid = child;
  *stdinFd = toChild[1];
  *stdoutFd = fromChild[0];
  return true;
}

// Reads byte by byte so that nothing after the line end is taken from fd.
std::string ReadLineFrom(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

}  // namespace velksdk::test
