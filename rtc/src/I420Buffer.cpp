#include <cstring>

#include "rtc/VideoFrame.h"

namespace rtc {

I420Buffer::I420Buffer(int width, int height)
    : width_(width), height_(height),
      data_(static_cast<size_t>(width) * height + 2 * static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2)) {}

namespace {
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
