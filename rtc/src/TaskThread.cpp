#include "rtc/TaskThread.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace rtc {

struct TaskThread::State {
  using Clock = std::chrono::steady_clock;

  State(std::string name, LogCallback log) : name(std::move(name)), log(std::move(log)) {}
  struct Queued {
    Task task;
    Location from;
  };

  void run();
  void logEscapedException() const noexcept;
  void reportSlow(const Location& from, Clock::duration took) const noexcept;

  const std::string name;
  const LogCallback log;
  std::atomic<TaskThread*> owner{nullptr};  // null once the owner is gone
  std::atomic<int> slowTaskLimitMs{0};

  mutable std::mutex mutex;
  std::condition_variable wake;
  std::map<std::pair<Clock::time_point, uint64_t>, Queued> tasks;
  uint64_t sequence = 0;
  bool started = false;
  bool running = false;

  std::mutex joinMutex;
  std::thread thread;
};

namespace {
// The state of the task thread this thread runs (a TaskThread::State).
thread_local const void* currentState = nullptr;
}

TaskThread::TaskThread(std::string name, LogCallback log)
    : name_(name), state_(std::make_shared<State>(std::move(name), std::move(log))) {
  state_->owner = this;
}

TaskThread::~TaskThread() {
  stop();
  state_->owner = nullptr;
  std::lock_guard<std::mutex> join(state_->joinMutex);
  // Released inside one of its own tasks: the thread holds the state and
  // ends when the task returns, as it is stopped.
  if (state_->thread.joinable() && isCurrent()) state_->thread.detach();
}

std::unique_ptr<TaskThread> TaskThread::create(std::string name, LogCallback log) {
  return std::make_unique<TaskThread>(std::move(name), std::move(log));
}

bool TaskThread::start() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->started) return false;
  state_->started = true;
  state_->running = true;
  state_->thread = std::thread([state = state_] { state->run(); });
  return true;
}

void TaskThread::stop() {
  decltype(State::tasks) dropped;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->started = true;  // a thread stopped before it started never starts
    state_->running = false;
    dropped.swap(state_->tasks);
  }
  state_->wake.notify_all();
  dropped.clear();
  if (isCurrent()) return;  // cannot join itself; it ends after the running task
  std::lock_guard<std::mutex> join(state_->joinMutex);
  if (state_->thread.joinable()) state_->thread.join();
}

bool TaskThread::isRunning() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->running;
}

bool TaskThread::isCurrent() const { return currentState == state_.get(); }

TaskThread* TaskThread::current() {
  return currentState ? static_cast<const State*>(currentState)->owner.load() : nullptr;
}

bool TaskThread::post(Task task, Location from) { return postDelayed(std::move(task), 0, from); }

bool TaskThread::postDelayed(Task task, int delayMs, Location from) {
  if (!task) return false;
  auto due = State::Clock::now() + std::chrono::milliseconds(delayMs > 0 ? delayMs : 0);
  // Woken under the lock: once it is released the task may run and release
  // this object, so nothing of it is touched after that.
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (!state_->running) return false;
  state_->tasks.emplace(std::make_pair(due, state_->sequence++), State::Queued{std::move(task), from});
  state_->wake.notify_one();
  return true;
}

void TaskThread::setSlowTaskWarning(int limitMs) { state_->slowTaskLimitMs = limitMs > 0 ? limitMs : 0; }

void TaskThread::logEscapedException() const noexcept { state_->logEscapedException(); }

void TaskThread::State::reportSlow(const Location& from, Clock::duration took) const noexcept {
  try {
    const char* file = std::strrchr(from.file, '/');
    file = file ? file + 1 : from.file;
    std::string line = "task on thread '" + name + "' took " +
                       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
                       " ms, posted from " + from.function + "@" + file + ":" + std::to_string(from.line);
    if (log) log(LogSeverity::kWarning, line);
    else std::fprintf(stderr, "%s\n", line.c_str());
  } catch (...) {
  }
}

void TaskThread::State::logEscapedException() const noexcept {
  try {
    std::string what = "an unknown exception";
    try {
      throw;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::string line = "task on thread '" + name + "' threw: " + what;
    if (log) log(LogSeverity::kError, line);
    else std::fprintf(stderr, "%s\n", line.c_str());
  } catch (...) {
    // Nothing is left to report through.
  }
}

void TaskThread::State::run() {
  currentState = this;
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  std::unique_lock<std::mutex> lock(mutex);
  while (running) {
    if (tasks.empty()) {
      wake.wait(lock);
      continue;
    }
    auto first = tasks.begin();
    // A copy: the wait reads the time again after waking, when a stop may
    // already have freed the task's node.
    const Clock::time_point due = first->first.first;
    if (due > Clock::now()) {
      wake.wait_until(lock, due);
      continue;
    }
    Task task = std::move(first->second.task);
    const Location from = first->second.from;
    tasks.erase(first);
    lock.unlock();
    const int limitMs = slowTaskLimitMs.load();
    const Clock::time_point began = limitMs > 0 ? Clock::now() : Clock::time_point{};
    try {
      task();
    } catch (...) {
      logEscapedException();
    }
    task = nullptr;  // captured state dies on this thread, outside the lock
    if (limitMs > 0) {
      const Clock::duration took = Clock::now() - began;
      if (took > std::chrono::milliseconds(limitMs)) reportSlow(from, took);
    }
    lock.lock();
  }
  currentState = nullptr;
}

}  // namespace rtc
