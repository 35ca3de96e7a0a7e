/*
 * Runs a repeating timer task that posts a tick to another thread while the owner lives. start and
 * stop share the task id under a mutex, with -1 meaning that nothing runs.
 */
#include "VornStatsTicker.h"

#include "VornSessionStats.h"

namespace corvane {

void VornStatsTicker::start(const std::string& padCode, std::weak_ptr<void> owner, std::function<void()> tick) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (taskId_ != -1) return;
  const int period = VornSessionStats::periodMs(padCode);
  // Copied so that the task does not capture the ticker itself and can outlive it.
  auto post = post_;
  taskId_ = timer_.addTask(
      period,
      [owner, tick, post] {
        if (owner.expired()) return;
        post([owner, tick] {
          if (auto strong = owner.lock()) tick();
        });
      },
      period);
}

// The id is taken and cleared under the lock, so two concurrent stops remove the task once.
void VornStatsTicker::stop() {
  int id = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = taskId_;
    taskId_ = -1;
  }
  if (id != -1) timer_.removeTask(id);
}

bool VornStatsTicker::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return taskId_ != -1;
}

}  // namespace corvane
