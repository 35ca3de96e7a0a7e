/*
 * Declares a decoder that owns one libvpx context and is made through open, which returns null
 * when libvpx cannot be initialised.
 */
#pragma once

#include <vpx/vpx_decoder.h>

#include "rtc/VideoDecoder.h"

namespace rtc {

// VP8 / VP9 through libvpx.
class VpxDecoder : public VideoDecoder {
 public:
  static std::unique_ptr<VpxDecoder> open(bool vp9);
  ~VpxDecoder() override;
  std::optional<VideoFrame> decode(const EncodedFrame& frame) override;
  const char* implementation() const override { return "libvpx"; }

 private:
  VpxDecoder() = default;
  vpx_codec_ctx_t context_{};
  bool opened_ = false;
  bool vp9_ = false;
};

}  // namespace rtc
