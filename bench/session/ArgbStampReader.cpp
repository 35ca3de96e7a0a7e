#include "ArgbStampReader.h"

#include <algorithm>

#include "CaptureStamp.h"

namespace {

// The stamp sits within the picture's last three 16-row block rows; only
// those are converted, so that reading costs little on a delivery thread.
constexpr int kStampRows = 48;

}  // namespace

std::optional<uint32_t> ArgbStampReader::read(const uint8_t* argb, int stride, int width, int height) {
  if (!argb || width < 1 || height < 1 || stride < 4 * width) return std::nullopt;
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (luma_.size() != size) luma_.assign(size, 0);
  for (int y = std::max(0, height - kStampRows); y < height; ++y) {
    const uint8_t* in = argb + static_cast<ptrdiff_t>(y) * stride;
    uint8_t* out = luma_.data() + static_cast<ptrdiff_t>(y) * width;
    for (int x = 0; x < width; ++x) out[x] = in[4 * x + 1];
  }
  return CaptureStamp::read(luma_.data(), width, width, height);
}
