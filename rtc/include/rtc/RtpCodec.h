#pragma once

#include <map>
#include <string>

#include "rtc/RtcTypes.h"

namespace rtc {

// One entry of a codec preference list. name is the RTP encoding name
// ("H264", "H265", "VP8", "VP9", "opus", "rtx"); parameters are its fmtp
// values (e.g. "profile-level-id", "packetization-mode"; "apt" for rtx).
struct RtpCodec {
  MediaKind kind = MediaKind::kVideo;
  std::string name;
  int clockRate = 90000;
  int payloadType = -1;  // -1: chosen by the layer
  int channels = 0;
  std::map<std::string, std::string> parameters;

  bool isRtx() const;
};

}  // namespace rtc
