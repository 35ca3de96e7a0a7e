/*
 * Edits SDP text one line at a time: each edit splits the text, keeps, drops or rewrites single
 * lines, and joins the rest again. Where the fate of a line depends on other lines, a first pass
 * gathers payload types, SSRCs or the section layout before anything is written out. RewriteAnswer
 * chains the answer edits by handing each result to the next one. No state is carried from one
 * call to another, so an edit can also be used alone.
 */
#include "core/peer/sdp_editor.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "logger/log_utils.h"
#include "utils/string_util.h"

namespace velksdk {

namespace {

constexpr const char* kTag = "PeerConnectionClient";

bool StartsWith(const std::string& line, const char* prefix) {
  // Searching backwards from position 0 can only match at the start, so a long line is not scanned
  // to its end.
  return line.rfind(prefix, 0) == 0;
}

bool Contains(const std::string& line, const char* text) {
  return line.find(text) != std::string::npos;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// PT of "a=rtpmap:PT ...", "a=fmtp:PT ..." or "a=rtcp-fb:PT ..."; "" without a blank.
std::string PayloadTypeOf(const std::string& line) {
  const size_t colon = line.find(':');
  const size_t blank = line.find(' ');
  // A first blank ahead of the colon means the colon belongs to later text, so there is no payload
  // type to cut out. "a=rtpmap:96 H264/90000" gives "96".
  if (colon == std::string::npos || blank == std::string::npos || blank < colon) return "";
  return line.substr(colon + 1, blank - colon - 1);
}

// What follows the first blank, lower-cased: the codec name or the fmtp parameters.
std::string LowerAfterBlank(const std::string& line) {
  const size_t blank = line.find(' ');
  // Callers compare with lower-case literals, so "a=rtpmap:96 H264/90000" has to come out as
  // "h264/90000" for their prefix tests to match.
  return blank == std::string::npos ? std::string() : Lower(line.substr(blank + 1));
}

bool IsPtLine(const std::string& line) {
  return StartsWith(line, "a=rtpmap:") || StartsWith(line, "a=fmtp:") ||
         StartsWith(line, "a=rtcp-fb:");
}

bool DropsByPt(const std::string& line, const std::set<std::string>& removed) {
  if (!IsPtLine(line)) return false;
  const std::string pt = PayloadTypeOf(line);
  // A wildcard line such as "a=rtcp-fb:* nack" gives "*", which is not a collected payload type,
  // so it is not dropped here.
  return !pt.empty() && removed.count(pt) > 0;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  // Stream extraction skips runs of blanks, so no empty field shifts the positions that callers
  // index by.
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// "m=video 9 UDP/TLS/RTP/SAVPF 96 97" without the removed payload types.
std::string RebuildMediaLine(const std::string& line, const std::set<std::string>& removed) {
  const auto fields = Fields(line);
  // The first three fields are media type, port and protocol; with fewer than four there is no
  // payload type to remove.
  if (fields.size() < 4) return line;
  std::string rebuilt = fields[0] + " " + fields[1] + " " + fields[2];
  // Starting at field 3 keeps a port that happens to equal a removed payload type. With 97
  // removed, "m=video 9 UDP/TLS/RTP/SAVPF 96 97" becomes "m=video 9 UDP/TLS/RTP/SAVPF 96".
  for (size_t i = 3; i < fields.size(); ++i) {
    if (!removed.count(fields[i])) rebuilt += " " + fields[i];
  }
  return rebuilt;
}

bool IsMediaLineWithPts(const std::string& line) {
  // Only audio and video sections list RTP payload types; a data channel's m= line has other
  // fields there and must pass unchanged.
  return StartsWith(line, "m=video") || StartsWith(line, "m=audio");
}

std::string Join(const std::vector<std::string>& lines, size_t reserve) {
  std::string out;
  out.reserve(reserve);
  for (const auto& line : lines) {
    out += line;
    // The last line gets its line end too, even when the input text stopped without one.
    out += "\r\n";
  }
  return out;
}

std::string BundleTagOf(const std::string& line) {
  const std::string rest = line.substr(std::string("a=group:BUNDLE ").size());
  // "a=group:BUNDLE 0 1 2" gives "0". With a single mid no blank is found and the whole rest is
  // the tag.
  return rest.substr(0, rest.find(' '));
}

// The BUNDLE tag and the m-section index of every line (-1 for the session part).
struct Sections {
  std::string bundleTag;
  bool hasBundle = false;
  std::vector<int> sectionOfLine;
  std::vector<std::string> mids;
  std::vector<bool> rtcpMux;
  std::vector<bool> video;

  explicit Sections(const std::vector<std::string>& lines) {
    int section = -1;
    for (const auto& line : lines) {
      // Only the first BUNDLE group counts; the tag of a later group would not replace it.
      if (!hasBundle && StartsWith(line, "a=group:BUNDLE ")) {
        hasBundle = true;
        bundleTag = BundleTagOf(line);
      }
      if (StartsWith(line, "m=")) {
        // The index moves on before the line is recorded, so an m= line belongs to the section it
        // opens. The three per-section vectors grow together here and can share that index.
        ++section;
        mids.emplace_back();
        rtcpMux.push_back(false);
        video.push_back(StartsWith(line, "m=video"));
      } else if (section >= 0 && line == "a=rtcp-mux") {
        rtcpMux[section] = true;
      } else if (section >= 0 && StartsWith(line, "a=mid:")) {
        mids[section] = line.substr(6);
      }
      // There is one entry for each input line, in input order. The line indexes passed to the
      // query methods are therefore valid only for the vector this object was built from.
      sectionOfLine.push_back(section);
    }
  }

  bool Tagged(size_t lineIndex) const {
    const int s = sectionOfLine[lineIndex];
    // A line of the session part is not tagged, and without a BUNDLE group no line is.
    return hasBundle && s >= 0 && mids[s] == bundleTag;
  }
  bool InMuxedSection(size_t lineIndex) const {
    const int s = sectionOfLine[lineIndex];
    return s >= 0 && rtcpMux[s];
  }
  bool InVideoSection(size_t lineIndex) const {
    const int s = sectionOfLine[lineIndex];
    return s >= 0 && video[s];
  }
};

std::string ExtmapId(const std::string& line) {
  const std::string rest = line.substr(std::string("a=extmap:").size());
  // The id ends at a slash or a blank, so "a=extmap:3/sendonly uri" gives "3" and the direction
  // does not get into the comparison.
  return rest.substr(0, rest.find_first_of("/ "));
}

// SSRC of "a=ssrc:<ssrc> ..." and what follows its blank ("" without one).
std::pair<std::string, std::string> SsrcLine(const std::string& line) {
  const std::string rest = line.substr(std::string("a=ssrc:").size());
  const size_t blank = rest.find(' ');
  // Without a blank the whole rest is taken as the SSRC, and the empty attribute fails the
  // callers' prefix tests.
  if (blank == std::string::npos) return {rest, ""};
  return {rest.substr(0, blank), rest.substr(blank + 1)};
}

std::string Sizes(const std::string& before, const std::string& after) {
  return "sdp_before=" + std::to_string(before.size()) +
         " sdp_after=" + std::to_string(after.size());
}

}  // namespace

std::vector<std::string> SdpEditor::SplitLines(const std::string& sdp) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < sdp.size()) {
    size_t end = sdp.find('\n', start);
    // The last line may lack its line feed; it then runs to the end of the text.
    if (end == std::string::npos) end = sdp.size();
    std::string line = sdp.substr(start, end - start);
    // Carriage returns are cut here because later code compares whole lines, such as "a=rtcp-mux";
    // with a trailing "\r" those tests would fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // Stepping past the line feed means a final one yields no extra empty line. Blank lines in the
    // middle are kept as empty entries, and an empty text gives an empty vector.
    start = end + 1;
  }
  return lines;
}

std::string SdpEditor::StripOfferSdp(const std::string& sdp) {
  // Ids are compared as text and not by the extension's URI, so these lists depend on how the
  // offer numbers its extensions. The tagged section keeps 2 and 9, the rest of the offer only 9.
  static const std::set<std::string> keep_extmap_ids_tagged = {"2", "9"};
  static const std::set<std::string> keep_extmap_ids_non_tagged = {"9"};
  const auto lines = SplitLines(sdp);
  const Sections sections(lines);

  std::set<std::string> removed;
  std::set<std::string> h264Pts;
  std::string h264ToRemove;
  // This pass has to finish before any output, because an m= line stands ahead of the rtpmap and
  // fmtp lines that decide which payload types it loses.
  for (const auto& line : lines) {
    if (StartsWith(line, "a=rtpmap:")) {
      const std::string name = LowerAfterBlank(line);
      const std::string pt = PayloadTypeOf(line);
      if (pt.empty()) continue;
      // The slash ends the codec name for the first three; flexfec is tested without one because
      // its name goes on with a variant, as in "flexfec-03/90000".
      if (StartsWith(name, "rtx/") || StartsWith(name, "red/") || StartsWith(name, "ulpfec/") ||
          StartsWith(name, "flexfec")) {
        removed.insert(pt);
      } else if (StartsWith(name, "h264/")) {
        h264Pts.insert(pt);
      }
    } else if (StartsWith(line, "a=fmtp:")) {
      const std::string params = LowerAfterBlank(line);
      const std::string pt = PayloadTypeOf(line);
      // The parameters were lower-cased, so a profile written "42E01F" also passes as the one to
      // keep.
      if (!pt.empty() && Contains(params, "profile-level-id=") && !Contains(params, "42e01f")) {
        h264ToRemove = pt;
      }
    }
  }
  if (!h264ToRemove.empty()) {
    // Suppose 98 is marked for removal. If 96 and 98 are both H.264 the set holds two entries and
    // 98 goes; if 98 is the single H.264 entry it stays in the offer.
    const bool onlyH264 = h264Pts.size() == 1 && h264Pts.count(h264ToRemove) == 1;
    if (onlyH264) {
      // Dropping it would leave video without a codec: keep the one the decoder offers.
      LogUtils::d(kTag, "[lite_streams] StripOfferSdp keeps the only H.264 payload type " +
                            h264ToRemove);
    } else {
      removed.insert(h264ToRemove);
    }
  }

  std::vector<std::string> out;
  out.reserve(lines.size());
  int stripped = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // m= lines are rebuilt, not dropped: a payload type left there without its rtpmap line would
    // still be offered. These lines do not add to the stripped count.
    if (!removed.empty() && IsMediaLineWithPts(line)) {
      out.push_back(RebuildMediaLine(line, removed));
      continue;
    }
    // The leading blank in " nack" anchors the word, and the match also takes "nack pli", so both
    // forms of that feedback go. The "a=rtcp:" line goes only where rtcp-mux lets RTCP share the
    // RTP port; elsewhere it names a port that is in use. Its colon keeps "a=rtcp-fb:" lines out
    // of that test.
    bool drop = (!removed.empty() && DropsByPt(line, removed)) ||
                (StartsWith(line, "a=rtcp-fb:") &&
                 (Contains(line, " goog-remb") || Contains(line, " transport-cc") ||
                  Contains(line, " nack"))) ||
                line == "a=rtcp-rsize" ||
                (StartsWith(line, "a=rtcp:") && sections.InMuxedSection(i));
    if (!drop && StartsWith(line, "a=extmap:")) {
      // The list depends on the section because bundled sections run over the transport of the
      // tagged one. In an offer without a BUNDLE group the shorter list applies throughout.
      const auto& keep =
          sections.Tagged(i) ? keep_extmap_ids_tagged : keep_extmap_ids_non_tagged;
      drop = keep.count(ExtmapId(line)) == 0;
    }
    if (drop) {
      ++stripped;
    } else {
      out.push_back(line);
    }
  }
  const std::string result = Join(out, sdp.size());
  LogUtils::d(kTag, "[lite_streams] StripOfferSdp done: stripped=" + std::to_string(stripped) +
                        " lines, " + Sizes(sdp, result));
  return result;
}

std::string SdpEditor::StripNackFromSdp(const std::string& sdp) {
  std::vector<std::string> out;
  int stripped = 0;
  for (const auto& line : SplitLines(sdp)) {
    // This drops plain "nack" and "nack pli" alike, for whichever payload type the line names.
    // Other feedback, such as "ccm fir", stays.
    if (StartsWith(line, "a=rtcp-fb:") && Contains(line, " nack")) {
      LogUtils::t(kTag, "[lite_streams] stripped SDP line: " + line);
      ++stripped;
    } else {
      out.push_back(line);
    }
  }
  const std::string result = Join(out, sdp.size());
  LogUtils::d(kTag, "[lite_streams] StripNackFromSdp done: stripped " + std::to_string(stripped) +
                        " nack lines, " + Sizes(sdp, result));
  return result;
}

std::string SdpEditor::StripRtxRedFecFromSdp(const std::string& sdp) {
  const auto lines = SplitLines(sdp);
  std::set<std::string> removed;
  std::set<std::string> rtxSsrcs;
  for (const auto& line : lines) {
    if (StartsWith(line, "a=rtpmap:")) {
      const std::string name = LowerAfterBlank(line);
      const std::string pt = PayloadTypeOf(line);
      if (!pt.empty() &&
          (StartsWith(name, "rtx/") || StartsWith(name, "red/") || StartsWith(name, "ulpfec/"))) {
        removed.insert(pt);
      }
    } else if (StartsWith(line, "a=ssrc-group:FID ")) {
      const auto fields = Fields(line);
      // An FID group lists the media SSRC first and its retransmission SSRC second.
      // "a=ssrc-group:FID 1111 2222" splits into three fields, and fields[2] is 2222, the one to
      // remove.
      if (fields.size() >= 3) rtxSsrcs.insert(fields[2]);
    }
  }
  // With neither a payload type nor an SSRC to take out, the input goes back as it came, without a
  // split and join.
  if (removed.empty() && rtxSsrcs.empty()) return sdp;
  std::vector<std::string> out;
  int stripped = 0;
  for (const auto& line : lines) {
    if (!removed.empty() && IsMediaLineWithPts(line)) {
      out.push_back(RebuildMediaLine(line, removed));
      continue;
    }
    // The group line goes together with the lines of its second SSRC; if only one side went, the
    // answer would still refer to a retransmission stream that it no longer describes. The media
    // SSRC keeps its own lines.
    const bool drop =
        (!removed.empty() && DropsByPt(line, removed)) ||
        (!rtxSsrcs.empty() &&
         (StartsWith(line, "a=ssrc-group:FID") ||
          (StartsWith(line, "a=ssrc:") && rtxSsrcs.count(SsrcLine(line).first) > 0)));
    if (drop) {
      ++stripped;
    } else {
      out.push_back(line);
    }
  }
  LogUtils::d(kTag, "[lite_streams] StripRtxRedFecFromSdp done: stripped " +
                        std::to_string(stripped) + " lines, removed PTs: " +
                        std::to_string(removed.size()) +
                        ", rtx_ssrcs: " + std::to_string(rtxSsrcs.size()));
  return Join(out, sdp.size());
}

std::string SdpEditor::UniqueifyVideoSsrcStreamIds(const std::string& sdp) {
  const auto lines = SplitLines(sdp);
  const Sections sections(lines);
  std::vector<std::string> out;
  int patched = 0;
  int dropped = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Audio sections and the session part keep their stream ids; the section index decides this,
    // not the text of the line.
    if (!sections.InVideoSection(i)) {
      out.push_back(line);
    } else if (StartsWith(line, "a=msid:")) {
      // A section-wide a=msid names one stream for the whole section, which would stand against
      // the per-SSRC ids written below.
      ++dropped;
    } else if (StartsWith(line, "a=ssrc:")) {
      const auto [ssrc, attribute] = SsrcLine(line);
      if (StartsWith(attribute, "msid:")) {
        const size_t blank = attribute.find(' ');
        // The cut starts at the blank itself, so the track id brings its own separator.
        // "a=ssrc:1234 msid:s0 t0" becomes "a=ssrc:1234 msid:velk-stream-1234 t0"; without a track
        // id nothing follows the new stream id.
        const std::string track = blank == std::string::npos ? "" : attribute.substr(blank);
        out.push_back("a=ssrc:" + ssrc + " msid:velk-stream-" + ssrc + track);
        ++patched;
      } else if (StartsWith(attribute, "mslabel:") || StartsWith(attribute, "label:")) {
        // These older attributes also carry stream and track ids and would contradict the new
        // ones. Code that reads SSRC labels of video sections therefore needs the answer as it was
        // before this stage.
        ++dropped;
      } else {
        // Other attributes, such as cname, are not stream ids and pass unchanged.
        out.push_back(line);
      }
    } else {
      out.push_back(line);
    }
  }
  LogUtils::d(kTag, "[lite_streams] UniqueifyVideoSsrcStreamIds done: patched " +
                        std::to_string(patched) + " a=ssrc lines, stripped " +
                        std::to_string(dropped) + " a=msid/mslabel/label lines");
  return Join(out, sdp.size());
}

std::string SdpEditor::StripNonBundleCandidatesFromSdp(const std::string& sdp) {
  const auto lines = SplitLines(sdp);
  const Sections sections(lines);
  // Without BUNDLE each section has a transport of its own and needs its candidates, so nothing
  // may be removed.
  if (!sections.hasBundle) {
    LogUtils::d(kTag,
                "[lite_streams] StripNonBundleCandidatesFromSdp: no BUNDLE group found, skipping");
    return sdp;
  }
  std::vector<std::string> out;
  int stripped = 0;
  int kept = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const bool candidate = StartsWith(line, "a=candidate:") || line == "a=end-of-candidates";
    // Bundled sections use the transport of the tagged section, so candidates listed elsewhere
    // repeat it or go unused. The end marker goes with them.
    if (candidate && !sections.Tagged(i)) {
      ++stripped;
      continue;
    }
    // The end marker is kept in the tagged section but not counted, so the logged figure is the
    // number of real candidates.
    if (StartsWith(line, "a=candidate:")) ++kept;
    out.push_back(line);
  }
  LogUtils::d(kTag, "[lite_streams] StripNonBundleCandidatesFromSdp done: bundle_tag=" +
                        sections.bundleTag + ", stripped=" + std::to_string(stripped) +
                        ", kept=" + std::to_string(kept));
  return Join(out, sdp.size());
}

std::string SdpEditor::StripNonBundleTransportLinesFromSdp(const std::string& sdp) {
  const auto lines = SplitLines(sdp);
  const Sections sections(lines);
  if (!sections.hasBundle) {
    LogUtils::d(
        kTag,
        "[lite_streams] StripNonBundleTransportLinesFromSdp: no BUNDLE group found, skipping");
    return sdp;
  }
  std::vector<std::string> out;
  int stripped = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Header extensions are handled with the ICE and DTLS lines here, so after this stage only the
    // tagged section still lists them.
    const bool transport = StartsWith(line, "a=ice-ufrag:") || StartsWith(line, "a=ice-pwd:") ||
                           StartsWith(line, "a=fingerprint:") || StartsWith(line, "a=setup:") ||
                           StartsWith(line, "a=extmap:");
    if (transport && !sections.Tagged(i)) {
      ++stripped;
    } else {
      out.push_back(line);
    }
  }
  LogUtils::d(kTag, "[lite_streams] StripNonBundleTransportLinesFromSdp done: bundle_tag=" +
                        sections.bundleTag + ", stripped=" + std::to_string(stripped) +
                        " transport lines");
  return Join(out, sdp.size());
}

std::string SdpEditor::StripRedundantRtcpLineFromSdp(const std::string& sdp) {
  const auto lines = SplitLines(sdp);
  const Sections sections(lines);
  // With no muxed section there is no line this stage could drop, so the text goes back without
  // being rebuilt.
  if (std::none_of(sections.rtcpMux.begin(), sections.rtcpMux.end(), [](bool m) { return m; })) {
    return sdp;
  }
  std::vector<std::string> out;
  int stripped = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Both lines are tied to the muxed section they stand in. StripOfferSdp differs: it drops
    // "a=rtcp-rsize" in any section.
    if (sections.InMuxedSection(i) && (StartsWith(line, "a=rtcp:") || line == "a=rtcp-rsize")) {
      ++stripped;
    } else {
      out.push_back(line);
    }
  }
  LogUtils::d(kTag, "[lite_streams] StripRedundantRtcpLineFromSdp done: stripped " +
                        std::to_string(stripped) + " a=rtcp:/a=rtcp-rsize lines");
  return Join(out, sdp.size());
}

std::string SdpEditor::RewriteAnswer(const std::string& sdp) {
  // The first stage always joins its lines with "\r\n", so a later stage that returns its input
  // early still passes on uniform line ends.
  std::string text = StripNackFromSdp(sdp);
  text = StripRtxRedFecFromSdp(text);
  // Running after the retransmission SSRCs are gone, this stage gives new stream ids only to the
  // SSRCs that stay in the answer.
  text = UniqueifyVideoSsrcStreamIds(text);
  text = StripNonBundleCandidatesFromSdp(text);
  text = StripNonBundleTransportLinesFromSdp(text);
  return StripRedundantRtcpLineFromSdp(text);
}

SdpEditor::SsrcMap SdpEditor::BuildSsrcMap(const std::string& sdp, const std::string& logTag) {
  const auto labels = StringUtil::ParseSsrcLabels(sdp);
  LogUtils::d(logTag, "Parsed SSRC mappings from SDP: " + std::to_string(labels.size()) +
                          " entries");
  SsrcMap map;
  std::string listed;
  for (const auto& [text, label] : labels) {
    // Checking the characters first keeps std::stoull from throwing, and ten digits always fit its
    // 64-bit result. It also refuses a sign, which std::stoull would accept.
    const bool digits = !text.empty() && text.size() <= 10 &&
                        std::all_of(text.begin(), text.end(),
                                    [](unsigned char c) { return std::isdigit(c) != 0; });
    const unsigned long long value = digits ? std::stoull(text) : 0;
    // Ten digits can still exceed 32 bits: "4294967295" is the largest accepted value, and
    // "4294967296" is skipped with a warning. A bad entry costs only itself; the others are still
    // mapped.
    if (!digits || value > 0xFFFFFFFFull) {
      LogUtils::w(logTag, "Failed to convert SSRC string to uint32_t: " + text + ", error: " +
                              (digits ? "out of range" : "not a decimal number"));
      continue;
    }
    map[static_cast<uint32_t>(value)] = label;
    if (!listed.empty()) listed += ", ";
    listed += text + "->" + label;
  }
  if (!map.empty()) LogUtils::d(logTag, "SSRC mappings: " + listed);
  return map;
}

void SdpEditor::DumpStrippedSdp(const std::string& label, const std::string& sdp) {
  int total = 0, media = 0, rtpmap = 0, rtcpFb = 0, fmtp = 0, extmap = 0, candidates = 0;
  std::string first;
  for (const auto& line : SplitLines(sdp)) {
    ++total;
    if (StartsWith(line, "m=")) ++media;
    if (StartsWith(line, "a=rtpmap:")) ++rtpmap;
    if (StartsWith(line, "a=rtcp-fb:")) ++rtcpFb;
    if (StartsWith(line, "a=fmtp:")) ++fmtp;
    if (StartsWith(line, "a=extmap:")) ++extmap;
    if (StartsWith(line, "a=candidate:")) ++candidates;
    // The counter was already raised for this line, so the printed part starts with the first m=
    // line and stops before the second. Session-part lines are counted in the totals but not
    // printed.
    if (media == 1) {
      // The ICE password is a credential of the connection.
      first += "  " + (StartsWith(line, "a=ice-pwd:") ? std::string("a=ice-pwd:******") : line) +
               "\n";
    }
  }
  LogUtils::d(kTag, "[lite_streams] === Stripped " + label + " SDP Summary ===\n  size=" +
                        std::to_string(sdp.size()) + " bytes  total_lines=" +
                        std::to_string(total) + "  m_sections=" + std::to_string(media) +
                        "\n  a=rtpmap:" + std::to_string(rtpmap) + "  a=rtcp-fb:" +
                        std::to_string(rtcpFb) + "  a=fmtp:" + std::to_string(fmtp) +
                        "  a=extmap:" + std::to_string(extmap) +
                        "  a=candidate:" + std::to_string(candidates));
  LogUtils::d(kTag, "[lite_streams] === Stripped " + label + " SDP — first m-section ===\n" +
                        first + "  [end of first section]");
}

}  // namespace velksdk
