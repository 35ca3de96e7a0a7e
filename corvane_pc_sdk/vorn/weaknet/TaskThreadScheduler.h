#pragma once

#include <memory>
#include <mutex>
#include <set>

#include "rtc/TaskThread.h"
#include "weaknet/Scheduler.h"

namespace corvane::weaknet {

// A Scheduler over one rtc::TaskThread: timer tasks are delayed posts to the
// same thread, re-posted after every run while they stay registered.
class TaskThreadScheduler final : public Scheduler {
 public:
  // The thread must outlive the scheduler.
  explicit TaskThreadScheduler(rtc::TaskThread& thread);
  ~TaskThreadScheduler() override;

  bool post(Task task) override;
  int addTask(int firstDelayMs, Task task, int periodMs) override;
  void removeTask(int id) override;

 private:
  struct Registry {
    std::mutex mutex;
    std::set<int> live;
    int lastId = 0;
  };
  static void arm(rtc::TaskThread& thread, std::weak_ptr<Registry> registry, int id,
                  std::shared_ptr<Task> task, int delayMs, int periodMs);

  rtc::TaskThread& thread_;
  std::shared_ptr<Registry> registry_;
};

}  // namespace corvane::weaknet
