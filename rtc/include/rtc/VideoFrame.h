#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace rtc {

// A decoded picture in I420: three planes with their strides. Either its own
// planes (rows of exactly the width) or a decoder's, held for as long as the
// buffer lives and never written (such a buffer is only handed on as const).
class I420Buffer {
 public:
  I420Buffer(int width, int height);
  I420Buffer(const I420Buffer&) = delete;
  I420Buffer& operator=(const I420Buffer&) = delete;
  int width() const { return width_; }
  int height() const { return height_; }
  int strideY() const { return strides_[0]; }
  int strideU() const { return strides_[1]; }
  int strideV() const { return strides_[2]; }
  uint8_t* dataY() { return planes_[0]; }
  uint8_t* dataU() { return planes_[1]; }
  uint8_t* dataV() { return planes_[2]; }
  const uint8_t* dataY() const { return planes_[0]; }
  const uint8_t* dataU() const { return planes_[1]; }
  const uint8_t* dataV() const { return planes_[2]; }
  // A copy of three planes (Y, U, V) with their own strides.
  static std::shared_ptr<I420Buffer> copyOf(const uint8_t* const planes[3], const int strides[3],
                                            int width, int height);
  // Three planes someone else owns, without a copy: keep holds them.
  static std::shared_ptr<const I420Buffer> over(const uint8_t* const planes[3], const int strides[3], int width,
                                                int height, std::shared_ptr<const void> keep);

 private:
  I420Buffer(const uint8_t* const planes[3], const int strides[3], int width, int height,
             std::shared_ptr<const void> keep);
  int width_;
  int height_;
  std::vector<uint8_t> data_;
  std::shared_ptr<const void> keep_;
  uint8_t* planes_[3];
  int strides_[3];
};

enum class VideoRotation { k0 = 0, k90 = 90, k180 = 180, k270 = 270 };

struct VideoFrame {
  std::shared_ptr<const I420Buffer> buffer;
  VideoRotation rotation = VideoRotation::k0;
  int64_t timestampUs = 0;    // receive time of the access unit, steady clock
  uint32_t rtpTimestamp = 0;
  int width() const { return buffer ? buffer->width() : 0; }
  int height() const { return buffer ? buffer->height() : 0; }
};

// Receives decoded frames on a decode thread; must not block.
class VideoSink {
 public:
  virtual ~VideoSink() = default;
  virtual void onFrame(const VideoFrame& frame) = 0;
};

}  // namespace rtc
