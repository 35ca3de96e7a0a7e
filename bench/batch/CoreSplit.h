#pragma once

#include "OwnProcesses.h"

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// The measured cores and the rest: this process runs on the first, every
// process it started (the emulator, its phones and media edges) on the rest,
// so what the measured cores spend is the client's alone.
class CoreSplit {
 public:
  // `cpus`: "0,1"; false when it names no core of this machine or all of them.
  bool parse(const std::string& cpus) {
    CPU_ZERO(&measured_);
    CPU_ZERO(&others_);
    const int online = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    std::stringstream list(cpus);
    for (std::string cpu; std::getline(list, cpu, ',');) {
      const int index = std::atoi(cpu.c_str());
      if (index < 0 || index >= online) return false;
      CPU_SET(index, &measured_);
      cores_.push_back(index);
    }
    for (int i = 0; i < online; ++i)
      if (!CPU_ISSET(i, &measured_)) CPU_SET(i, &others_);
    return !cores_.empty() && CPU_COUNT(&others_) > 0;
  }

  const std::vector<int>& cores() const { return cores_; }

  // Every thread of this process; before the library starts any, so all inherit the cores.
  bool pinSelf() const { return sched_setaffinity(0, sizeof measured_, &measured_) == 0; }

  // Every thread of every process this one started, again on each call: media
  // edges and phones start later, some of them from threads of their own.
  int keepChildrenOff() const {
    int moved = 0;
    for (pid_t pid : orvo::test::ownProcessesWith({})) {
      DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
      if (!tasks) continue;
      while (dirent* entry = readdir(tasks)) {
        const pid_t task = static_cast<pid_t>(std::atoi(entry->d_name));
        if (task > 0 && sched_setaffinity(task, sizeof others_, &others_) == 0) ++moved;
      }
      closedir(tasks);
    }
    return moved;
  }

  // Busy and total jiffies of the measured cores, whoever spent them.
  std::pair<long long, long long> coreTicks() const {
    std::ifstream stat("/proc/stat");
    long long busy = 0, total = 0;
    for (std::string line; std::getline(stat, line);) {
      if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] == ' ') continue;
      std::istringstream fields(line.substr(3));
      int index = -1;
      fields >> index;
      if (index < 0 || !CPU_ISSET(index, &measured_)) continue;
      long long value = 0;
      for (int field = 0; fields >> value; ++field) {
        total += value;
        if (field != 3 && field != 4) busy += value;  // idle and iowait are not busy
      }
    }
    return {busy, total};
  }

 private:
  cpu_set_t measured_{};
  cpu_set_t others_{};
  std::vector<int> cores_;
};

}  // namespace bench
