#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "corvane/VideoFrame.h"
#include "corvane/VideoRenderSink.h"

namespace corvane {

// I420 pictures into ARGB frames at the size their sinks draw them: scaled in
// I420 first when smaller, so the conversion and every copy after it handle
// only the pixels drawn. Keeps the scaled planes from one picture to the next.
class ScaledArgb {
 public:
  struct Planes {
    const uint8_t* data[3];
    int stride[3];
    int width;
    int height;
  };

  // The size a width x height picture is converted at for the sinks that draw
  // it (either may be null): the larger of their draw sizes, up to even sides,
  // when that is smaller than the picture; else the picture's own.
  static std::pair<int, int> outputSize(int width, int height, const VideoRenderSink* main,
                                        const VideoRenderSink* overlay);
  // Writes picture into frame, an ARGB frame of the size to convert at. False
  // when libyuv refuses the planes or memory runs out.
  bool convert(const Planes& picture, VideoFrame& frame);

 private:
  std::vector<uint8_t> scaled_;
};

}  // namespace corvane
