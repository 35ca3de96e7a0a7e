// Logging scenarios, each run in a process of its own by velk_logger_test:
// the library reads VELK_LOG_LEVEL and creates its default logger once per process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "logger/ChildProcess.h"
#include "logger/CountingLogger.h"
#include "logger/default_velk_logger.h"
#include "logger/log_utils.h"
#include "utils/file_utils.h"

namespace velksdk {
namespace {

using test::ReadFile;

// Reads the file afresh at each call, so it shows only what has been flushed by then.
std::string OwnLog() { return ReadFile(DefaultVelkLogger::LogFilePath()); }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(LogChild, FirstLine) {
  EXPECT_FALSE(LogUtils::IsEnvLogLevelSet());
  // Without the variable the level starts at 2, info, which is why the debug line below must not
  // appear.
  EXPECT_EQ(LogUtils::GetLogLevel(), 2);
  LogUtils::i("Tag", "hello info");
  LogUtils::d("Tag", "hidden debug");
  // Also goes through the std::string overload; the lines above use C strings.
  LogUtils::w(std::string("Tag"), std::string("warn line"));
  // A warning flushes at once, so both lines are on disk now.
  std::string log = OwnLog();
  EXPECT_TRUE(Contains(log, "[VELK]Tag   hello info"));
  EXPECT_TRUE(Contains(log, "[VELK]Tag   warn line"));
  EXPECT_FALSE(Contains(log, "hidden debug"));
  struct stat st {};
  ASSERT_EQ(::stat(DefaultVelkLogger::LogFilePath().c_str(), &st), 0);
  // The mask drops the file type bits. The log is readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string dir = DefaultVelkLogger::LogFilePath();
  // Cuts the file name off, leaving the process's own folder, which must be closed to other users
  // too.
  dir = dir.substr(0, dir.rfind('/'));
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Logs no warning or error, because those flush at once and would hide whether the periodic flush
// works.
TEST(LogChild, InfoReachesDiskWithinSeconds) {
  LogUtils::i("Tag", "late info");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  // Polls every 100 ms and stops as soon as the line is there; six seconds is only the upper
  // limit.
  while (!Contains(OwnLog(), "late info") && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(Contains(OwnLog(), "late info"));
}

TEST(LogChild, LevelApi) {
  EXPECT_FALSE(LogUtils::SetLogLevel(0));
  LogUtils::t("Tag", "trace shown");
  // Values outside the range leave the level at 0. The result is false here as well, so it does
  // not report a bad value; it turns true when the environment fixes the level, as
  // ExpectEnvironmentRules checks.
  EXPECT_FALSE(LogUtils::SetLogLevel(7));
  EXPECT_FALSE(LogUtils::SetLogLevel(-1));
  EXPECT_EQ(LogUtils::GetLogLevel(), 0);
  EXPECT_FALSE(LogUtils::SetLogLevel(4));
  LogUtils::w("Tag", "warn hidden");
  // The error passes at level 4 and brings the file up to date, so the missing warning below was
  // really filtered and is not just waiting in a buffer.
  LogUtils::e("Tag", "error shown");
  std::string log = OwnLog();
  EXPECT_TRUE(Contains(log, "trace shown"));
  EXPECT_FALSE(Contains(log, "warn hidden"));
  EXPECT_TRUE(Contains(log, "error shown"));
}

// Lines go to the default logger even with another one installed.
void ExpectEnvironmentRules(int level, const char* probe) {
  // `level` is what the library must make of VELK_LOG_LEVEL, which the parent process sets. The
  // variable beats both the installed logger and SetLogLevel: `mine` counts nothing and the
  // attempt to set 3 changes nothing.
  auto count = std::make_shared<std::atomic<int>>(0);
  auto mine = std::make_shared<test::CountingLogger>(count);
  LogUtils::SetLogger(mine);
  EXPECT_TRUE(LogUtils::IsEnvLogLevelSet());
  EXPECT_TRUE(LogUtils::SetLogLevel(3));
  EXPECT_EQ(LogUtils::GetLogLevel(), level);
  // LogMessage takes the level and the logger method separately, so the method is picked here to
  // match the level.
  LogUtils::LogMessage(level, "Tag", probe, level == 0 ? &VelkLogger::t : level == 1 ? &VelkLogger::d : &VelkLogger::i);
  // Level 0 has nothing below it. For level 1 this sends a line at level 0, which must not show
  // up.
  if (level > 0) LogUtils::LogMessage(level - 1, "Tag", "below level", &VelkLogger::t);
  LogUtils::e("Tag", "flush now");
  EXPECT_EQ(count->load(), 0);
  std::string log = OwnLog();
  EXPECT_TRUE(Contains(log, probe));
  EXPECT_FALSE(Contains(log, "below level"));
}

TEST(LogChild, EnvDebug) { ExpectEnvironmentRules(1, "env debug line"); }
TEST(LogChild, EnvText) { ExpectEnvironmentRules(0, "env text means trace"); }
// The parent runs this with 9 and with -1. Both count as set, yet give level 2.
TEST(LogChild, EnvOutOfRange) { ExpectEnvironmentRules(2, "api level applies"); }

TEST(LogChild, ReleasedLoggerSilences) {
  auto count = std::make_shared<std::atomic<int>>(0);
  auto mine = std::make_shared<test::CountingLogger>(count);
  LogUtils::SetLogger(mine);
  LogUtils::i("Tag", "to mine");
  EXPECT_EQ(count->load(), 1);
  // Drops the only reference the test holds. The library does not keep the logger alive, so the
  // next line has nowhere to go, and it does not fall back to the default logger.
  mine.reset();
  LogUtils::e("Tag", "dropped after release");
  EXPECT_EQ(count->load(), 1);

  auto again = std::make_shared<test::CountingLogger>(count);
  LogUtils::SetLogger(again);
  // `again` is still alive here, so it is the empty pointer that silences the library, not a
  // released logger.
  LogUtils::SetLogger(nullptr);
  LogUtils::e("Tag", "dropped after empty");
  EXPECT_EQ(count->load(), 1);
  // SetLogger created the default logger and its (empty) file; nothing reached it.
  EXPECT_TRUE(FileUtils::FileExists(DefaultVelkLogger::LogFilePath()));
  EXPECT_EQ(FileUtils::GetFileSize(DefaultVelkLogger::LogFilePath()), 0u);
}

TEST(LogChild, UnwritableDataFolder) {
  // An error would be flushed at once, so a file would exist by now if one could be created. The
  // parent checks that the line reached the console.
  LogUtils::e("Tag", "console only");
  EXPECT_FALSE(FileUtils::FileExists(DefaultVelkLogger::LogFilePath()));
}

}  // namespace
}  // namespace velksdk
