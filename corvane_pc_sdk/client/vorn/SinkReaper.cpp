/*
 * Queues sink removals and runs them one at a time, in posting order, on one worker thread. post()
 * adds a task under mutex_ and wakes run(), which does the removal with the lock released. drain()
 * waits on idle_ until the queue is empty and busy_ is clear.
 */
#include "client/vorn/SinkReaper.h"

#include <pthread.h>

#include <thread>

namespace corvane {

SinkReaper& SinkReaper::instance() {
  // Never destroyed: the worker may still hold tasks when the process ends.
  static SinkReaper* reaper = new SinkReaper();
  return *reaper;
}

SinkReaper::SinkReaper() {
  worker_ = std::thread([this] { run(); });
  pthread_setname_np(worker_.native_handle(), "vorn-sink-reaper");
}

void SinkReaper::stop() {
  drain();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void SinkReaper::post(std::vector<std::shared_ptr<rtc::VideoReceiveStream>> tracks,
                      std::shared_ptr<rtc::VideoSink> sink) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_) {
      queue_.push_back(Task{std::move(tracks), std::move(sink)});
      wake_.notify_one();
      return;
    }
  }
  // Reached once stopping_ is set; the lock is already released, so removeSink() does not run
  // under mutex_ here either.
  for (const auto& track : tracks)
    if (track && sink) track->removeSink(sink.get());
}

void SinkReaper::drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void SinkReaper::run() {
  for (;;) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      // An empty queue at this point means stopping_ is set, so tasks still queued run before the
      // thread ends.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
    }
    for (const auto& track : task.tracks)
      if (track && task.sink) track->removeSink(task.sink.get());
    // Drops the references before busy_ clears, so when drain() returns the worker holds none.
    task = Task{};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      busy_ = false;
    }
    idle_.notify_all();
  }
}

}  // namespace corvane
