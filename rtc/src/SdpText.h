#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rtc/RtcTypes.h"

namespace rtc {

// Small edits and look-ups on SDP text.
class SdpText {
 public:
  // Adds each candidate ("candidate:...") to the m-section of its index when
  // that section does not have it yet; with complete, ends every section
  // that got candidates with "a=end-of-candidates".
  static std::string spliceCandidates(const std::string& sdp,
                                      const std::vector<IceCandidate>& candidates, bool complete);
  // The first media SSRC of each mid ("a=ssrc:" lines; an "a=ssrc-group:FID"
  // names the media SSRC first, so RTX SSRCs are skipped).
  static std::map<std::string, uint32_t> ssrcByMid(const std::string& sdp);
  // The payload type the m-section of mid gives the codec (rtpmap name,
  // case-insensitive); -1 when it has none.
  static int payloadTypeFor(const std::string& sdp, const std::string& mid, const std::string& codec);
  // Adds "a=max-message-size:<size>" to each data m-section that says nothing
  // of it (a peer then assumes 65,536 bytes).
  static std::string withMaxMessageSize(const std::string& sdp, uint64_t size);
  // The mid of each m-section in order.
  static std::vector<std::string> mids(const std::string& sdp);
};

}  // namespace rtc
