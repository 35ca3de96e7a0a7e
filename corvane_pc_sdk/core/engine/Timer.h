#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace corvane {

// The SDK's one timer thread for delayed and repeating tasks. Tasks run on the
// timer thread, one at a time, never under the timer's lock, so a task may add
// or remove tasks (itself included).
class Timer {
 public:
  static Timer* instance();

  // Starts the thread. The process uses instance(); tests build their own.
  Timer();
  ~Timer();

  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Returns the task id (1, 2, 3 ...), or -1 after stop (the function is dropped).
  int addTask(int delayMs, std::function<void()> function, int repeatMs);
  void removeTask(int id);
  // Ends the timer for good and joins its thread. Not from a timer task.
  void stop();

 private:
  using Clock = std::chrono::steady_clock;
  struct Task {
    Clock::time_point due;
    std::function<void()> function;
    int repeatMs = 0;
  };

  void run();

  std::map<int, Task> tasks_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> running_{true};
  std::atomic<bool> stopped_{false};
  std::thread thread_;
  int nextId_ = 1;
};

}  // namespace corvane
