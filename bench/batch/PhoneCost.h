/*
 * Works out the average cost of one emulated phone from /proc. ticks() finds the emulator's
 * phone-media children afresh at each call, so sample() stores a starting map of CPU ticks and
 * perPhoneSince() subtracts it from a second one. Memory is read only in that second step, so it
 * is a momentary figure and not an average over the interval.
 */
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace bench {

// What the emulated phones (phone-media children of the emulator) cost: CPU
// between sample() and perPhoneSince(), resident and proportional memory at the end.
class PhoneCost {
 public:
  struct PerPhone {
    int phones = 0;
    double cpuPercent = 0;  // of one core
    long rssKb = 0;
    long pssKb = 0;
  };

  explicit PhoneCost(int emulatorPid) : emulatorPid_(emulatorPid) {}

  void sample() { ticksAtSample_ = ticks(); }

  PerPhone perPhoneSince(double seconds) const {
    PerPhone cost;
    const auto now = ticks();
    long long spent = 0;
    long rss = 0, pss = 0;
    for (const auto& [pid, total] : now) {
      auto before = ticksAtSample_.find(pid);
      // A phone that started after sample() has no earlier entry, so all its ticks count; one that
      // has exited since is missing from `now` and adds nothing.
      spent += total - (before == ticksAtSample_.end() ? 0 : before->second);
      rss += memoryKb(pid, "Rss:");
      pss += memoryKb(pid, "Pss:");
    }
    cost.phones = static_cast<int>(now.size());
    if (cost.phones == 0 || seconds <= 0) return cost;
    // With 100 ticks a second, 600 ticks over 10 s on 3 phones give 100 * 600 / 100 / 10 / 3 = 20
    // percent each.
    cost.cpuPercent = 100.0 * static_cast<double>(spent) / sysconf(_SC_CLK_TCK) / seconds / cost.phones;
    cost.rssKb = rss / cost.phones;
    cost.pssKb = pss / cost.phones;
    return cost;
  }

 private:
  // pid -> user + system ticks of every phone-media child of the emulator.
  std::map<int, long long> ticks() const {
    std::map<int, long long> out;
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    while (dirent* entry = readdir(proc)) {
      const int pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      // The process name stands in parentheses and may itself hold spaces or parentheses, hence
      // the last ')' and not the first.
      const size_t open = line.find('('), close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      if (line.substr(open + 1, close - open - 1) != "phone-media") continue;
      std::istringstream rest(line.substr(close + 2));
      std::string state;
      long long field = 0, parent = 0, utime = 0, stime = 0;
      rest >> state >> parent;
      for (int i = 0; i < 9; ++i) rest >> field;  // pgrp .. cmajflt
      rest >> utime >> stime;
      if (parent == emulatorPid_) out[pid] = utime + stime;
    }
    closedir(proc);
    return out;
  }
  static long memoryKb(int pid, const std::string& key) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    // The key includes its colon and must start the line, so "Pss:" does not match longer names
    // such as "Pss_Anon:".
    while (std::getline(rollup, line))
      if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    return 0;
  }

  const int emulatorPid_;
  std::map<int, long long> ticksAtSample_;
};

}  // namespace bench
