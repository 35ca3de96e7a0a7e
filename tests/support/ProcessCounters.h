#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orvo::test {

// What this process holds right now, read from /proc/self.
struct ProcessCounters {
  int threads = 0;
  int fileDescriptors = 0;
  long rssKb = 0;

  static ProcessCounters now();
  std::string describe() const;
};

// The kernel ids of this process's threads.
std::vector<int> threadIds();

// The names of this process's threads, comma separated.
std::string threadNames();

// Polls condition until it holds or the deadline passes; true when it held.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(20));

}  // namespace orvo::test
