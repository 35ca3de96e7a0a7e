#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace rtc {

// A decoded picture in I420: three planes with their strides.
class I420Buffer {
 public:
  I420Buffer(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  int strideY() const { return width_; }
  int strideU() const { return (width_ + 1) / 2; }
  int strideV() const { return (width_ + 1) / 2; }
  uint8_t* dataY() { return data_.data(); }
  uint8_t* dataU() { return dataY() + strideY() * height_; }
  uint8_t* dataV() { return dataU() + strideU() * ((height_ + 1) / 2); }
  const uint8_t* dataY() const { return data_.data(); }
  const uint8_t* dataU() const { return dataY() + strideY() * height_; }
  const uint8_t* dataV() const { return dataU() + strideU() * ((height_ + 1) / 2); }
  // A copy of three planes (Y, U, V) with their own strides.
  static std::shared_ptr<I420Buffer> copyOf(const uint8_t* const planes[3], const int strides[3],
                                            int width, int height);

 private:
  int width_;
  int height_;
  std::vector<uint8_t> data_;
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
