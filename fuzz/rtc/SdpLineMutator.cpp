/*
 * Mutates a session description by whole lines, so that the result still looks like SDP more often
 * than after byte changes. The text is split into lines, one of six edits is picked, and the lines
 * are joined again with CRLF. An empty result means there is nothing to offer, and the fuzz target
 * then falls back to libFuzzer's own mutation.
 */
#include "SdpLineMutator.h"

#include <iterator>
#include <sstream>
#include <utility>

namespace rtc::fuzz {
namespace {

// Lines webrtcbin gives meaning to, for insertions.
const char* const kLines[] = {
    "a=ice-ufrag:u",  "a=ice-pwd:p",       "a=setup:actpass", "a=setup:active", "a=setup:passive",
    "a=sendrecv",     "a=sendonly",        "a=recvonly",      "a=inactive",     "a=mid:0",
    "a=mid:",         "a=bundle-only",     "a=ice-lite",      "a=rtcp-mux",     "a=group:BUNDLE 0 1 2",
    "a=group:BUNDLE", "a=sctp-port:5000",  "a=max-message-size:0",
    "a=fingerprint:sha-256 00:11",         "a=rtpmap:96 H264/90000",          "a=fmtp:97 apt=96",
    "a=rtpmap:97 rtx/90000",               "a=ssrc:1 cname:x",                "a=ssrc-group:FID 1 2",
    "a=extmap:1 urn:ietf:params:rtp-hdrext:sdes:mid", "a=candidate:1 1 UDP 1 127.0.0.1 9 typ host",
    "a=end-of-candidates",                 "m=video 9 UDP/TLS/RTP/SAVPF 96",  "m=audio 0 UDP/TLS/RTP/SAVPF 111",
    "m=application 9 UDP/DTLS/SCTP webrtc-datachannel",                   "c=IN IP4 0.0.0.0",
};

// Accepts LF and CRLF endings alike: "v=0\r\ns=-\n" gives "v=0" and "s=-".
std::vector<std::string> linesOf(const std::string& sdp) {
  std::vector<std::string> lines;
  std::istringstream in(sdp);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::string SdpLineMutator::mutate(const std::string& sdp) {
  std::vector<std::string> lines = linesOf(sdp);
  if (lines.empty()) return {};
  // b has one more possible value than a, so that an insertion can also land after the last line.
  const size_t a = pick(lines.size()), b = pick(lines.size() + 1);
  switch (pick(6)) {
    case 0:  // a line twice
      lines.insert(lines.begin() + b, lines[a]);
      break;
    case 1:  // a line gone
      lines.erase(lines.begin() + a);
      break;
    case 2: {  // a line moved
      std::string line = std::move(lines[a]);
      lines.erase(lines.begin() + a);
      // Picks a new position because the erase shortened the list: with three lines b could be 3,
      // past the end of the two that remain.
      lines.insert(lines.begin() + pick(lines.size() + 1), std::move(line));
      break;
    }
    case 3:  // two lines trade places
      std::swap(lines[a], lines[pick(lines.size())]);
      break;
    case 4:  // a line webrtcbin reads, anywhere
      lines.insert(lines.begin() + b, kLines[pick(std::size(kLines))]);
      break;
    default: {  // every line of one kind gone ("a=mid:", "a=ice-ufrag:", ...)
      // "a=mid:0" gives "a=mid:". Without a colon, find returns npos, adding 1 wraps to 0, and
      // kind is empty; an empty prefix would match every line.
      const std::string kind = lines[a].substr(0, lines[a].find(':') + 1);
      if (kind.empty()) return {};
      std::vector<std::string> kept;
      for (auto& line : lines)
        if (line.rfind(kind, 0) != 0) kept.push_back(std::move(line));
      lines = std::move(kept);
    }
  }
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

}  // namespace rtc::fuzz
