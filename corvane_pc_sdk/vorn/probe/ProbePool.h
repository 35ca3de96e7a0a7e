#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::vornprobe {

// The process-wide workers of the edge probes: 8 threads, at most 8 waiting
// tasks; a full queue refuses instead of waiting. Joined at process exit.
class ProbePool {
 public:
  static constexpr size_t kWorkers = 8;
  static constexpr size_t kMaxWaiting = 8;

  static ProbePool& instance();

  // Tests build their own; the process uses instance().
  ProbePool();
  ~ProbePool();
  ProbePool(const ProbePool&) = delete;
  ProbePool& operator=(const ProbePool&) = delete;

  bool offer(std::function<void()> task);
  size_t workerCount() const { return workers_.size(); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace corvane::vornprobe
