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
  struct Codec {
    int payloadType = -1;
    std::string name;  // as the rtpmap spells it
    int clockRate = 0;
    int channels = 0;  // 0 when the rtpmap gives none
    std::string fmtp;  // the parameters of "a=fmtp:", empty without one
  };
  // The codecs of each m-section by mid, in the order the m-line lists them.
  static std::map<std::string, std::vector<Codec>> codecsByMid(const std::string& sdp);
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
  // webrtcbin answers an H.264 payload type without the profile-level-id the
  // offer gave it; this puts the offered one back (same mid, same payload type).
  static std::string withOfferedH264Profiles(const std::string& answer, const std::string& offer);
  // webrtcbin wants ICE credentials, fingerprint and setup in every
  // m-section, while a BUNDLE answer may carry them only in the tagged one;
  // a bundled section without them gets the tagged section's lines.
  static std::string withBundledTransport(const std::string& sdp);
  // The mid of each m-section in order.
  static std::vector<std::string> mids(const std::string& sdp);
};

}  // namespace rtc
