/*
 * Builds timers out of chained delayed posts: addTask registers an id, arm posts one run, and that
 * run checks the id before the body and posts the next run after it. Queued runs share the
 * registry with the scheduler, and its mutex guards the ids.
 */
#include "weaknet/TaskThreadScheduler.h"

#include <utility>

#include "weaknet/TaskBoundary.h"

namespace corvane::weaknet {

TaskThreadScheduler::TaskThreadScheduler(rtc::TaskThread& thread)
    : thread_(thread), registry_(std::make_shared<Registry>()) {}

// Queued timer runs hold only a weak reference, so they do nothing afterwards.
TaskThreadScheduler::~TaskThreadScheduler() = default;

bool TaskThreadScheduler::post(Task task) {
  return thread_.post([task = std::move(task)] { taskBoundary("task", task); });
}

int TaskThreadScheduler::addTask(int firstDelayMs, Task task, int periodMs) {
  if (!thread_.isRunning()) return -1;
  int id;
  {
    std::lock_guard<std::mutex> lock(registry_->mutex);
    id = ++registry_->lastId;
    if (id <= 0) id = registry_->lastId = 1;  // wrapped around
    registry_->live.insert(id);
  }
  arm(thread_, registry_, id, std::make_shared<Task>(std::move(task)), firstDelayMs, periodMs);
  return id;
}

void TaskThreadScheduler::removeTask(int id) {
  std::lock_guard<std::mutex> lock(registry_->mutex);
  registry_->live.erase(id);
}

void TaskThreadScheduler::arm(rtc::TaskThread& thread, std::weak_ptr<Registry> registry, int id,
                              std::shared_ptr<Task> task, int delayMs, int periodMs) {
  thread.postDelayed(
      [&thread, registry, id, task, periodMs] {
        const std::shared_ptr<Registry> live = registry.lock();
        if (!live) return;
        {
          std::lock_guard<std::mutex> lock(live->mutex);
          // Removal takes effect here: the queued post still fires, finds its id gone and ends the
          // chain.
          if (!live->live.count(id)) return;
          if (periodMs <= 0) live->live.erase(id);
        }
        // The lock is released by now, so the body may call addTask or removeTask without
        // deadlock.
        taskBoundary("timer", *task);
        // Re-armed after the body returns, so the real period is periodMs plus the run's duration.
        if (periodMs > 0) arm(thread, registry, id, task, periodMs, periodMs);
      },
      delayMs < 0 ? 0 : delayMs);
}

}  // namespace corvane::weaknet
