#include "rtc/TaskThread.h"

#include <pthread.h>

namespace rtc {
namespace {
thread_local TaskThread* currentThread = nullptr;
}

TaskThread::TaskThread(std::string name) : name_(std::move(name)) {}

TaskThread::~TaskThread() {
  stop();
  std::lock_guard<std::mutex> join(joinMutex_);
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }
}

std::unique_ptr<TaskThread> TaskThread::create(std::string name) {
  return std::make_unique<TaskThread>(std::move(name));
}

bool TaskThread::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_) return false;
  started_ = true;
  running_ = true;
  thread_ = std::thread([this] { run(); });
  threadId_ = thread_.get_id();
  return true;
}

void TaskThread::stop() {
  decltype(tasks_) dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = true;  // a thread stopped before it started never starts
    running_ = false;
    dropped.swap(tasks_);
  }
  wake_.notify_all();
  dropped.clear();
  if (isCurrent()) return;  // joined by the destructor
  std::lock_guard<std::mutex> join(joinMutex_);
  if (thread_.joinable()) thread_.join();
}

bool TaskThread::isRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

bool TaskThread::isCurrent() const { return currentThread == this; }

TaskThread* TaskThread::current() { return currentThread; }

bool TaskThread::post(Task task) { return postDelayed(std::move(task), 0); }

bool TaskThread::postDelayed(Task task, int delayMs) {
  if (!task) return false;
  auto due = Clock::now() + std::chrono::milliseconds(delayMs > 0 ? delayMs : 0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return false;
    tasks_.emplace(std::make_pair(due, sequence_++), std::move(task));
  }
  wake_.notify_one();
  return true;
}

void TaskThread::run() {
  currentThread = this;
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  std::unique_lock<std::mutex> lock(mutex_);
  while (running_) {
    if (tasks_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto first = tasks_.begin();
    if (first->first.first > Clock::now()) {
      wake_.wait_until(lock, first->first.first);
      continue;
    }
    Task task = std::move(first->second);
    tasks_.erase(first);
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task's failure is its own; the thread goes on.
    }
    task = nullptr;  // captured state dies on this thread, outside the lock
    lock.lock();
  }
  currentThread = nullptr;
}

}  // namespace rtc
