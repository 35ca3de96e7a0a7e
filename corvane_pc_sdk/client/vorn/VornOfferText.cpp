/*
 * Builds and edits the text a leg sends when it offers a connection: the track manifest, the codec
 * list, changes to the SDP, and small identifiers and envelopes. The functions keep no state and
 * work on their arguments, apart from viewingSessionId(), which draws random bytes. The two SDP
 * editors go line by line and write CRLF endings whatever the input used.
 */
#include "client/vorn/VornOfferText.h"

#include <json/json.h>

#include <cstdio>
#include <random>
#include <set>
#include <sstream>

namespace corvane {
namespace vornoffer {

std::string buildManifest(const ManifestInputs& in) {
  if (in.dataOnly) return "big:recv:off";
  const bool on = in.videoOn;
  std::string out = (on && in.tier == "big") ? "big:recv" : "big:recv:off";
  out += (on && in.tier == "small") ? ",small:recv" : ",small:recv:off";
  // Audio is off for the small tier even when video is off. With video on, tier small and nothing
  // published, the result is "big:recv:off,small:recv,audio:recv:off,weak:recv:off".
  out += in.tier == "small" ? ",audio:recv:off" : ",audio:recv";
  if (in.publishOffered) out += ",cam:send:off,mic:send:off";
  out += (on && in.tier == "weak") ? ",weak:recv" : ",weak:recv:off";
  return out;
}

std::vector<rtc::RtpCodec> h264Preferences(bool withRtx) {
  std::vector<rtc::RtpCodec> out;
  for (const auto& [pt, profile] : {std::pair<int, const char*>{98, "42e01f"}, {96, "640c1f"}}) {
    rtc::RtpCodec h264;
    h264.kind = rtc::MediaKind::kVideo;
    h264.name = "H264";
    h264.clockRate = 90000;
    h264.payloadType = pt;
    h264.parameters = {{"level-asymmetry-allowed", "1"}, {"packetization-mode", "1"}, {"profile-level-id", profile}};
    out.push_back(h264);
    if (!withRtx) continue;
    rtc::RtpCodec rtx;
    rtx.kind = rtc::MediaKind::kVideo;
    rtx.name = "rtx";
    rtx.clockRate = 90000;
    // apt ties this retransmission entry to the H264 payload type pushed just before it.
    rtx.parameters = {{"apt", std::to_string(pt)}};
    out.push_back(rtx);
  }
  return out;
}

// Removes a repeated rtpmap for a payload type within one media section, with the fmtp lines that
// follow it. A second "a=rtpmap:97" goes together with its "a=fmtp:97", while the first pair
// stays, since dropped is set only after the repeat.
std::string dedupeRtx(const std::string& offer) {
  std::string out;
  std::set<int> seen;
  int dropped = -1;
  std::istringstream in(offer);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    int pt = -1;
    if (line.rfind("m=", 0) == 0) {
      // Payload types are compared within a section only, so the same number under another m= line
      // is kept.
      seen.clear();
      dropped = -1;
    } else if (std::sscanf(line.c_str(), "a=rtpmap:%d", &pt) == 1) {
      if (seen.count(pt)) {
        dropped = pt;
        continue;
      }
      seen.insert(pt);
      dropped = -1;
    } else if (dropped >= 0 && std::sscanf(line.c_str(), "a=fmtp:%d", &pt) == 1 && pt == dropped) {
      continue;
    }
    out += line;
    out += "\r\n";
  }
  return out;
}

std::string announceSendSsrcs(const std::string& offer, const std::map<std::string, uint32_t>& ssrcByMid) {
  std::string out;
  std::istringstream in(offer);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line;
    out += "\r\n";
    if (line.rfind("a=mid:", 0) != 0) continue;
    auto found = ssrcByMid.find(line.substr(6));
    // A mid not in the map, or with SSRC 0, gets no lines. Mid "3" with 1234 gets "a=ssrc:1234
    // cname:vorn-leg" and "a=ssrc:1234 msid:vorn-leg 3" right after its a=mid line.
    if (found == ssrcByMid.end() || found->second == 0) continue;
    const std::string ssrc = "a=ssrc:" + std::to_string(found->second);
    out += ssrc + " cname:vorn-leg\r\n" + ssrc + " msid:vorn-leg " + found->first + "\r\n";
  }
  return out;
}

uint64_t fnv64(const std::string& text) {
  uint64_t h = 0x14650FB0739D0383ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001B3ULL;
  }
  return h;
}

std::string clientId(const std::string& channel) {
  return "orvo-pc-macos" + (channel.empty() ? std::string() : "/" + channel) + "/1.1.98.1";
}

std::string streamTypeOf(const std::string& track) {
  if (track == "small" || track == "weak") return track;
  if (track == "cam" || track == "mic") return "inject";
  return "big";
}

std::string eventSdk(const std::string& eventJson) {
  Json::Value envelope(Json::objectValue);
  envelope["touchType"] = "eventSdk";
  // The event goes in as a string, so the receiver has to parse content a second time.
  envelope["content"] = eventJson;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, envelope);
}

std::string viewingSessionId() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  try {
    std::random_device device;
    std::string out;
    // The alphabet has 64 characters, so the remainder favours none of them.
    for (int i = 0; i < 16; ++i) out += kAlphabet[device() % 64];
    return out;
  } catch (...) {
    // std::random_device may throw when no source is available; the caller then gets an empty id.
    return {};
  }
}

}  // namespace vornoffer
}  // namespace corvane
