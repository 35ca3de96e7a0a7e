#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvo::test {

// The processes this one started, directly or through others, whose command
// line (its arguments joined by NUL bytes) holds every one of `parts`; other
// tests on the machine run their own of the same kind.
std::vector<pid_t> ownProcessesWith(const std::vector<std::string>& parts);

// The `--pad-code <pad>` argument as it stands in a command line.
std::string padCodeArgument(const std::string& pad);

}  // namespace orvo::test
