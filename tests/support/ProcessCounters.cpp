/*
 * Reads this process's threads, descriptors and resident memory from /proc/self, and gives tests a
 * way to wait for a condition by polling. now() takes its readings one after another, so threads
 * starting or ending meanwhile can show in one and not in another.
 */
#include "ProcessCounters.h"

#include <dirent.h>

#include <cstdlib>

#include <fstream>
#include <thread>

namespace orvo::test {
namespace {

int countEntries(const char* dir) {
  int count = 0;
  if (DIR* d = opendir(dir)) {
    while (dirent* entry = readdir(d)) count += entry->d_name[0] != '.';
    closedir(d);
  }
  return count;
}

long readRssKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  // Takes the first word of each line and drops the rest until "VmRSS:" turns up; the number after
  // it is in kB.
  while (status >> key) {
    if (key == "VmRSS:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

}  // namespace

ProcessCounters ProcessCounters::now() {
  ProcessCounters counters;
  counters.threads = countEntries("/proc/self/task");
  counters.fileDescriptors = countEntries("/proc/self/fd") - 1;  // the one opendir holds
  counters.rssKb = readRssKb();
  return counters;
}

std::string ProcessCounters::describe() const {
  // Memory is cut to whole megabytes: 2047 kB shows as 1 MB.
  return std::to_string(threads) + " threads, " + std::to_string(fileDescriptors) + " descriptors, " +
         std::to_string(rssKb / 1024) + " MB resident";
}

std::vector<int> threadIds() {
  std::vector<int> ids;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ids.push_back(std::atoi(entry->d_name));
    closedir(tasks);
  }
  return ids;
}

std::string threadNames() {
  std::string names;
  for (int id : threadIds()) {
    std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
    std::string name;
    // A thread that ended since the listing has no file to read and leaves an empty name.
    std::getline(comm, name);
    names += (names.empty() ? "" : ",") + name;
  }
  return names;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    // One last look, as the condition may have come true during the sleep that ran past the
    // deadline. Even a zero deadline therefore checks it.
    if (std::chrono::steady_clock::now() >= until) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace orvo::test
