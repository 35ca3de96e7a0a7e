/*
 * Converts SDP video formats to log text and to the codec lists of the WebRTC layer.
 */
#include "core/media/sdp_video_format.h"

namespace velksdk {

std::string SdpVideoFormat::ToString() const {
  std::string text = "Codec name: " + name + ", parameters: {";
  bool first = true;
  for (const auto& [key, value] : parameters) {
    // Without parameters the text ends in "{ }".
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
    // Numbers follow list order: three formats get 96, 97 and 98.
    codec.payloadType = payloadType++;
    codec.parameters = format.parameters;
    codecs.push_back(std::move(codec));
  }
  return codecs;
}

std::vector<rtc::RtpCodec> SdpVideoFormat::WithRetransmission(const std::vector<rtc::RtpCodec>& codecs) {
  std::vector<rtc::RtpCodec> out;
  for (const auto& codec : codecs) {
    out.push_back(codec);
    // Existing RTX entries and codecs without a payload type are copied alone, as "apt" needs a
    // number to point to. A codec at 96 is followed by an rtx entry with apt=96.
    if (codec.isRtx() || codec.payloadType < 0) continue;
    rtc::RtpCodec rtx;
    rtx.kind = rtc::MediaKind::kVideo;
    rtx.name = "rtx";
    rtx.parameters = {{"apt", std::to_string(codec.payloadType)}};
    out.push_back(std::move(rtx));
  }
  return out;
}

}  // namespace velksdk
