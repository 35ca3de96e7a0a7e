/*
 * Holds a picture as three I420 planes, in memory of its own or over planes owned by someone else.
 * Both kinds are read through the same plane pointers and strides, so users need not tell them
 * apart; copyOf() turns foreign planes into an owned, tightly packed buffer.
 */
#include <cstring>

#include "rtc/VideoFrame.h"

namespace rtc {

// Chroma sides are rounded up so that odd sizes keep their last column and row: 5x3 needs 15 + 2 *
// (3 * 2) = 27 bytes.
I420Buffer::I420Buffer(int width, int height)
    : width_(width), height_(height),
      data_(static_cast<size_t>(width) * height + 2 * static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2)) {
  const int chromaWidth = (width + 1) / 2;
  planes_[0] = data_.data();
  planes_[1] = planes_[0] + static_cast<size_t>(width) * height;
  planes_[2] = planes_[1] + static_cast<size_t>(chromaWidth) * ((height + 1) / 2);
  strides_[0] = width;
  strides_[1] = strides_[2] = chromaWidth;
}

// Copies no pixels; keep holds the planes' owner alive as long as the buffer.
I420Buffer::I420Buffer(const uint8_t* const planes[3], const int strides[3], int width, int height,
                       std::shared_ptr<const void> keep)
    : width_(width), height_(height), keep_(std::move(keep)) {
  for (int i = 0; i < 3; ++i) {
    // The cast drops const only for storage; over() hands the buffer out as const.
    planes_[i] = const_cast<uint8_t*>(planes[i]);
    strides_[i] = strides[i];
  }
}

std::shared_ptr<const I420Buffer> I420Buffer::over(const uint8_t* const planes[3], const int strides[3], int width,
                                                   int height, std::shared_ptr<const void> keep) {
  return std::shared_ptr<const I420Buffer>(new I420Buffer(planes, strides, width, height, std::move(keep)));
}

namespace {
// Goes row by row because the strides may differ, and copies width bytes so that row padding is
// left out.
void copyPlane(const uint8_t* from, int fromStride, uint8_t* to, int toStride, int width, int rows) {
  for (int row = 0; row < rows; ++row)
    std::memcpy(to + static_cast<size_t>(row) * toStride, from + static_cast<size_t>(row) * fromStride, width);
}
}  // namespace

std::shared_ptr<I420Buffer> I420Buffer::copyOf(const uint8_t* const planes[3], const int strides[3],
                                               int width, int height) {
  auto buffer = std::make_shared<I420Buffer>(width, height);
  int cw = (width + 1) / 2, ch = (height + 1) / 2;
  copyPlane(planes[0], strides[0], buffer->dataY(), buffer->strideY(), width, height);
  copyPlane(planes[1], strides[1], buffer->dataU(), buffer->strideU(), cw, ch);
  copyPlane(planes[2], strides[2], buffer->dataV(), buffer->strideV(), cw, ch);
  return buffer;
}

}  // namespace rtc
