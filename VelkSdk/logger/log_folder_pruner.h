#pragma once

#include <cstddef>
#include <string>

namespace velksdk {

// Every process logs into a folder "pid_<n>" of its own; without pruning,
// repeated runs would fill the disk.
class LogFolderPruner {
 public:
  // Removes the folders of processes that no longer run, except the `keep`
  // most recently modified of them. Live processes' folders stay.
  static void PruneEndedRuns(const std::string& logsDir, int ownPid, std::size_t keep);

  // The process id a folder name stands for, or -1.
  static int PidOfFolder(const std::string& name);
};

}  // namespace velksdk
