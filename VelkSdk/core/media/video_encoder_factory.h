#pragma once

#include <string>
#include <vector>

#include "core/media/sdp_video_format.h"

namespace velksdk {

// What the local camera can be encoded with. An encoder here is the
// GStreamer element the WebRTC layer's sender runs.
class VideoEncoderFactory {
 public:
  virtual ~VideoEncoderFactory() = default;
  virtual std::vector<SdpVideoFormat> GetSupportedFormats() const = 0;
  // The encoder element for the format; empty when there is none.
  virtual std::string CreateVideoEncoder(const SdpVideoFormat& format) const = 0;
};

// The encoders this machine's GStreamer has: H.264 (x264enc, else
// openh264enc), VP8, VP9 and H.265 (x265enc), each only when present, so no
// format is offered that would send nothing.
class BuiltinVideoEncoderFactory : public VideoEncoderFactory {
 public:
  // elementExists: whether a GStreamer element can be made; the real registry when empty.
  using ElementCheck = bool (*)(const char* element);
  explicit BuiltinVideoEncoderFactory(ElementCheck elementExists = nullptr);

  std::vector<SdpVideoFormat> GetSupportedFormats() const override;
  std::string CreateVideoEncoder(const SdpVideoFormat& format) const override;

  static bool GstElementExists(const char* element);

 private:
  std::string H264Encoder() const;

  const ElementCheck exists_;
};

}  // namespace velksdk
