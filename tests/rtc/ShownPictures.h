#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>

#include "rtc/VideoFrame.h"

namespace rtc::test {

// The pictures a sink is shown and the longest wait between two of them
// (from the first picture on): how smooth the video looked.
class ShownPictures : public VideoSink {
 public:
  using Clock = std::chrono::steady_clock;
  void onFrame(const VideoFrame&) override {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (pictures_ > 0) longestGap_ = std::max(longestGap_, now - last_);
    last_ = now;
    ++pictures_;
  }
  struct Counts {
    int pictures = 0;
    double longestGapMs = 0;
  };
  Counts counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {pictures_, std::chrono::duration<double, std::milli>(longestGap_).count()};
  }

 private:
  std::mutex mutex_;
  int pictures_ = 0;
  Clock::time_point last_;
  Clock::duration longestGap_{};
};

}  // namespace rtc::test
