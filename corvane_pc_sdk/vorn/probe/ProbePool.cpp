/*
 * Runs short tasks on a fixed set of threads that share one bounded queue. offer() adds a task and
 * wakes one worker; mutex_ guards the queue and the stop flag.
 */
#include "ProbePool.h"

#include <system_error>

namespace corvane::vornprobe {

ProbePool& ProbePool::instance() {
  static ProbePool pool;
  return pool;
}

ProbePool::ProbePool() {
  for (size_t i = 0; i < kWorkers; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // keep the workers made so far
    }
  }
}

ProbePool::~ProbePool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Waiting tasks are dropped, but a running one finishes, so the joins below can last as long
    // as that task.
    queue_.clear();
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

bool ProbePool::offer(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without workers an accepted task would never run, so it is refused.
    if (stopping_ || workers_.empty() || queue_.size() >= kMaxWaiting) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void ProbePool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs after the lock is released, so other workers and offer() are not held up.
    task();
  }
}

}  // namespace corvane::vornprobe
