/*
 * Runs a helper program once per scenario and judges the engine's start and end from outside, by
 * exit code, printed key=value lines and log files. runEngine passes the log directory and extra
 * environment to the program and collects its output; the tests then read the directory it wrote
 * to. The fixture gives each test a directory path of its own and removes it before and after.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>


namespace fs = std::filesystem;

namespace {

// The exit code stays -1 if the program could not be launched or was ended by a signal, so it
// cannot be taken for a clean exit.
struct EngineRun {
  int exitCode = -1;
  std::map<std::string, std::string> values;
};

// The engine is a one-time singleton, so each scenario runs the helper program.
EngineRun runEngine(const fs::path& logDir, const std::string& env) {
  EngineRun run;
  // Under the sanitizers a leak fails the exit code; GLib's start-up allocation is not ours.
  const std::string command = "ASAN_OPTIONS=fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions=" CRV_LSAN_SUPPRESSIONS " " + env + " " CRV_ENGINE_RUN " '" +
                              logDir.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char line[4096];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    auto eq = text.find('=');
    // The value runs from behind the first '=' to before the newline: "init=1\n" has 7 characters
    // with '=' at 4, so the length is 7 - 4 - 2 = 1. Lines without '=' are ignored, and a repeated
    // key keeps its last value.
    if (eq != std::string::npos) run.values[text.substr(0, eq)] = text.substr(eq + 1, text.size() - eq - 2);
  }
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<fs::path> logFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  // The iterator throws if the directory does not exist, so a run that created no directory also
  // fails the test.
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  return files;
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CorvaneEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test processes that run at the same time out of each other's
    // directories.
    dir = fs::temp_directory_path() / ("crv-engine-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    { std::error_code ignored; fs::remove_all(dir, ignored); }
  }
  void TearDown() override { { std::error_code ignored; fs::remove_all(dir, ignored); } }
  fs::path dir;
};

TEST_F(CorvaneEngineTest, InitWritesTheLogFileOnceAndDestoryEndsEveryEngineThread) {
  // Neither "nested" nor "logs" exists at this point, so the run has to create both levels.
  EngineRun run = runEngine(dir / "nested" / "logs", "CRVLOG_LEVEL=info CORVANE_TEST_CAMERA=1");
  ASSERT_EQ(run.exitCode, 0) << "clean exit (the sanitizers fail it otherwise)";
  EXPECT_EQ(run.values["init"], "1");
  EXPECT_EQ(run.values["second_init"], "0");
  EXPECT_EQ(run.values["third_init"], "0") << "destory does not reopen init";
  const std::string threads = run.values["threads_after"];
  for (const char* engineThread : {"api thread", "worker thread", "network thread", "shared-signal"})
    EXPECT_EQ(threads.find(engineThread), std::string::npos) << threads;

  auto files = logFiles(dir / "nested" / "logs");
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  // The name carries the date and a six-digit suffix, for example corvane[2024-01-31]-123456.log.
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(corvane\[\d{4}-\d{2}-\d{2}\]-\d{6}\.log)"))) << name;
  const std::string log = readAll(files[0]);
  EXPECT_NE(log.find("[corvane] [info] corvane sdk init"), std::string::npos) << log;
  EXPECT_NE(log.find("log path " + (dir / "nested" / "logs").string() + "/" + name), std::string::npos) << log;
  EXPECT_NE(log.find("[CorvaneEngine] All engines destroyed"), std::string::npos) << log;
  EXPECT_EQ(log.find("[debug]"), std::string::npos) << "info level";
  EXPECT_EQ(log.find("log level forced to debug"), std::string::npos);
}

TEST_F(CorvaneEngineTest, CrvlogLevelDebugSwitchesTheLevelOnlyWhenSpelledExactly) {
  struct Case {
    const char* value;
    bool debug;
  };
  // The inner quotes of the last case make the shell keep the trailing space, so the program sees
  // "debug " and must not accept it.
  for (const Case& c : {Case{"debug", true}, Case{"Debug", false}, Case{"'debug '", false}}) {
    { std::error_code ignored; fs::remove_all(dir, ignored); }
    EngineRun run = runEngine(dir, std::string("CORVANE_TEST_CAMERA=1 CRVLOG_LEVEL=") + c.value);
    ASSERT_EQ(run.exitCode, 0) << c.value;
    auto files = logFiles(dir);
    ASSERT_EQ(files.size(), 1u) << c.value;
    const std::string log = readAll(files[0]);
    // Comparing with c.debug checks both ways: the line must be there for the exact spelling and
    // absent for the other two.
    EXPECT_EQ(log.find("log level forced to debug via CRVLOG_LEVEL") != std::string::npos, c.debug) << c.value;
    EXPECT_EQ(log.find("[debug] CorvaneEngine::getVideoDeviceList: 1 devices") != std::string::npos ||
                  log.find("[debug] CorvaneEngine::getVideoDeviceList:") != std::string::npos,
              c.debug)
        << c.value;
  }
}

TEST_F(CorvaneEngineTest, EveryStartWritesANewFile) {
  // Both runs share one directory without clearing it, so the first file must survive the second
  // start.
  ASSERT_EQ(runEngine(dir, "").exitCode, 0);
  ASSERT_EQ(runEngine(dir, "").exitCode, 0);
  // Two six-digit suffixes drawn apart collide once in 900000.
  EXPECT_EQ(logFiles(dir).size(), 2u);
}

}  // namespace
