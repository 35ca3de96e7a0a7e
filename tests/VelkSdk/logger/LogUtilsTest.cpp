/*
 * Runs each logging scenario in a child process and checks its exit, its console output and the
 * log file it leaves. Run passes the environment that fixes the child's data folder and level, and
 * the child's pid then leads LogOf to its file. The scenario itself holds the checks that need the
 * library inside that process.
 */
#include <gtest/gtest.h>

#include <regex>

#include "logger/ChildProcess.h"

namespace velksdk {
namespace {

using test::ReadFile;

// Scenarios: LogScenarios.cpp.

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class LogUtilsTest : public ::testing::Test {
 protected:
  test::ChildResult Run(const std::string& scenario, std::map<std::string, std::string> env = {}) {
    // A data folder given by the caller wins. LogOf looks only under `data_`, so it cannot find
    // the log of such a run.
    if (!env.count("XDG_DATA_HOME")) env["XDG_DATA_HOME"] = data_;
    test::ChildResult r = test::RunScenario(scenario, env);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Exit code 0 is not enough, since a test program whose filter matches no test can also end
    // with 0.
    EXPECT_TRUE(Contains(r.output, "[  PASSED  ] 1 test")) << r.output;
    return r;
  }
  std::string LogOf(int pid) {
    return ReadFile(data_ + "/VelkSdk/logs/pid_" + std::to_string(pid) + "/velklogs.log");
  }

  // GoogleTest builds a new fixture for each test, so no test sees the logs of another.
  std::string data_ = test::MakeScratchDir();
};

TEST_F(LogUtilsTest, FirstLineCreatesTheProcessLogWithThePattern) {
  auto r = Run("FirstLine");
  std::string log = LogOf(r.pid);
  // The leading group lets the line stand anywhere in the log, but only at the start of a line.
  std::regex line(R"((^|\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} +\d+ I \[VELK\]Tag   hello info\n)");
  EXPECT_TRUE(std::regex_search(log, line)) << log;
  EXPECT_TRUE(Contains(r.output, "[VELK]Tag   hello info"));  // and on the console
}

TEST_F(LogUtilsTest, InfoIsFlushedPeriodically) { Run("InfoReachesDiskWithinSeconds"); }

TEST_F(LogUtilsTest, LevelApi) { Run("LevelApi"); }

TEST_F(LogUtilsTest, EnvironmentOverridesLoggerAndLevel) {
  Run("EnvDebug", {{"VELK_LOG_LEVEL", "1"}});
  Run("EnvText", {{"VELK_LOG_LEVEL", "abc"}});
  Run("EnvOutOfRange", {{"VELK_LOG_LEVEL", "9"}});
  Run("EnvOutOfRange", {{"VELK_LOG_LEVEL", "-1"}});
}

TEST_F(LogUtilsTest, ReleasedOrEmptyLoggerDropsLines) { Run("ReleasedLoggerSilences"); }

TEST_F(LogUtilsTest, UnwritableDataFolderKeepsTheConsole) {
  // /proc takes no new folders, not even from root, so creating the log folder fails for any user.
  auto r = Run("UnwritableDataFolder", {{"XDG_DATA_HOME", "/proc/velk-no-such-dir"}});
  EXPECT_TRUE(Contains(r.output, "[VELK]Tag   console only"));
}

TEST_F(LogUtilsTest, TwoProcessesLogIntoTwoFolders) {
  auto first = Run("FirstLine");
  auto second = Run("FirstLine");
  // With equal ids both lookups below would read the same file and prove nothing.
  ASSERT_NE(first.pid, second.pid);
  EXPECT_TRUE(Contains(LogOf(first.pid), "hello info"));
  EXPECT_TRUE(Contains(LogOf(second.pid), "hello info"));
}

}  // namespace
}  // namespace velksdk
