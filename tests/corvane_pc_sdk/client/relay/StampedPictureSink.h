#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CaptureStamp.h"
#include "corvane/VideoRenderSink.h"

namespace corvane::test {

// The program's side of a stamped phone's pictures: every shown picture's
// marks read back, and the gaps between shown pictures timed.
class StampedPictureSink : public VideoRenderSink {
 public:
  using Clock = std::chrono::steady_clock;
  // A gap this long is a freeze by any counting of the receiver's statistics.
  static constexpr std::chrono::milliseconds kFreeze{700};

  explicit StampedPictureSink(const std::string& padCode) : identity_(CaptureStamp::identityOf(padCode)) {}

  void onFrame(std::shared_ptr<VideoFrame>& frame) override {
    const auto now = Clock::now();
    const uint8_t* luma = lumaOf(*frame);
    const int stride = frame->format == I420 ? frame->stride[0] : frame->width;
    const bool stamped = luma && CaptureStamp::read(luma, stride, frame->width, frame->height).has_value();
    const bool intact = luma && CaptureStamp::referenceIntact(luma, stride, frame->width, frame->height);
    const auto mark = luma ? CaptureStamp::readFrame(luma, stride, frame->width, frame->height) : std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.pictures;
    counts_.width = frame->width;
    counts_.height = frame->height;
    if (!stamped || !mark) ++counts_.badStamps;
    if ((!stamped || !mark || !intact) && std::getenv("RELAY_DUMP_DIR")) dump(luma, stride, frame->width, frame->height);
    if (!intact) ++counts_.badReferences;
    if (mark && mark->identity != identity_) ++counts_.otherPhones;
    if (stamped && intact) {
      const uint32_t micros = *CaptureStamp::read(luma, stride, frame->width, frame->height);
      if (!firstCapture_) firstCapture_ = micros;
      // Modulo 2^32 microseconds: a span under an hour reads right across the wrap.
      counts_.capturedSpan = std::chrono::microseconds(uint32_t(micros - *firstCapture_));
    }
    if (last_) {
      const auto gap = now - *last_;
      counts_.longestGap = std::max(counts_.longestGap, std::chrono::duration_cast<std::chrono::milliseconds>(gap));
      if (gap >= kFreeze) {
        ++counts_.freezes;
        counts_.freezeTime += std::chrono::duration_cast<std::chrono::milliseconds>(gap);
      }
    }
    last_ = now;
    changed_.notify_all();
  }

  struct Counts {
    int pictures = 0, badStamps = 0, badReferences = 0, otherPhones = 0, freezes = 0;
    int width = 0, height = 0;
    std::chrono::milliseconds longestGap{0}, freezeTime{0};
    // Between the capture of the first and of the latest whole picture shown.
    std::chrono::microseconds capturedSpan{0};
  };
  Counts counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
  }
  // The gaps so far no longer count (the pictures before a shaping settled).
  void restartGaps() {
    std::lock_guard<std::mutex> lock(mutex_);
    counts_ = Counts();
    firstCapture_.reset();
  }
  bool waitPictures(int count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return counts_.pictures >= count; });
  }
  // Until the pictures shown span that much of the phone's capture time.
  bool waitCapturedSpan(std::chrono::seconds span, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return counts_.capturedSpan >= span; });
  }

 private:
  // The luma plane as it is, or made from ARGB words.
  const uint8_t* lumaOf(const VideoFrame& frame) {
    if (frame.format == I420) return frame.data[0];
    if (frame.format != ARGB || !frame.data[0]) return nullptr;
    converted_.resize(size_t(frame.width) * size_t(frame.height));
    for (int y = 0; y < frame.height; ++y) {
      const uint8_t* row = frame.data[0] + size_t(y) * size_t(frame.stride[0]);
      for (int x = 0; x < frame.width; ++x) {
        const uint8_t b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
        converted_[size_t(y) * size_t(frame.width) + size_t(x)] = uint8_t((66 * r + 129 * g + 25 * b + 128) / 256 + 16);
      }
    }
    return converted_.data();
  }

  // The luma of a damaged picture as a PGM file, to look at.
  void dump(const uint8_t* luma, int stride, int width, int height) {
    if (!luma) return;
    const std::string path = std::string(std::getenv("RELAY_DUMP_DIR")) + "/picture-" + std::to_string(counts_.pictures) + ".pgm";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
      std::fprintf(out, "P5 %d %d 255\n", width, height);
      for (int y = 0; y < height; ++y) std::fwrite(luma + size_t(y) * size_t(stride), 1, size_t(width), out);
      std::fclose(out);
    }
  }

  const uint16_t identity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Counts counts_;
  std::optional<Clock::time_point> last_;
  std::optional<uint32_t> firstCapture_;
  std::vector<uint8_t> converted_;  // on the delivery thread only
};

}  // namespace corvane::test
