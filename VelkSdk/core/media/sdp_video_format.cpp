#include "core/media/sdp_video_format.h"

namespace velksdk {

std::string SdpVideoFormat::ToString() const {
  std::string text = "Codec name: " + name + ", parameters: {";
  bool first = true;
  for (const auto& [key, value] : parameters) {
    text += (first ? " " : ", ") + key + "=" + value;
    first = false;
  }
  return text + " }";
}

std::vector<rtc::RtpCodec> SdpVideoFormat::ToRtpCodecs(const std::vector<SdpVideoFormat>& formats) {
  std::vector<rtc::RtpCodec> codecs;
  int payloadType = 96;
  for (const auto& format : formats) {
    rtc::RtpCodec codec;
    codec.kind = rtc::MediaKind::kVideo;
    codec.name = format.name;
    codec.payloadType = payloadType++;
    codec.parameters = format.parameters;
    codecs.push_back(std::move(codec));
  }
  return codecs;
}

}  // namespace velksdk
