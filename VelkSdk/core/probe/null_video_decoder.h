#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/media/video_decoder_factory.h"
#include "rtc/VideoDecoder.h"

namespace velksdk::probe {

// Takes every frame and decodes none: the probe measures the network only.
class NullDecoder : public rtc::VideoDecoder {
 public:
  std::optional<rtc::VideoFrame> decode(const rtc::EncodedFrame& frame) override;
  const char* implementation() const override { return "NullDecoder"; }
};

// Offers H.264 Constrained Baseline and Constrained High (level 3.1) and makes
// a NullDecoder for whatever is asked.
class NullVideoDecoderFactory : public VideoDecoderFactory {
 public:
  std::vector<SdpVideoFormat> GetSupportedFormats() const override;
  std::unique_ptr<rtc::VideoDecoder> CreateVideoDecoder(const SdpVideoFormat& format) override;
};

// The RFC 6184 profile-level-id text ("42e01f"); empty when profile or level is unknown.
std::string H264ProfileLevelId(const std::string& profile, const std::string& level);

// The probe factory's field trials: key-frame requests off, nothing else.
class ProbeTrials {
 public:
  std::string Lookup(const std::string& key) const;
};

}  // namespace velksdk::probe
