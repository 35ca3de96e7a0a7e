#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "rtc/VideoFrame.h"
#include "rtc/VideoReceiveStream.h"

namespace corvane {

// Takes retired video sinks off their streams and releases them on a thread of
// its own, so no leg's task thread waits for a decode thread. One per process,
// made on first use, never stopped.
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

 private:
  SinkReaper();
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Task> queue_;
  bool busy_ = false;
};

}  // namespace corvane
