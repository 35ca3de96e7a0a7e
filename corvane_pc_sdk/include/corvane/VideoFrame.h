#pragma once

#include "corvane/Export.h"
#include "corvane/FirstVideoPaint.h"

#include <cstdint>
#include <memory>

namespace corvane {

enum PixelFormat : int32_t {
  // One plane of native 32-bit 0xAARRGGBB words (bytes B, G, R, A).
  ARGB = 1,
  // Planar YUV 4:2:0: Y, then U and V of the rounded-up half width and height.
  I420 = 2,
};

// One decoded picture that owns its plane buffers. Defined inline so the
// library and the program build and free frames with one layout. A producer
// refills the same frame for the next picture of the same shape: a sink copies
// what it needs during the call.
class CORVANE_API VideoFrame {
 public:
  VideoFrame(int width, int height, PixelFormat format) : width(width), height(height), format(format) {
    if (format == ARGB) {
      stride[0] = width * 4;
      size[0] = width * 4 * height;
      allocatePlanes(1);
    } else if (format == I420) {
      // Odd sizes keep their last chroma column and row, as every I420
      // converter writes them.
      const int chromaWidth = (width + 1) / 2;
      const int chromaHeight = (height + 1) / 2;
      stride[0] = width;
      stride[1] = chromaWidth;
      stride[2] = chromaWidth;
      size[0] = width * height;
      size[1] = chromaWidth * chromaHeight;
      size[2] = chromaWidth * chromaHeight;
      allocatePlanes(3);
    }
  }

  virtual ~VideoFrame() { freePlanes(); }

  VideoFrame(const VideoFrame&) = delete;
  VideoFrame& operator=(const VideoFrame&) = delete;

  // Allocates planes 0 .. count-1 with the stored sizes (contents undefined),
  // freeing buffers allocated before.
  void allocatePlanes(int count) {
    for (int i = 0; i < count && i < 3; ++i) {
      delete[] data[i];
      data[i] = new uint8_t[size[i] > 0 ? size[i] : 0];
    }
  }

  int width = 0;
  int height = 0;
  uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
  int stride[4] = {0, 0, 0, 0};
  int size[4] = {0, 0, 0, 0};
  PixelFormat format;
  std::shared_ptr<FirstVideoPaint> firstPaint;

 private:
  void freePlanes() {
    for (auto*& plane : data) {
      delete[] plane;
      plane = nullptr;
    }
  }
};

}  // namespace corvane
