#pragma once

#include <functional>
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
  // threads: libavcodec's slice threads (H.264, H.265). One by default:
  // with slice threads libavcodec turns its error concealment off, and with
  // it the only sign that a picture lost a slice; such a picture then comes
  // out with that part left as it was.
  static std::unique_ptr<VideoDecoder> create(const std::string& codec, int threads = 1);
};

// Makes the decoder of a receive stream for its codec name, on the stream's
// decode thread; null leaves the stream without pictures.
using VideoDecoderMaker = std::function<std::unique_ptr<VideoDecoder>(const std::string& codec)>;

}  // namespace rtc
