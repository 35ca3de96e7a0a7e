#pragma once

#include <string>
#include <vector>

namespace velksdk::test {

// Starts args[0] with pipes on its standard input and output. False when it
// could not be started (nothing is left open then).
bool SpawnWithPipes(std::vector<std::string> args, int* pid, int* stdinFd, int* stdoutFd);
// One line from fd, without its line end; "" at end of input.
std::string ReadLineFrom(int fd);

}  // namespace velksdk::test
