#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "rtc/VideoFrame.h"
#include "rtc/VideoReceiveStream.h"

namespace corvane {

// Takes retired video sinks off their streams and releases them on a thread of
// its own, so no leg's task thread waits for a decode thread. One per process,
// made on first use; the engine's teardown drains and stops it before the
// WebRTC engine goes, after which a posted task runs on the caller's thread.
class SinkReaper {
 public:
  struct Task {
    std::vector<std::shared_ptr<rtc::VideoReceiveStream>> tracks;
    std::shared_ptr<rtc::VideoSink> sink;
  };

  static SinkReaper& instance();
  void post(std::vector<std::shared_ptr<rtc::VideoReceiveStream>> tracks, std::shared_ptr<rtc::VideoSink> sink);
  // Blocks until every task queued before the call has run (tests and shutdown checks).
  void drain();
  // Drains, then ends the thread and joins it. Not from a sink's own callback.
  void stop();

 private:
  SinkReaper();
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Task> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace corvane
