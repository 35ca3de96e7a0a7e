/*
 * Stands in for H.264 decoding in the probe: it advertises formats built from the two lookup
 * tables, then hands out decoders that return no picture. H264ProfileLevelId joins a profile's
 * four hex digits with a level number, and GetSupportedFormats wraps each result in SDP
 * parameters.
 */
#include "core/probe/null_video_decoder.h"

#include <cstdio>
#include <map>

namespace velksdk::probe {
namespace {

// profile_idc and constraint-flag byte of each profile (RFC 6184, 8.1).
const std::map<std::string, std::string> kProfiles = {
    {"Constrained Baseline", "42e0"}, {"Baseline", "4200"},         {"Main", "4d00"},
    {"Constrained High", "640c"},     {"High", "6400"},
};

// level_idc of each level.
const std::map<std::string, int> kLevels = {
    {"1", 10}, {"1.1", 11}, {"1.2", 12}, {"1.3", 13}, {"2", 20}, {"2.1", 21}, {"2.2", 22}, {"3", 30},
    {"3.1", 31}, {"3.2", 32}, {"4", 40}, {"4.1", 41}, {"4.2", 42}, {"5", 50}, {"5.1", 51}, {"5.2", 52},
};

}  // namespace

std::optional<rtc::VideoFrame> NullDecoder::decode(const rtc::EncodedFrame&) { return std::nullopt; }

std::string H264ProfileLevelId(const std::string& profile, const std::string& level) {
  const auto p = kProfiles.find(profile);
  const auto l = kLevels.find(level);
  if (p == kProfiles.end() || l == kLevels.end()) return {};
  char text[8];
  // Level 3.1 is stored as 31, hex 1f, so Constrained High gives "640c1f"; level 1 is stored as 10
  // and needs the zero padding to give "0a". Four digits, two digits and the terminator take 7 of
  // the 8 bytes.
  std::snprintf(text, sizeof text, "%s%02x", p->second.c_str(), l->second);
  return text;
}

std::vector<SdpVideoFormat> NullVideoDecoderFactory::GetSupportedFormats() const {
  std::vector<SdpVideoFormat> formats;
  for (const char* profile : {"Constrained Baseline", "Constrained High"}) {
    const std::string id = H264ProfileLevelId(profile, "3.1");
    if (id.empty()) continue;
    formats.emplace_back("H264", std::map<std::string, std::string>{{"profile-level-id", id},
                                                                     {"level-asymmetry-allowed", "1"},
                                                                     {"packetization-mode", "1"}});
  }
  return formats;
}

std::unique_ptr<rtc::VideoDecoder> NullVideoDecoderFactory::CreateVideoDecoder(const SdpVideoFormat&) {
  return std::make_unique<NullDecoder>();
}

// The match is exact and case-sensitive; any other key gets an empty string.
std::string ProbeTrials::Lookup(const std::string& key) const {
  return key == "WebRTC-DisableKeyframeRequest" ? "Enabled" : "";
}

}  // namespace velksdk::probe
