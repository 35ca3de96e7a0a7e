#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rtc {

// One whole access unit as received (H.264/H.265 in Annex B byte-stream).
struct EncodedFrame {
  std::vector<uint8_t> data;
  bool keyFrame = false;
  uint32_t rtpTimestamp = 0;
  int64_t receiveTimeUs = 0;  // steady clock
  std::string codec;          // "H264", "H265", "VP8", "VP9"
  bool complete = true;       // false when packets of it were lost for good
};

}  // namespace rtc
