#pragma once

#include <map>
#include <string>
#include <vector>

#include "rtc/RtpCodec.h"

namespace velksdk {

// A video codec as the SDP names it: encoding name and fmtp parameters.
struct SdpVideoFormat {
  SdpVideoFormat() = default;
  explicit SdpVideoFormat(std::string formatName, std::map<std::string, std::string> params = {})
      : name(std::move(formatName)), parameters(std::move(params)) {}

  std::string name;
  std::map<std::string, std::string> parameters;

  // "Codec name: H264, parameters: { packetization-mode=1, profile-level-id=42001f }"
  std::string ToString() const;
  bool operator==(const SdpVideoFormat& other) const {
    return name == other.name && parameters == other.parameters;
  }
  bool operator!=(const SdpVideoFormat& other) const { return !(*this == other); }

  // The receive codec list of a transceiver, payload types from 96 up in order.
  static std::vector<rtc::RtpCodec> ToRtpCodecs(const std::vector<SdpVideoFormat>& formats);
  // The list with an RTX entry ("apt" = its payload type) after each codec.
  static std::vector<rtc::RtpCodec> WithRetransmission(const std::vector<rtc::RtpCodec>& codecs);
};

}  // namespace velksdk
