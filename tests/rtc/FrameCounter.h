/*
 * Records what a video sink receives, so that a test can wait for frames and then ask about them.
 * onFrame() changes the fields through waiter_, and the getters lock the same waiter's mutex, so
 * they can be called while frames still arrive.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

#include "TestPeer.h"
#include "rtc/TaskThread.h"
#include "rtc/VideoFrame.h"

namespace rtc::test {

// Counts frames and remembers the first one's arrival and the last size.
class FrameCounter : public VideoSink {
 public:
  void onFrame(const VideoFrame& frame) override {
    // A thread that is no TaskThread gives null here and counts as off the decode thread.
    bool onDecodeThread = TaskThread::current() != nullptr &&
                          TaskThread::current()->name().find("-dec") != std::string::npos;
    waiter_.update([&] {
      offDecodeThread_ = offDecodeThread_ || !onDecodeThread;
      if (count_ == 0) first_ = std::chrono::steady_clock::now();
      ++count_;
      width_ = frame.width();
      height_ = frame.height();
      // Overwritten by each frame, so it speaks for the last one only.
      planesValid_ = frame.buffer && frame.buffer->strideY() >= frame.width() && frame.buffer->dataV();
    });
  }
  bool waitFrames(int count, int ms = 10000) {
    // The count is a total: for ten more frames, pass count() + 10.
    return waiter_.waitFor([&] { return count_ >= count; }, ms);
  }
  int count() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return count_;
  }
  std::chrono::steady_clock::time_point first() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return first_;
  }
  std::pair<int, int> size() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return {width_, height_};
  }
  // Frames only ever came on a decode thread.
  bool onDecodeThreads() {
    // Also true before the first frame.
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return !offDecodeThread_;
  }
  bool planesValid() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return planesValid_;
  }

 private:
  Waiter waiter_;
  int count_ = 0;
  int width_ = 0, height_ = 0;
  bool planesValid_ = false;
  bool offDecodeThread_ = false;
  std::chrono::steady_clock::time_point first_;
};

}  // namespace rtc::test
