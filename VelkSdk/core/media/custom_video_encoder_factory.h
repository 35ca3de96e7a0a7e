#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/media/video_encoder_factory.h"

namespace velksdk {

// The camera's encoder factory: the built-in one, narrowed in H.264-only mode
// (lite streams) to H.264 Baseline and Constrained Baseline.
class CustomVideoEncoderFactory : public VideoEncoderFactory {
 public:
  static constexpr const char* kEncoderFactoryTag = "CustomVideoEncoderFactory";

  explicit CustomVideoEncoderFactory(bool h264Only,
                                     std::unique_ptr<VideoEncoderFactory> wrapped = nullptr);

  std::vector<SdpVideoFormat> GetSupportedFormats() const override;
  std::string CreateVideoEncoder(const SdpVideoFormat& format) const override;
  void PrintSupportedEncoders() const;

 private:
  const std::unique_ptr<VideoEncoderFactory> wrapped_;
  const bool h264_only_;
};

}  // namespace velksdk
