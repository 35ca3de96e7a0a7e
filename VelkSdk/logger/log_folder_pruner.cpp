/*
 * Deletes log folders left by ended processes. Folder names are parsed back to process ids, the
 * own and live ids are skipped, and only the newest of the remaining folders survive. File-system
 * failures are taken as error codes, so one bad entry doesn't stop the pruning of others.
 */
#include "logger/log_folder_pruner.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace velksdk {
namespace {

// Signal 0 delivers nothing and only checks the target. EPERM means the process exists under
// another user, so only ESRCH counts as ended.
bool ProcessRuns(int pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

int LogFolderPruner::PidOfFolder(const std::string& name) {
  const std::string prefix = "pid_";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  const std::string digits = name.substr(prefix.size());
  // At most nine digits keeps the value within int. "pid_12a" fails here, and "pid_0" is turned
  // into -1 below.
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  int pid = std::atoi(digits.c_str());
  return pid > 0 ? pid : -1;
}

void LogFolderPruner::PruneEndedRuns(const std::string& logsDir, int ownPid, std::size_t keep) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::pair<fs::file_time_type, fs::path>> ended;
  for (fs::directory_iterator it(logsDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    // is_directory follows links, so the second test is what skips a link to a folder.
    if (!it->is_directory(entryError) || it->is_symlink(entryError)) continue;
    int pid = PidOfFolder(it->path().filename().string());
    if (pid <= 0 || pid == ownPid || ProcessRuns(pid)) continue;
    // If the time can't be read it is the minimum value, and the folder sorts as the oldest.
    ended.emplace_back(fs::last_write_time(it->path(), entryError), it->path());
  }
  if (ended.size() <= keep) return;
  std::sort(ended.begin(), ended.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  // The list is newest first: with five ended runs and keep 3, entries 3 and 4 are removed.
  for (std::size_t i = keep; i < ended.size(); ++i) {
    std::error_code removeError;
    fs::remove_all(ended[i].second, removeError);
  }
}

}  // namespace velksdk
