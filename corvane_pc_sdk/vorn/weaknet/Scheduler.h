#pragma once

#include <cstdint>
#include <functional>

namespace corvane::weaknet {

// Steady-clock milliseconds; injected so that tests run in virtual time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t steadyMs() const = 0;
};

// The leg's task thread (post) and the timer that fires its ticks (addTask,
// removeTask, shaped like the SDK timer's).
class Scheduler {
 public:
  using Task = std::function<void()>;
  virtual ~Scheduler() = default;

  // Runs the task on the task thread; false when it cannot run any more.
  virtual bool post(Task task) = 0;
  // Runs the task after firstDelayMs and then every periodMs (once when
  // periodMs <= 0); the id, or -1 when the scheduler is not running.
  virtual int addTask(int firstDelayMs, Task task, int periodMs) = 0;
  // Unknown ids and tasks that already ran are ignored.
  virtual void removeTask(int id) = 0;
};

}  // namespace corvane::weaknet
