/*
 * Supplies hand-made pictures for feeding a video sink without the framework. The buffer owns its
 * planes, while the frame only points to a buffer and reports a size of its own, so a test can
 * make the two disagree or leave the picture out.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "bytertc/VideoFrame.h"

namespace bytertc_test {

// A 4:2:0 picture of one colour, NV12 or I420, optionally with a buffer size
// other than the size its frame reports.
class SolidBuffer : public bytertc::PixelBuffer {
 public:
  // Chroma sides round up: 5x3 gives 3x2 chroma samples, so an NV12 chroma row is 6 bytes and the
  // plane 12. A format other than NV12 gets three planes, whatever its code.
  SolidBuffer(uint32_t format, int width, int height, uint8_t y = 128, uint8_t u = 128, uint8_t v = 128)
      : format_(format), width_(width), height_(height) {
    // Negative sides allocate nothing, yet width() and height() still report them as given.
    const int w = width > 0 ? width : 0, h = height > 0 ? height : 0;
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    rows_[0] = w;
    planes_[0].assign(size_t(w) * h, y);
    if (format == bytertc::kPixelFormatNv12) {
      count_ = 2;
      rows_[1] = 2 * cw;
      planes_[1].resize(size_t(2 * cw) * ch);
      for (size_t i = 0; i + 1 < planes_[1].size(); i += 2) {
        planes_[1][i] = u;
        planes_[1][i + 1] = v;
      }
    } else {
      count_ = 3;
      rows_[1] = rows_[2] = cw;
      planes_[1].assign(size_t(cw) * ch, u);
      planes_[2].assign(size_t(cw) * ch, v);
    }
  }
  uint32_t pixelFormat() const override { return format_; }
  int width() const override { return width_; }
  int height() const override { return height_; }
  int planeCount() const override { return count_; }
  const uint8_t* planeData(int plane) const override { return plane < count_ ? planes_[plane].data() : nullptr; }
  int bytesPerRow(int plane) const override { return plane < count_ ? rows_[plane] : 0; }

 private:
  uint32_t format_;
  int width_, height_, count_ = 0;
  std::vector<uint8_t> planes_[3];
  int rows_[3] = {0, 0, 0};
};

class TestFrame : public bytertc::IVideoFrame {
 public:
  // The buffer is not owned and must outlive the frame; null stands for a frame without a picture.
  TestFrame(int width, int height, const bytertc::PixelBuffer* buffer) : width_(width), height_(height), buffer_(buffer) {}
  int width() const override { return width_; }
  int height() const override { return height_; }
  const bytertc::PixelBuffer* pixelBuffer() const override { return buffer_; }

 private:
  int width_, height_;
  const bytertc::PixelBuffer* buffer_;
};

}  // namespace bytertc_test
