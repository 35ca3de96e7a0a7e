#pragma once

#include "corvane/VideoRenderSink.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <string>

namespace bench {

// One preview tile: counts frames and, once asked, freezes (a gap of more than
// three frame times of the rate the level asks for) and the longest gap.
class PreviewSink : public corvane::VideoRenderSink {
 public:
  explicit PreviewSink(int fps) : freezeMs_(3000 / (fps > 0 ? fps : 1)) {}

  void onFrame(std::shared_ptr<corvane::VideoFrame>&) override {
    const int64_t now = nowMs();
    const int64_t last = lastMs_.exchange(now);
    if (counting_ && last > 0) {
      const int64_t gap = now - last;
      if (gap > freezeMs_) ++freezes_;
      if (gap > longestGapMs_) longestGapMs_ = gap;
    }
    ++frames_;
  }
  void startCountingFreezes() { counting_ = true; }
  uint64_t frames() const { return frames_; }
  uint64_t freezes() const { return freezes_; }
  int64_t longestGapMs() const { return longestGapMs_; }
  int64_t freezeMs() const { return freezeMs_; }

 private:
  static int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  const int64_t freezeMs_;
  std::atomic<bool> counting_{false};
  std::atomic<int64_t> lastMs_{0};
  std::atomic<int64_t> longestGapMs_{0};
  std::atomic<uint64_t> frames_{0};
  std::atomic<uint64_t> freezes_{0};
};

// Resident memory of this process in kB, freed heap handed back first.
inline long residentKb() {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Threads of this process.
inline int threadCount() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 8, "Threads:") == 0) return std::atoi(line.c_str() + 8);
  return 0;
}

}  // namespace bench
