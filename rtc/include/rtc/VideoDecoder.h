#pragma once

#include <memory>
#include <optional>
#include <string>

#include "rtc/EncodedFrame.h"
#include "rtc/VideoFrame.h"

namespace rtc {

// A software decoder of one stream; used on one decode thread at a time.
class VideoDecoder {
 public:
  virtual ~VideoDecoder() = default;
  // A picture when the access unit completed one; nothing on error or when
  // the decoder needs more input.
  virtual std::optional<VideoFrame> decode(const EncodedFrame& frame) = 0;
  virtual const char* implementation() const = 0;
};

// libavcodec for H.264 and H.265, libvpx for VP8 and VP9.
class VideoDecoderFactory {
 public:
  static bool supports(const std::string& codec);
  // Null for an unsupported codec or a decoder that does not open.
  static std::unique_ptr<VideoDecoder> create(const std::string& codec);
};

}  // namespace rtc
