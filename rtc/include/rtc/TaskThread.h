#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "rtc/Configuration.h"
#include "rtc/Location.h"

namespace rtc {

// A named thread that runs posted tasks one at a time, in order of due time
// (ties in order of posting). A task that throws is logged and dropped; the
// thread goes on. Stopping drops what has not run yet and joins.
//
// The last owner may release the object anywhere, also inside one of its own
// tasks: the thread then ends by itself once that task has returned.
class TaskThread {
 public:
  using Task = std::function<void()>;
  // What a blocking call gives: whether it ran (void), or its value when it ran.
  template <class R>
  using Outcome = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;

  // Escaped exceptions go to log, or to standard error without one.
  explicit TaskThread(std::string name, LogCallback log = {});
  ~TaskThread();

  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  static std::unique_ptr<TaskThread> create(std::string name, LogCallback log = {});

  // Starts the thread once; false when already started or stopped.
  bool start();
  // Ends the thread for good: pending tasks are dropped (destroyed on the
  // caller's thread), the task that runs completes, then the thread is joined.
  // From inside a task it only marks the thread stopped; it ends after the task.
  void stop();

  bool isRunning() const;
  bool isCurrent() const;
  const std::string& name() const { return name_; }

  // Returns false (and drops the task) when the thread is not running.
  bool post(Task task, Location from = {});
  bool postDelayed(Task task, int delayMs, Location from = {});

  // A task that runs longer than limitMs is reported at warning level with
  // where it was posted from; 0 (the default) reports none.
  void setSlowTaskWarning(int limitMs);

  // Runs f on this thread and waits for it; inline when already on it. Blocks
  // the caller for as long as the thread is busy. Empty (false for void) when f
  // did not run to its end: the thread is stopped, stops meanwhile, or f threw
  // (which is logged).
  template <class F>
  auto blockingCall(F&& f, Location from = {}) -> Outcome<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    if (isCurrent()) {
      try {
        if constexpr (std::is_void_v<R>) {
          f();
          return true;
        } else {
          return std::optional<R>(f());
        }
      } catch (...) {
        logEscapedException();
        return {};
      }
    }
    // Only the task holds the promise: a task dropped by stop, or one that
    // throws, breaks it, which ends the wait below.
    auto done = std::make_shared<std::promise<R>>();
    auto result = done->get_future();
    bool queued = post([&f, done = std::move(done)]() {
      if constexpr (std::is_void_v<R>) {
        f();
        done->set_value();
      } else {
        done->set_value(f());
      }
    }, from);
    if (!queued) return {};
    try {
      if constexpr (std::is_void_v<R>) {
        result.get();
        return true;
      } else {
        return std::optional<R>(result.get());
      }
    } catch (const std::future_error&) {
      return {};
    }
  }

  // The task thread the calling code runs on, or null.
  static TaskThread* current();

 private:
  struct State;
  // Logs the exception being handled through this thread's log.
  void logEscapedException() const noexcept;

  const std::string name_;
  // Shared with the running thread, so it outlives an owner that lets go
  // inside a task.
  std::shared_ptr<State> state_;
};

}  // namespace rtc
