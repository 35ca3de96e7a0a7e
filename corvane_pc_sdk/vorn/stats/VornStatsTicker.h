#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "corvane/Export.h"

namespace corvane {

// The repeating statistics tick of a Vorn leg: on the SDK timer every
// VornSessionStats::periodMs of its device, the first after one period. The
// timer task only posts the tick to the leg's task thread, and only while the
// leg exists.
class CORVANE_API VornStatsTicker {
 public:
  struct Timer {
    std::function<int(int delayMs, std::function<void()> task, int repeatMs)> addTask;  // -1 when not running
    std::function<void(int id)> removeTask;
  };

  VornStatsTicker(Timer timer, std::function<void(std::function<void()> task)> post)
      : timer_(std::move(timer)), post_(std::move(post)) {}
  ~VornStatsTicker() { stop(); }
  VornStatsTicker(const VornStatsTicker&) = delete;
  VornStatsTicker& operator=(const VornStatsTicker&) = delete;

  // Once; later calls do nothing while it runs. `tick` runs on the task thread
  // while `owner` can be locked, and holds it for that call.
  void start(const std::string& padCode, std::weak_ptr<void> owner, std::function<void()> tick);
  void stop();
  bool running() const;

 private:
  const Timer timer_;
  const std::function<void(std::function<void()>)> post_;
  mutable std::mutex mutex_;
  int taskId_ = -1;
};

}  // namespace corvane
