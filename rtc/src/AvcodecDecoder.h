#pragma once

#include "rtc/VideoDecoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace rtc {

// H.264 / H.265 through libavcodec, with slice threads only: frame threads
// would hold back one frame per extra thread.
class AvcodecDecoder : public VideoDecoder {
 public:
  static std::unique_ptr<AvcodecDecoder> open(bool hevc, int threads = 2);
  ~AvcodecDecoder() override;
  std::optional<VideoFrame> decode(const EncodedFrame& frame) override;
  const char* implementation() const override { return "libavcodec"; }

 private:
  AvcodecDecoder() = default;
  AVCodecContext* context_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
};

}  // namespace rtc
