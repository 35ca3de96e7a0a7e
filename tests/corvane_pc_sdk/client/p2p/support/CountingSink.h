#pragma once

#include "corvane/VideoRenderSink.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace corvane::test {

// The program's side of the frames: counts them and keeps the shape of the last.
class CountingSink : public VideoRenderSink {
 public:
  void onFrame(std::shared_ptr<VideoFrame>& frame) override {
    width = frame->width;
    height = frame->height;
    ++frames;
  }
  bool waitFrames(int count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (frames < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  std::atomic<int> frames{0};
  std::atomic<int> width{0};
  std::atomic<int> height{0};
};

}  // namespace corvane::test
