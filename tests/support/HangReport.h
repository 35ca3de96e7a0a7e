#pragma once

#include <string>

namespace orvo::test {

// Ends the process for a step that hung (its thread could never be joined),
// after writing what hung and, where gdb is installed, every thread's stack
// to standard error: a hang seen once on a busy machine is then explained.
[[noreturn]] void dieHung(const std::string& what);

}  // namespace orvo::test
