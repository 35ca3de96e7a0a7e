#include "core/engine/Timer.h"

#include <vector>

namespace corvane {
namespace {
constexpr auto kMaxWait = std::chrono::milliseconds(100);
}

Timer* Timer::instance() {
  static Timer* timer = new Timer();  // lives for the process; stop() ends its thread
  return timer;
}

Timer::Timer() { thread_ = std::thread([this] { run(); }); }

Timer::~Timer() {
  stop();
  if (thread_.joinable()) thread_.join();
}

int Timer::addTask(int delayMs, std::function<void()> function, int repeatMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_) return -1;
  int id = nextId_++;
  tasks_[id] = Task{Clock::now() + std::chrono::milliseconds(delayMs), std::move(function), repeatMs};
  wake_.notify_all();
  return id;
}

void Timer::removeTask(int id) {
  std::function<void()> dropped;  // destroyed outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = tasks_.find(id);
  if (it == tasks_.end()) return;
  dropped = std::move(it->second.function);
  tasks_.erase(it);
}

void Timer::stop() {
  if (stopped_.exchange(true)) return;
  std::map<int, Task> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    dropped.swap(tasks_);
    wake_.notify_all();
  }
  dropped.clear();  // the functions die on the caller's thread
  // From a timer task the loop ends on its own after this run; joining here
  // would wait for ourselves.
  if (thread_.get_id() == std::this_thread::get_id()) return;
  if (thread_.joinable()) thread_.join();
}

void Timer::run() {
  while (running_) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (tasks_.empty() && running_) wake_.wait_for(lock, kMaxWait);
    if (!running_) return;

    // Earliest due time; the map's order breaks ties by the lower id.
    auto next = tasks_.begin();
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
      if (it->second.due < next->second.due) next = it;

    auto now = Clock::now();
    if (next->second.due > now) {
      auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(next->second.due - now);
      if (remaining.count() >= 1) wake_.wait_for(lock, std::min(remaining, std::chrono::milliseconds(kMaxWait)));
      continue;
    }

    const int id = next->first;
    const int repeatMs = next->second.repeatMs;
    const Clock::time_point due = next->second.due;
    std::function<void()> function = next->second.function;
    lock.unlock();

    if (running_) {
      try {
        if (!function) throw std::bad_function_call();
        function();
      } catch (...) {
        // A task's failure stays with the task.
      }
    }

    if (!running_) return;
    std::function<void()> finished;  // released outside the lock
    lock.lock();
    auto it = tasks_.find(id);
    if (running_ && it != tasks_.end()) {
      if (repeatMs <= 0) {
        finished = std::move(it->second.function);
        tasks_.erase(it);
      } else {
        // Counted from the previous due time, so a late task catches up.
        it->second.due = due + std::chrono::milliseconds(repeatMs);
        it->second.function = std::move(function);
      }
    }
    lock.unlock();
  }
}

}  // namespace corvane
