#pragma once

#include <cstdint>
#include <functional>

namespace corvane {

// The clocks and the delayed tasks of a phone client, so tests can run its
// 180 ms, 5 s and 60 s rules without waiting for them.
class ClientTime {
 public:
  virtual ~ClientTime() = default;
  virtual int64_t wallMs() const = 0;
  virtual int64_t steadyMs() const = 0;
  // As Timer::addTask: the task runs on a timer thread after delayMs, then
  // every repeatMs when above 0; returns the id, or -1 when none can run.
  virtual int addTask(int delayMs, std::function<void()> task, int repeatMs) = 0;
  virtual void removeTask(int id) = 0;
};

// The SDK's clocks and its timer thread.
class SdkClientTime : public ClientTime {
 public:
  static SdkClientTime* instance();
  int64_t wallMs() const override;
  int64_t steadyMs() const override;
  int addTask(int delayMs, std::function<void()> task, int repeatMs) override;
  void removeTask(int id) override;
};

}  // namespace corvane
