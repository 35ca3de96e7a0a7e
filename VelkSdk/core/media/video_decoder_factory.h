#pragma once

#include <memory>
#include <vector>

#include "core/media/sdp_video_format.h"
#include "rtc/VideoDecoder.h"

namespace velksdk {

// What a session's receive streams get their decoders from.
class VideoDecoderFactory {
 public:
  virtual ~VideoDecoderFactory() = default;
  virtual std::vector<SdpVideoFormat> GetSupportedFormats() const = 0;
  // Supported when the format is listed (no reference scaling here).
  virtual bool QueryCodecSupport(const SdpVideoFormat& format) const;
  // Null when none can be made.
  virtual std::unique_ptr<rtc::VideoDecoder> CreateVideoDecoder(const SdpVideoFormat& format) = 0;
};

}  // namespace velksdk
