/*
 * Checks how log folders named pid_<number> are pruned: first the parsing of the name, then a
 * direct prune of prepared folders, then the prune that a starting logger does by itself. The
 * prepared folders differ in modification time and in whether their process runs, the two things
 * that decide what stays.
 */
#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include "logger/ChildProcess.h"
#include "logger/log_folder_pruner.h"
#include "utils/file_utils.h"

namespace velksdk {
namespace {

// Above the kernel's largest process id, so no such process can run.
constexpr int kDeadPid = 4194400;

// The time is set after the folder is created, since creation stamps it with the current time.
void MakeFolder(const std::string& path, time_t mtime) {
  ASSERT_TRUE(FileUtils::CreateDirectoryRecursive(path));
  timeval times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST(LogFolderPrunerTest, FolderNames) {
  EXPECT_EQ(LogFolderPruner::PidOfFolder("pid_123"), 123);
  // Zero, a sign, a missing number, stray letters and another case of the prefix are refused, and
  // so is the ten-digit number, although it fits a 32-bit int.
  for (const char* name : {"pid_", "pid_x1", "pid_-5", "pid_0", "123", "pid_1234567890", "Pid_1"}) {
    EXPECT_EQ(LogFolderPruner::PidOfFolder(name), -1) << name;
  }
}

TEST(LogFolderPrunerTest, EndedRunsArePrunedToTheNewestThree) {
  std::string logs = test::MakeScratchDir() + "/VelkSdk/logs";
  for (int i = 0; i < 6; ++i) MakeFolder(logs + "/pid_" + std::to_string(kDeadPid + i), 1000000 + i);
  std::string live = logs + "/pid_" + std::to_string(::getpid());
  MakeFolder(live, 10);  // oldest of all, but its process runs
  MakeFolder(logs + "/other", 10);

  // The parent's id is passed, not our own, so `live` has to survive because its process runs.
  LogFolderPruner::PruneEndedRuns(logs, ::getppid(), 3);

  for (int i = 0; i < 6; ++i) {
    // Times rise with i, so 3, 4 and 5 are the newest three and 0 to 2 go.
    EXPECT_EQ(FileUtils::DirectoryExists(logs + "/pid_" + std::to_string(kDeadPid + i)), i >= 3) << i;
  }
  EXPECT_TRUE(FileUtils::DirectoryExists(live));
  EXPECT_TRUE(FileUtils::DirectoryExists(logs + "/other"));
}

TEST(LogFolderPrunerTest, LoggerStartPrunesRepeatedRuns) {
  std::string data = test::MakeScratchDir();
  std::vector<int> pids;
  for (int run = 0; run < 6; ++run) {
    auto r = test::RunScenario("FirstLine", {{"XDG_DATA_HOME", data}});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    pids.push_back(r.pid);
  }
  std::string logs = data + "/VelkSdk/logs";
  int present = 0;
  // All runs share one data folder, so each start finds what the earlier ones left.
  for (int pid : pids) present += FileUtils::DirectoryExists(logs + "/pid_" + std::to_string(pid));
  // The last run's own folder plus at most three of the ended ones.
  EXPECT_LE(present, 4);
  EXPECT_TRUE(FileUtils::DirectoryExists(logs + "/pid_" + std::to_string(pids.back())));
}

}  // namespace
}  // namespace velksdk
