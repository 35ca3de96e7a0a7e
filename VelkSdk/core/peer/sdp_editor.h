#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace velksdk {

// Line-by-line SDP edits of lite-streams sessions. Every result uses "\r\n"
// line ends. Pure functions; they log under "PeerConnectionClient".
class SdpEditor {
 public:
  using SsrcMap = std::unordered_map<uint32_t, std::string>;

  // The offer without the payload types, feedback, header extensions and
  // lines that many small receive-only streams do not use.
  static std::string StripOfferSdp(const std::string& sdp);
  // All six answer stages in their order.
  static std::string RewriteAnswer(const std::string& sdp);

  static std::string StripNackFromSdp(const std::string& sdp);
  static std::string StripRtxRedFecFromSdp(const std::string& sdp);
  static std::string UniqueifyVideoSsrcStreamIds(const std::string& sdp);
  static std::string StripNonBundleCandidatesFromSdp(const std::string& sdp);
  static std::string StripNonBundleTransportLinesFromSdp(const std::string& sdp);
  static std::string StripRedundantRtcpLineFromSdp(const std::string& sdp);

  // SSRC -> instance id of the answer's "a=ssrc:<ssrc> label:<id>" lines.
  static SsrcMap BuildSsrcMap(const std::string& sdp, const std::string& logTag);
  // Two debug lines summarising a rewritten description; ICE passwords masked.
  static void DumpStrippedSdp(const std::string& label, const std::string& sdp);

  static std::vector<std::string> SplitLines(const std::string& sdp);
};

}  // namespace velksdk
