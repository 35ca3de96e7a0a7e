/*
 * Reads and edits SDP as plain lines of text rather than as a parsed tree. The text is split into
 * lines and cut into sections at each "m=" line. The look-ups that work by section gather what
 * they find until the next "m=" line and settle it there, because the mid may come after the lines
 * it belongs to; the last section has no "m=" after it and is settled once the loop ends. The
 * edits copy the lines out in their old order, add their own and end each with CRLF. No state is
 * kept between calls.
 */
#include "SdpText.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

namespace rtc {
namespace {

// Accepts both CRLF and bare LF, and drops empty lines, so callers may index the first characters
// and must put the line ending back themselves.
std::vector<std::string> lines(const std::string& sdp) {
  std::vector<std::string> result;
  std::istringstream in(sdp);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) result.push_back(line);
  }
  return result;
}

// rfind with position 0 can match only at the start, so the rest of a long line is not searched.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string SdpText::spliceCandidates(const std::string& sdp,
                                      const std::vector<IceCandidate>& candidates, bool complete) {
  std::vector<std::string> all = lines(sdp);
  // Sections: [start, end) line ranges; section -1 is the session part.
  std::vector<size_t> starts;
  for (size_t i = 0; i < all.size(); ++i)
    if (startsWith(all[i], "m=")) starts.push_back(i);
  std::vector<std::vector<std::string>> extra(starts.size());
  // Candidates are kept without "a=", so that those in the SDP and those passed in compare equal
  // whichever way they are written.
  std::vector<std::set<std::string>> present(starts.size());
  std::vector<bool> ended(starts.size(), false);
  for (size_t s = 0; s < starts.size(); ++s) {
    size_t end = s + 1 < starts.size() ? starts[s + 1] : all.size();
    for (size_t i = starts[s]; i < end; ++i) {
      if (startsWith(all[i], "a=candidate:")) present[s].insert(all[i].substr(2));
      if (all[i] == "a=end-of-candidates") ended[s] = true;
    }
  }
  for (const IceCandidate& c : candidates) {
    // An index with no m-section is skipped; the cast to size_t is reached only for values that
    // are not negative.
    if (c.mlineIndex < 0 || static_cast<size_t>(c.mlineIndex) >= starts.size()) continue;
    std::string text = startsWith(c.candidate, "a=") ? c.candidate.substr(2) : c.candidate;
    // The set takes a text once, which drops candidates the section already has as well as repeats
    // within the list.
    if (present[c.mlineIndex].insert(text).second) extra[c.mlineIndex].push_back("a=" + text);
  }
  std::string out;
  size_t section = 0;
  // Must run after the section's last line and before the next "m=". present holds old and new
  // candidates alike, so a section that had its candidates from the start is ended too, while one
  // without candidates is not.
  auto closeSection = [&](size_t s) {
    for (const std::string& line : extra[s]) out += line + "\r\n";
    if (complete && !present[s].empty() && !ended[s]) out += "a=end-of-candidates\r\n";
  };
  for (size_t i = 0; i < all.size(); ++i) {
    if (section < starts.size() && i == starts[section] && section > 0) closeSection(section - 1);
    if (section < starts.size() && i == starts[section]) ++section;
    out += all[i] + "\r\n";
  }
  if (!starts.empty()) closeSection(starts.size() - 1);
  return out;
}

std::map<std::string, uint32_t> SdpText::ssrcByMid(const std::string& sdp) {
  std::map<std::string, uint32_t> result;
  std::string mid;
  uint32_t first = 0, fidMedia = 0;
  bool inMedia = false;
  // 0 stands for "none seen". The FID value wins wherever it stands: with "a=ssrc:2222" before
  // "a=ssrc-group:FID 1111 2222" the result is 1111. A section without a mid or an SSRC gets no
  // entry.
  auto finish = [&] {
    if (inMedia && !mid.empty() && (fidMedia || first)) result[mid] = fidMedia ? fidMedia : first;
    mid.clear();
    first = fidMedia = 0;
  };
  for (const std::string& line : lines(sdp)) {
    if (startsWith(line, "m=")) {
      finish();
      inMedia = true;
    } else if (startsWith(line, "a=mid:")) {
      mid = line.substr(6);
    } else if (startsWith(line, "a=ssrc-group:FID ")) {
      std::istringstream in(line.substr(17));
      unsigned long value = 0;
      // Only the first number of the group is read; the second is the retransmission SSRC.
      if (in >> value) fidMedia = static_cast<uint32_t>(value);
    } else if (startsWith(line, "a=ssrc:") && !first) {
      first = static_cast<uint32_t>(std::strtoul(line.c_str() + 7, nullptr, 10));
    }
  }
  finish();
  return result;
}

int SdpText::payloadTypeFor(const std::string& sdp, const std::string& mid, const std::string& codec) {
  std::string sectionMid;
  std::vector<std::pair<int, std::string>> rtpmaps;
  // Called at the end of a section, when both its mid and its rtpmaps are known. With several
  // rtpmaps of the same name, the first in the text wins.
  auto match = [&]() -> int {
    if (sectionMid != mid) return -1;
    for (const auto& [pt, name] : rtpmaps)
      if (strcasecmp(name.c_str(), codec.c_str()) == 0) return pt;
    return -1;
  };
  for (const std::string& line : lines(sdp)) {
    if (startsWith(line, "m=")) {
      if (int pt = match(); pt >= 0) return pt;
      sectionMid.clear();
      rtpmaps.clear();
    } else if (startsWith(line, "a=mid:")) {
      sectionMid = line.substr(6);
    } else if (startsWith(line, "a=rtpmap:")) {
      size_t space = line.find(' ');
      // For "a=rtpmap:96 VP8/90000" the space is at 11 and the slash at 15, so 3 characters from
      // 12 give "VP8". Without a slash the length runs past the end and substr stops at the end of
      // the line.
      size_t slash = line.find('/', space);
      if (space != std::string::npos)
        rtpmaps.emplace_back(std::atoi(line.c_str() + 9), line.substr(space + 1, slash - space - 1));
    }
  }
  return match();
}

std::string SdpText::withMaxMessageSize(const std::string& sdp, uint64_t size) {
  std::vector<std::string> all = lines(sdp);
  std::string out;
  bool data = false, stated = false;
  // data starts out false, so the session part gets no line. A size the section already states is
  // left as it is.
  auto closeSection = [&] {
    if (data && !stated) out += "a=max-message-size:" + std::to_string(size) + "\r\n";
  };
  for (const std::string& line : all) {
    if (startsWith(line, "m=")) {
      closeSection();
      data = startsWith(line, "m=application ");
      stated = false;
    }
    if (startsWith(line, "a=max-message-size:")) stated = true;
    out += line + "\r\n";
  }
  closeSection();
  return out;
}

std::string SdpText::withBundledTransport(const std::string& sdp) {
  const std::vector<std::string> all = lines(sdp);
  static const char* const kTransport[] = {"a=ice-ufrag:", "a=ice-pwd:", "a=fingerprint:", "a=setup:"};
  auto isTransport = [](const std::string& line) {
    for (const char* prefix : kTransport)
      if (startsWith(line, prefix)) return true;
    return false;
  };
  // Sections by index: their lines; the session part is section -1.
  std::vector<std::vector<std::string>> sections(1);
  std::vector<std::string> bundle;
  for (const std::string& line : all) {
    if (startsWith(line, "m=")) sections.emplace_back();
    sections.back().push_back(line);
    if (startsWith(line, "a=group:BUNDLE ")) {
      std::istringstream words(line.substr(15));
      for (std::string mid; words >> mid;) bundle.push_back(mid);
    }
  }
  // Without a BUNDLE group the text goes back untouched, line endings included.
  if (bundle.empty()) return sdp;
  auto midOf = [](const std::vector<std::string>& section) {
    for (const auto& line : section)
      if (startsWith(line, "a=mid:")) return line.substr(6);
    return std::string();
  };
  // The first mid of the group is the tagged section. Only lines inside that section are
  // collected, not those of the session part.
  std::vector<std::string> tagTransport;
  for (size_t i = 1; i < sections.size(); ++i) {
    if (midOf(sections[i]) != bundle.front()) continue;
    for (const auto& line : sections[i])
      if (isTransport(line)) tagTransport.push_back(line);
  }
  std::string out;
  for (size_t i = 0; i < sections.size(); ++i) {
    const auto& section = sections[i];
    const std::string mid = i == 0 ? std::string() : midOf(section);
    const bool bundled = std::find(bundle.begin(), bundle.end(), mid) != bundle.end();
    // One transport line of its own is enough for a section to count as complete; it then gets
    // nothing, so its values never mix with the tagged section's.
    const bool missing = std::none_of(section.begin(), section.end(), isTransport);
    for (const auto& line : section) out += line + "\r\n";
    if (i > 0 && bundled && missing)
      for (const auto& line : tagTransport) out += line + "\r\n";
  }
  return out;
}

namespace {

// "a=fmtp:<pt> <params>" -> pt; -1 for other lines.
int fmtpPayloadType(const std::string& line) {
  // Payload type 0 is valid, hence -1 for "none"; callers test for >= 0.
  return startsWith(line, "a=fmtp:") ? std::atoi(line.c_str() + 7) : -1;
}

std::string parameter(const std::string& fmtp, const std::string& key) {
  size_t at = fmtp.find(key + "=");
  // The key must follow a ';' or the space after the payload type, so that looking for "level-id"
  // does not hit "profile-level-id=".
  if (at == std::string::npos || (at > 0 && fmtp[at - 1] != ';' && fmtp[at - 1] != ' ')) return {};
  at += key.size() + 1;
  return fmtp.substr(at, fmtp.find(';', at) - at);
}

// mid -> payload type -> the offered profile-level-id of each H.264 payload type.
std::map<std::string, std::map<int, std::string>> h264Profiles(const std::vector<std::string>& all) {
  std::map<std::string, std::map<int, std::string>> result;
  std::map<int, std::string> section;
  // Filled from the rtpmap lines, so an fmtp line counts only when the rtpmap of its payload type
  // came before it in the section.
  std::set<int> h264;
  std::string mid;
  auto finish = [&] {
    if (!mid.empty()) result[mid] = section;
    section.clear();
    h264.clear();
    mid.clear();
  };
  for (const std::string& line : all) {
    if (startsWith(line, "m=")) finish();
    if (startsWith(line, "a=mid:")) mid = line.substr(6);
    if (startsWith(line, "a=rtpmap:") && strcasestr(line.c_str(), " H264/")) h264.insert(std::atoi(line.c_str() + 9));
    int pt = fmtpPayloadType(line);
    if (pt >= 0 && h264.count(pt)) {
      std::string profile = parameter(line, "profile-level-id");
      if (!profile.empty()) section[pt] = profile;
    }
  }
  finish();
  return result;
}

}  // namespace

std::string SdpText::withOfferedH264Profiles(const std::string& answer, const std::string& offer) {
  const auto offered = h264Profiles(lines(offer));
  std::vector<std::string> all = lines(answer);
  // The mid of each line's section, to look the offer up by.
  std::vector<std::string> midOf(all.size());
  // A first pass, since "a=mid:" may follow the fmtp lines that need it. Lines before the first
  // "m=" get an empty mid, which h264Profiles never uses as a key.
  for (size_t start = 0; start < all.size();) {
    size_t end = start + 1;
    while (end < all.size() && !startsWith(all[end], "m=")) ++end;
    std::string mid;
    for (size_t i = start; i < end; ++i)
      if (startsWith(all[i], "a=mid:")) mid = all[i].substr(6);
    for (size_t i = start; i < end; ++i) midOf[i] = mid;
    start = end;
  }
  std::string out;
  for (size_t i = 0; i < all.size(); ++i) {
    std::string line = all[i];
    int pt = fmtpPayloadType(line);
    auto section = offered.find(midOf[i]);
    // An fmtp line that already names a profile is kept, and a payload type without an fmtp line
    // gets none.
    if (pt >= 0 && section != offered.end() && section->second.count(pt) &&
        parameter(line, "profile-level-id").empty())
      line += ";profile-level-id=" + section->second.at(pt);
    out += line + "\r\n";
  }
  return out;
}

std::map<std::string, std::vector<SdpText::Codec>> SdpText::codecsByMid(const std::string& sdp) {
  std::map<std::string, std::vector<Codec>> result;
  std::vector<Codec> section;
  std::string mid;
  auto finish = [&] {
    if (!mid.empty()) result[mid] = std::move(section);
    section.clear();
    mid.clear();
  };
  // The pointer leads into section and is good only until the next push_back; entries are added at
  // the "m=" line alone, before any look-up.
  auto codecOf = [&](int pt) -> Codec* {
    for (Codec& codec : section)
      if (codec.payloadType == pt) return &codec;
    return nullptr;
  };
  for (const std::string& line : lines(sdp)) {
    if (startsWith(line, "m=")) {
      finish();
      // "m=video 9 UDP/TLS/RTP/SAVPF 96 97": the order of preference.
      std::istringstream in(line);
      std::string media, port, proto, format;
      in >> media >> port >> proto;
      // Formats that are not numbers, such as "webrtc-datachannel", are passed over; such a
      // section still gets an entry by its mid, with an empty list.
      while (in >> format)
        if (!format.empty() && std::isdigit(static_cast<unsigned char>(format[0])))
          section.push_back(Codec{std::atoi(format.c_str()), {}, 0, 0, {}});
    } else if (startsWith(line, "a=mid:")) {
      mid = line.substr(6);
    } else if (startsWith(line, "a=rtpmap:")) {
      // "a=rtpmap:111 opus/48000/2"
      Codec* codec = codecOf(std::atoi(line.c_str() + 9));
      size_t space = line.find(' ');
      // An rtpmap for a payload type the m-line does not list is ignored.
      if (!codec || space == std::string::npos) continue;
      std::string encoding = line.substr(space + 1);
      size_t slash = encoding.find('/');
      // "opus/48000/2" gives name "opus", clock rate 48000 and 2 channels; "VP8/90000" has no
      // second slash and leaves channels at 0.
      codec->name = encoding.substr(0, slash);
      if (slash != std::string::npos) {
        codec->clockRate = std::atoi(encoding.c_str() + slash + 1);
        size_t second = encoding.find('/', slash + 1);
        if (second != std::string::npos) codec->channels = std::atoi(encoding.c_str() + second + 1);
      }
    } else if (int pt = fmtpPayloadType(line); pt >= 0) {
      size_t space = line.find(' ');
      if (Codec* codec = codecOf(pt); codec && space != std::string::npos) codec->fmtp = line.substr(space + 1);
    }
  }
  finish();
  // Payload types that no rtpmap named are removed only now, as they had to hold their place in
  // the order until the rtpmaps were read.
  for (auto& [id, codecs] : result)
    codecs.erase(std::remove_if(codecs.begin(), codecs.end(), [](const Codec& c) { return c.name.empty(); }),
                 codecs.end());
  return result;
}

// A section without "a=mid:" adds nothing, so a position here equals the m-line index only when
// each section has a mid.
std::vector<std::string> SdpText::mids(const std::string& sdp) {
  std::vector<std::string> result;
  for (const std::string& line : lines(sdp))
    if (startsWith(line, "a=mid:")) result.push_back(line.substr(6));
  return result;
}

}  // namespace rtc
