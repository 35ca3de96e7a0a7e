#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvane {

// A count of the process's unfinished work of one kind that the engine's
// teardown waits for. Made once and never destroyed: work may still end on
// another thread while the program's statics go.
class VornInFlight {
 public:
  void add(int delta) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      count_ += delta;
    }
    none_.notify_all();
  }
  // Waits at most `limit` until nothing is left; whether nothing is.
  bool waitForNone(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return none_.wait_for(lock, limit, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable none_;
  int count_ = 0;
};

}  // namespace corvane
