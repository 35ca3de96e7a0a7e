#pragma once

#include <memory>

#include "bytertc/VideoFrame.h"
#include "rtc/VideoFrame.h"

namespace bytertc {

// A decoded picture of the WebRTC layer as the framework hands it to sinks:
// a planar I420 pixel buffer of the picture's own size.
class I420PixelBuffer : public PixelBuffer {
 public:
  explicit I420PixelBuffer(std::shared_ptr<const rtc::I420Buffer> buffer) : buffer_(std::move(buffer)) {}
  uint32_t pixelFormat() const override { return kPixelFormatI420; }
  int width() const override { return buffer_->width(); }
  int height() const override { return buffer_->height(); }
  int planeCount() const override { return 3; }
  const uint8_t* planeData(int plane) const override;
  int bytesPerRow(int plane) const override;

 private:
  std::shared_ptr<const rtc::I420Buffer> buffer_;
};

class I420Frame : public IVideoFrame {
 public:
  explicit I420Frame(std::shared_ptr<const rtc::I420Buffer> buffer) : pixels_(std::move(buffer)) {}
  int width() const override { return pixels_.width(); }
  int height() const override { return pixels_.height(); }
  const PixelBuffer* pixelBuffer() const override { return &pixels_; }

 private:
  I420PixelBuffer pixels_;
};

}  // namespace bytertc
