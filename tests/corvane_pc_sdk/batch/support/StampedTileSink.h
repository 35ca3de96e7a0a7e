#pragma once

#include "CaptureStamp.h"
#include "corvane/VideoRenderSink.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::test {

// One preview tile that reads the phone identity the emulator stamps into
// every picture: how many pictures were its own phone's, another phone's, or
// unreadable. ARGB pictures are read through their luma.
class StampedTileSink : public VideoRenderSink {
 public:
  explicit StampedTileSink(const std::string& padCode) : identity_(CaptureStamp::identityOf(padCode)) {}

  void onFrame(std::shared_ptr<VideoFrame>& frame) override {
    if (!frame || !frame->data[0]) return;
    const uint8_t* luma = frame->data[0];
    int stride = frame->stride[0];
    if (frame->format == ARGB) {
      lumaOf(*frame);
      luma = luma_.data();
      stride = frame->width;
    }
    const auto mark = CaptureStamp::readFrame(luma, stride, frame->width, frame->height);
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.pictures;
    if (!mark) ++counts_.unreadable;
    else if (mark->identity == identity_) ++counts_.own;
    else ++counts_.otherPhone;
  }

  struct Counts {
    int pictures = 0, own = 0, otherPhone = 0, unreadable = 0;
  };
  Counts counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
  }

 private:
  // BT.601 studio-range luma of bytes B, G, R, A; only the sink's own thread writes it.
  void lumaOf(const VideoFrame& frame) {
    luma_.resize(static_cast<size_t>(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y) {
      const uint8_t* row = frame.data[0] + static_cast<size_t>(y) * frame.stride[0];
      uint8_t* out = luma_.data() + static_cast<size_t>(y) * frame.width;
      for (int x = 0; x < frame.width; ++x) {
        const uint8_t* p = row + 4 * x;
        out[x] = static_cast<uint8_t>(((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16);
      }
    }
  }

  const uint16_t identity_;
  std::vector<uint8_t> luma_;
  std::mutex mutex_;
  Counts counts_;
};

}  // namespace corvane::test
