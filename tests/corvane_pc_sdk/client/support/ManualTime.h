#pragma once

#include "client/ClientTime.h"

#include <map>
#include <mutex>
#include <vector>

namespace corvane::fakes {

// Clocks that move only when the test says so; delayed tasks run on the
// test's thread when advance() passes their time (they only post).
class ManualTime : public ClientTime {
 public:
  int64_t wallMs() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return wallBase_ + now_;
  }
  int64_t steadyMs() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return steadyBase_ + now_;
  }
  int addTask(int delayMs, std::function<void()> task, int repeatMs) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const int id = nextId_++;
    tasks_[id] = Task{now_ + delayMs, std::move(task), repeatMs, delayMs};
    return id;
  }
  void removeTask(int id) override {
    std::function<void()> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = tasks_.find(id);
    if (found == tasks_.end()) return;
    dropped = std::move(found->second.task);
    tasks_.erase(found);
  }

  // Moves both clocks forward, running every task that falls due on the way, in time order.
  void advance(int64_t ms) {
    const int64_t target = now() + ms;
    for (;;) {
      std::function<void()> run;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        auto next = tasks_.end();
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
          if (it->second.due <= target && (next == tasks_.end() || it->second.due < next->second.due)) next = it;
        if (next == tasks_.end()) {
          now_ = target;
          return;
        }
        now_ = std::max(now_, next->second.due);
        run = next->second.task;
        if (next->second.repeatMs > 0)
          next->second.due += next->second.repeatMs;
        else
          tasks_.erase(next);
      }
      run();
    }
  }
  int64_t now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  // Delays of the tasks still pending, for assertions on what is armed.
  std::vector<int> pendingDelays() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> delays;
    for (const auto& entry : tasks_) delays.push_back(entry.second.delayMs);
    return delays;
  }

 private:
  struct Task {
    int64_t due;
    std::function<void()> task;
    int repeatMs;
    int delayMs;
  };
  mutable std::mutex mutex_;
  int64_t wallBase_ = 1766100000000;
  int64_t steadyBase_ = 5000000;
  int64_t now_ = 0;
  int nextId_ = 1;
  std::map<int, Task> tasks_;
};

}  // namespace corvane::fakes
