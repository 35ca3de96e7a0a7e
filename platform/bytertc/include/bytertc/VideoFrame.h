#pragma once

#include <cstdint>

#include "bytertc/Export.h"

namespace bytertc {

// Four-character codes of the pixel layouts a decoded frame may carry.
constexpr uint32_t fourCharCode(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}
// Bi-planar 4:2:0: luma, then interleaved U/V.
constexpr uint32_t kPixelFormatNv12 = fourCharCode('4', '2', '0', 'v');
// Three-plane 4:2:0: Y, U, V.
constexpr uint32_t kPixelFormatI420 = fourCharCode('y', '4', '2', '0');

// The picture behind a decoded frame. Its planes are valid while the buffer
// is locked; a frame may report a size other than the buffer's own.
class BYTERTC_API PixelBuffer {
 public:
  virtual ~PixelBuffer() = default;
  virtual void lockReadOnly() const {}
  virtual void unlock() const {}
  virtual uint32_t pixelFormat() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual int planeCount() const = 0;
  virtual const uint8_t* planeData(int plane) const = 0;
  virtual int bytesPerRow(int plane) const = 0;
};

// One decoded frame handed to a video sink during the sink call.
class BYTERTC_API IVideoFrame {
 public:
  virtual ~IVideoFrame() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Null when the frame carries no picture.
  virtual const PixelBuffer* pixelBuffer() const = 0;
};

// Receives the decoded frames of one stream on a delivery thread of the
// framework.
class BYTERTC_API IVideoSink {
 public:
  virtual bool onFrame(IVideoFrame* frame) = 0;
  virtual int getRenderElapse() = 0;
  // The framework lets go of the sink; no frame follows.
  virtual void release() = 0;
  virtual ~IVideoSink() = default;
};

// The pixel formats a sink may ask for.
enum class VideoSinkPixelFormat : int { Original = 0, I420 = 1 };

}  // namespace bytertc
