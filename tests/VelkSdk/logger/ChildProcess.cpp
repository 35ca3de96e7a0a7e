/*
 * Runs one LogChild test in a separate process and returns its pid, exit code and standard output.
 * RunScenario builds the child's environment and arguments, sends its output to a file in a fresh
 * scratch directory, waits for it to end and then reads that file back.
 */
#include "logger/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace velksdk::test {

// mkdtemp replaces the X characters inside dir itself, so the returned string is the real name; on
// failure it is empty.
std::string MakeScratchDir() {
  std::string dir = (std::filesystem::temp_directory_path() / "velk-logger-XXXXXX").string();
  return ::mkdtemp(dir.data()) ? dir : "";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ChildResult RunScenario(const std::string& scenario, const std::map<std::string, std::string>& env) {
  ChildResult result;
  std::string outputPath = MakeScratchDir() + "/stdout";

  std::vector<std::string> vars;
  // Inherited variables that env also sets are left out to avoid duplicate names. VELK_LOG_LEVEL
  // is dropped too, so the child sees it only if env gives it.
  for (char** e = environ; *e; ++e) {
    std::string var = *e;
    std::string name = var.substr(0, var.find('='));
    if (name == "VELK_LOG_LEVEL" || env.count(name)) continue;
    vars.push_back(var);
  }
  for (const auto& [name, value] : env) vars.push_back(name + "=" + value);
  // These pointers refer to the strings in vars, which must not change until the spawn is done.
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);

  std::string filter = "--gtest_filter=LogChild." + scenario;
  std::string self = VELK_LOG_SCENARIOS;
  std::vector<char*> argv{self.data(), filter.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return result;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.pid = pid;
  // A child ended by a signal has no exit code and is reported as -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.output = ReadFile(outputPath);
  return result;
}

}  // namespace velksdk::test
