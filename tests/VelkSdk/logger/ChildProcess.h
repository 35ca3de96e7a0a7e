#pragma once

#include <map>
#include <string>

namespace velksdk::test {

struct ChildResult {
  int exitCode = -1;
  int pid = 0;
  std::string output;  // standard output
};

// The library reads VELK_LOG_LEVEL once per process and creates its default
// logger once, so each logging scenario runs in a process of its own:
// `scenario` names a test of the suite LogChild in velk_log_scenarios.
ChildResult RunScenario(const std::string& scenario, const std::map<std::string, std::string>& env);

std::string MakeScratchDir();
std::string ReadFile(const std::string& path);

}  // namespace velksdk::test
