#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace rtc {

// A named thread that runs posted tasks one at a time, in order of due time
// (ties in order of posting). Tasks that throw are caught and dropped; nothing
// escapes the thread. Stopping drops what has not run yet and joins.
//
// The last owner may release the object anywhere, also inside one of its own
// tasks: the thread then ends by itself once that task has returned.
class TaskThread {
 public:
  using Task = std::function<void()>;
  explicit TaskThread(std::string name);
  ~TaskThread();

  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  static std::unique_ptr<TaskThread> create(std::string name);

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
  bool post(Task task);
  bool postDelayed(Task task, int delayMs);

  // Runs f on this thread and waits for its result; inline when already on it.
  // When the thread does not run, f is not run and a default value returns.
  template <class F>
  auto blockingCall(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (isCurrent()) return f();
    // Only the task holds the promise: a task dropped by stop breaks it, which
    // ends the wait below.
    auto done = std::make_shared<std::promise<R>>();
    auto result = done->get_future();
    bool queued = post([&f, done = std::move(done)]() {
      try {
        if constexpr (std::is_void_v<R>) {
          f();
          done->set_value();
        } else {
          done->set_value(f());
        }
      } catch (...) {
        done->set_exception(std::current_exception());
      }
    });
    if (!queued) {
      if constexpr (!std::is_void_v<R>) return R{};
      else return;
    }
    try {
      return result.get();
    } catch (...) {
      if constexpr (!std::is_void_v<R>) return R{};
    }
  }

  // The task thread the calling code runs on, or null.
  static TaskThread* current();

 private:
  struct State;
  const std::string name_;
  // Shared with the running thread, so it outlives an owner that lets go
  // inside a task.
  std::shared_ptr<State> state_;
};

}  // namespace rtc
