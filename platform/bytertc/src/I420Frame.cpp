/*
 * Maps plane numbers 0, 1 and 2 to the Y, U and V data and strides; another number gives null and
 * 0.
 */
#include "I420Frame.h"

namespace bytertc {

const uint8_t* I420PixelBuffer::planeData(int plane) const {
  switch (plane) {
    case 0: return buffer_->dataY();
    case 1: return buffer_->dataU();
    case 2: return buffer_->dataV();
    default: return nullptr;
  }
}

int I420PixelBuffer::bytesPerRow(int plane) const {
  switch (plane) {
    case 0: return buffer_->strideY();
    case 1: return buffer_->strideU();
    case 2: return buffer_->strideV();
    default: return 0;
  }
}

}  // namespace bytertc
