/*
 * Finds this process's descendants by reading /proc. ownProcessesWith() goes through the numbered
 * entries, matches each command line, then follows parent ids upwards to see whether the chain
 * reaches this process. A process may end between these reads; a file that can't be opened reads
 * as empty, and the process is left out.
 */
#include "OwnProcesses.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace orvo::test {
namespace {

std::string fileText(const std::string& path) {
  std::ifstream file(path);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

pid_t parentOf(pid_t pid) {
  // Searching from the back copes with a ')' inside the name: "7 (a) b) S 5" gives parent 5.
  const std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may hold spaces: the fields after it are read.
  const size_t end = stat.rfind(')');
  if (end == std::string::npos) return -1;
  char state = 0;
  int parent = -1;
  return std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &parent) == 2 ? parent : -1;
}

bool startedByThisProcess(pid_t pid) {
  // Starts at the parent, so this process is not its own descendant; stops at pid 1, or at the -1
  // of an unreadable entry.
  for (pid_t at = parentOf(pid); at > 1; at = parentOf(at))
    if (at == getpid()) return true;
  return false;
}

}  // namespace

std::vector<pid_t> ownProcessesWith(const std::vector<std::string>& parts) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    // Entries that are not processes, such as "self", convert to 0.
    if (pid <= 0) continue;
    const std::string line = fileText("/proc/" + std::string(entry->d_name) + "/cmdline");
    bool all = !line.empty();
    for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
    if (all && startedByThisProcess(pid)) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

// The closing NUL keeps a pad of "12" from matching "123".
std::string padCodeArgument(const std::string& pad) { return std::string("--pad-code") + '\0' + pad + '\0'; }

}  // namespace orvo::test
