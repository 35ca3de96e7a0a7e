/*
 * Logs through LogUtils while C callbacks and C++ loggers are installed, removed and replaced, and
 * checks which lines arrive. Collect keeps the text of each line, Count only their number. The
 * installed receiver and the level belong to the whole process, and the callbacks point at locals
 * of the test, so each test ends with the receiver silenced and the level at info.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logger/CountingLogger.h"
#include "logger/log_utils.h"
#include "velk/velk_log.h"

// Installs a callback through the C header, as the SDK library's C code would.
extern "C" int velk_log_install_from_c(int* counts);

namespace velksdk {
namespace {

// Filled on whichever thread logs, so `lines` is touched only under `mutex`.
struct Received {
  std::mutex mutex;
  std::vector<std::string> lines;
};

void Collect(void* user, VelkLogLevel level, const char* tag, const char* message) {
  auto* received = static_cast<Received*>(user);
  std::lock_guard<std::mutex> lock(received->mutex);
  received->lines.push_back(std::to_string(level) + "|" + tag + "|" + message);
}

void Count(void* user, VelkLogLevel, const char*, const char*) { ++*static_cast<std::atomic<int>*>(user); }

class ScratchHome : public ::testing::Test {
 protected:
  // Runs once before the first test, so the data folder is redirected before a log call can create
  // the default logger.
  static void SetUpTestSuite() {
    char dir[] = "/tmp/velk-logcb-XXXXXX";
    if (::mkdtemp(dir)) ::setenv("XDG_DATA_HOME", dir, 1);
  }
};

using LogCallbackTest = ScratchHome;

TEST_F(LogCallbackTest, CallbackReceivesFilteredLines) {
  Received received;
  VelkLogCallback callback{&received, &Collect};
  velk_set_log_callback(&callback);
  EXPECT_FALSE(velk_set_log_level(VELK_LOG_LEVEL_DEBUG));
  EXPECT_EQ(velk_get_log_level(), 1);
  LogUtils::t("Tag", "trace hidden");
  LogUtils::d("Tag", "debug");
  LogUtils::e("[s1|AccessRequest]", "error");
  {
    std::lock_guard<std::mutex> lock(received.mutex);
    // Level 1 lets debug (1) and error (4) through and stops trace (0). Collect joins level, tag
    // and message with bars.
    EXPECT_EQ(received.lines, (std::vector<std::string>{"1|Tag|debug", "4|[s1|AccessRequest]|error"}));
  }
  // Null struct and null function silence the library.
  VelkLogCallback empty{&received, nullptr};
  const VelkLogCallback* nones[] = {nullptr, &empty};
  for (const VelkLogCallback* none : nones) {
    // The working callback goes back in first, otherwise the second case would pass merely because
    // the first had already silenced the library.
    velk_set_log_callback(&callback);
    velk_set_log_callback(none);
    LogUtils::e("Tag", "silenced");
  }
  std::lock_guard<std::mutex> lock(received.mutex);
  EXPECT_EQ(received.lines.size(), 2u);
  velk_set_log_level(VELK_LOG_LEVEL_INFO);
}

TEST_F(LogCallbackTest, InstalledFromC) {
  // Indexed by level: trace lands in slot 0 and error in slot 4. A line delivered after the
  // removal would make slot 4 two.
  int counts[5] = {0, 0, 0, 0, 0};
  EXPECT_EQ(velk_log_install_from_c(counts), 0);
  LogUtils::t("Tag", "trace");
  LogUtils::e("Tag", "error");
  velk_set_log_callback(nullptr);
  LogUtils::e("Tag", "after removal");
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[4], 1);
  EXPECT_EQ(counts[1] + counts[2] + counts[3], 0);
  velk_set_log_level(VELK_LOG_LEVEL_INFO);
}

// Meant for ThreadSanitizer too: configure with -DSANITIZE=thread and run this binary.
TEST_F(LogCallbackTest, ReplacingTheLoggerWhileEightThreadsLog) {
  velk_set_log_level(VELK_LOG_LEVEL_INFO);
  std::atomic<bool> stop{false};
  std::atomic<long> calls{0};
  std::vector<std::thread> loggers;
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop changes it while the threads start; the flag and
    // the counter are shared by reference.
    loggers.emplace_back([&, t] {
      std::string tag = "T" + std::to_string(t);
      while (!stop.load()) {
        LogUtils::i(tag, "line");
        LogUtils::d(tag, "below level");
        ++calls;
      }
    });
  }
  std::atomic<int> cCount{0};
  auto kept = std::make_shared<std::atomic<int>>(0);
  // 200 rounds run each of the four kinds of replacement 50 times.
  for (int round = 0; round < 200; ++round) {
    VelkLogCallback callback{&cCount, &Count};
    switch (round % 4) {
      case 0: velk_set_log_callback(&callback); break;
      case 1: LogUtils::SetLogger(std::make_shared<test::CountingLogger>(kept)); break;  // dies at once
      case 2: velk_set_log_callback(nullptr); break;
      case 3: {
        auto mine = std::make_shared<test::CountingLogger>(kept);
        LogUtils::SetLogger(mine);
        // Gives the threads time to be inside `mine` when it is released at the end of this case.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        break;
      }
    }
  }
  VelkLogCallback last{&cCount, &Count};
  velk_set_log_callback(&last);
  // Taken after the last install, so only lines delivered after all the replacements can raise the
  // count above it.
  int before = cCount.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  // The threads use locals of this test, so they must be joined before it returns.
  for (auto& t : loggers) t.join();
  EXPECT_GT(calls.load(), 0);
  EXPECT_GT(cCount.load(), before);
  velk_set_log_callback(nullptr);
}

}  // namespace
}  // namespace velksdk
