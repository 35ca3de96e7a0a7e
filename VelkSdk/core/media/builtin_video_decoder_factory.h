#pragma once

#include <string>

#include "core/media/video_decoder_factory.h"

namespace velksdk {

// The software decoders: H.264, VP8 and VP9 of the WebRTC layer, and H.265
// through H265DecoderImpl, listed only when libavcodec can decode HEVC.
class BuiltinVideoDecoderFactory : public VideoDecoderFactory {
 public:
  // threadTrial: "WebRTC-SoftDecodingThread" for the H.265 decoders.
  explicit BuiltinVideoDecoderFactory(std::string threadTrial = {});

  std::vector<SdpVideoFormat> GetSupportedFormats() const override;
  std::unique_ptr<rtc::VideoDecoder> CreateVideoDecoder(const SdpVideoFormat& format) override;

 private:
  const std::string thread_trial_;
};

}  // namespace velksdk
