#include "StatsCollector.h"

#include <gst/gst.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>

#include "CodecTable.h"
#include "SdpText.h"
#include "rtc/RtpTransceiver.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc {
namespace {

std::optional<StatsValue> valueOf(const GValue* value) {
  GType type = G_VALUE_TYPE(value);
  if (type == G_TYPE_BOOLEAN) return StatsValue(static_cast<bool>(g_value_get_boolean(value)));
  if (type == G_TYPE_INT) return StatsValue(static_cast<int64_t>(g_value_get_int(value)));
  if (type == G_TYPE_INT64) return StatsValue(static_cast<int64_t>(g_value_get_int64(value)));
  if (type == G_TYPE_UINT) return StatsValue(static_cast<uint64_t>(g_value_get_uint(value)));
  if (type == G_TYPE_UINT64) return StatsValue(static_cast<uint64_t>(g_value_get_uint64(value)));
  if (type == G_TYPE_DOUBLE) return StatsValue(g_value_get_double(value));
  if (type == G_TYPE_STRING) {
    const char* text = g_value_get_string(value);
    return StatsValue(std::string(text ? text : ""));
  }
  if (G_TYPE_IS_ENUM(type)) {
    GEnumClass* klass = static_cast<GEnumClass*>(g_type_class_ref(type));
    GEnumValue* entry = g_enum_get_value(klass, g_value_get_enum(value));
    std::optional<StatsValue> result;
    if (entry) result = StatsValue(std::string(entry->value_nick));
    g_type_class_unref(klass);
    return result;
  }
  return std::nullopt;
}

Stats convert(const GstStructure* s) {
  Stats stats;
  const char* id = gst_structure_get_string(s, "id");
  stats.id = id ? id : gst_structure_get_name(s);
  double timestampMs = 0;
  if (gst_structure_get_double(s, "timestamp", &timestampMs)) stats.timestampUs = static_cast<int64_t>(timestampMs * 1000);
  const GValue* type = gst_structure_get_value(s, "type");
  if (type) {
    auto name = valueOf(type);
    if (name && std::holds_alternative<std::string>(*name)) stats.type = std::get<std::string>(*name);
  }
  gst_structure_foreach(
      s,
      [](GQuark field, const GValue* value, gpointer data) -> gboolean {
        const char* name = g_quark_to_string(field);
        if (g_str_equal(name, "id") || g_str_equal(name, "type") || g_str_equal(name, "timestamp")) return TRUE;
        auto converted = valueOf(value);
        if (converted) static_cast<Stats*>(data)->members[StatsCollector::camelCase(name)] = *converted;
        return TRUE;
      },
      &stats);
  return stats;
}

// The layer's own counts for a video stream, in the standard names. Values
// that need a decoded frame stay absent until there is one.
void addVideoCounts(Stats& stats, const RtpTransceiver& transceiver, const VideoReceiveStream& stream) {
  VideoReceiveStats counts = stream.stats();
  stats.members["kind"] = std::string("video");
  if (auto mid = transceiver.mid()) stats.members["mid"] = *mid;
  stats.members["framesReceived"] = counts.framesReceived;
  stats.members["framesDecoded"] = counts.framesDecoded;
  stats.members["framesDropped"] = counts.framesDropped;
  stats.members["keyFramesDecoded"] = counts.keyFramesDecoded;
  stats.members["totalDecodeTime"] = counts.totalDecodeTimeSec;
  stats.members["packetsLost"] = static_cast<int64_t>(counts.packetsLost);
  // Without rtx a retransmission is not told from its original: absent, as the standard says.
  if (transceiver.rtxNegotiated()) {
    stats.members["retransmittedPacketsReceived"] = counts.retransmittedPacketsReceived;
    stats.members["retransmittedBytesReceived"] = counts.retransmittedBytesReceived;
  }
  stats.members["freezeCount"] = counts.freezeCount;
  stats.members["totalFreezesDuration"] = counts.totalFreezesDurationSec;
  stats.members["pauseCount"] = counts.pauseCount;
  stats.members["totalPausesDuration"] = counts.totalPausesDurationSec;
  if (counts.framesDecoded > 0) {
    stats.members["framesPerSecond"] = counts.framesPerSecond;
    stats.members["frameWidth"] = static_cast<uint64_t>(counts.frameWidth);
    stats.members["frameHeight"] = static_cast<uint64_t>(counts.frameHeight);
  }
  stats.members["decoderImplementation"] = std::string(
      stream.codec() == "VP8" || stream.codec() == "VP9" ? "libvpx" : "libavcodec");
}

// What a video sender's source delivers (a media-source of its own) and
// what its encoder makes of it. Sizes and rates stay absent until known.
void addVideoSendCounts(StatsReport& report, Stats& outbound, const RtpTransceiver& transceiver, const SendStats& sent) {
  Stats source;
  source.id = "media-source-" + transceiver.mid().value_or(std::to_string(transceiver.localSsrc()));
  source.type = "media-source";
  source.timestampUs = outbound.timestampUs;
  source.members["kind"] = std::string("video");
  source.members["frames"] = sent.sourceFrames;
  if (sent.sourceWidth > 0 && sent.sourceHeight > 0) {
    source.members["width"] = static_cast<uint64_t>(sent.sourceWidth);
    source.members["height"] = static_cast<uint64_t>(sent.sourceHeight);
  }
  if (sent.sourceFrames > 0) source.members["framesPerSecond"] = sent.sourceFramesPerSecond;
  outbound.members["mediaSourceId"] = source.id;
  report.add(std::move(source));
  outbound.members["framesSent"] = sent.framesSent;
  outbound.members["keyFramesEncoded"] = sent.keyFramesEncoded;
  outbound.members["hugeFramesSent"] = sent.hugeFramesSent;
  outbound.members["totalEncodeTime"] = sent.totalEncodeTimeSec;
  outbound.members["encoderImplementation"] = sent.encoderImplementation;
  // Nothing here lowers the resolution or the rate for the processor or
  // the path; a new size from the source is still counted.
  outbound.members["qualityLimitationReason"] = std::string("none");
  outbound.members["qualityLimitationResolutionChanges"] = sent.resolutionChanges;
  if (sent.targetBitrate > 0) outbound.members["targetBitrate"] = static_cast<double>(sent.targetBitrate);
  if (sent.frameWidth > 0 && sent.frameHeight > 0) {
    outbound.members["frameWidth"] = static_cast<uint64_t>(sent.frameWidth);
    outbound.members["frameHeight"] = static_cast<uint64_t>(sent.frameHeight);
  }
  if (sent.framesEncoded > 0) outbound.members["framesPerSecond"] = sent.framesPerSecond;
}

}  // namespace

std::string StatsCollector::camelCase(const char* name) {
  std::string result;
  bool upper = false;
  for (const char* c = name; *c; ++c) {
    if (*c == '-' || *c == '_') {
      upper = true;
      continue;
    }
    result += upper ? static_cast<char>(g_ascii_toupper(*c)) : *c;
    upper = false;
  }
  return result;
}

namespace {

using Transceivers = std::vector<std::shared_ptr<RtpTransceiver>>;

// webrtcbin 1.22 types the two ends of a pair the wrong way round; the
// pair says which end is local.
void correctCandidateTypes(StatsReport& report) {
  for (const Stats* pair : report.ofType("candidate-pair")) {
    auto local = pair->text("localCandidateId");
    auto remote = pair->text("remoteCandidateId");
    if (Stats* s = local ? report.find(*local) : nullptr) s->type = "local-candidate";
    if (Stats* s = remote ? report.find(*remote) : nullptr) s->type = "remote-candidate";
  }
}

// webrtcbin reports only the pair in use; libnice has nominated it once the
// connection's ICE state says connected.
void addPairStates(StatsReport& report, IceConnectionState ice) {
  const bool connected = ice == IceConnectionState::kConnected || ice == IceConnectionState::kCompleted;
  for (const Stats* transport : report.ofType("transport")) {
    auto selected = transport->text("selectedCandidatePairId");
    Stats* pair = selected ? report.find(*selected) : nullptr;
    if (!pair) continue;
    pair->members["state"] =
        std::string(connected ? "succeeded" : ice == IceConnectionState::kFailed ? "failed" : "in-progress");
    pair->members["nominated"] = connected;
  }
}

std::optional<uint32_t> ssrcOf(const Stats& stats) {
  auto value = stats.number("ssrc");
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

// The codec statistics of one negotiated payload type, once per m-line.
std::string addCodec(StatsReport& report, const RtpTransceiver& transceiver, const SdpText::Codec& codec,
                     const Stats& stream) {
  const std::string mid = transceiver.mid().value_or("");
  Stats made;
  made.id = "codec-" + mid + "-" + std::to_string(codec.payloadType);
  made.type = "codec";
  made.timestampUs = stream.timestampUs;
  const bool audio = transceiver.kind() == MediaKind::kAudio;
  std::string name = codec.name;
  if (const CodecInfo* known = findCodec(codec.name)) name = known->name;
  // Media types spell opus in lower case, the video codecs in upper case.
  if (audio) std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  made.members["mimeType"] = std::string(audio ? "audio/" : "video/") + name;
  made.members["payloadType"] = static_cast<uint64_t>(codec.payloadType);
  made.members["clockRate"] = static_cast<uint64_t>(codec.clockRate);
  if (codec.channels > 0) made.members["channels"] = static_cast<uint64_t>(codec.channels);
  if (!codec.fmtp.empty()) made.members["sdpFmtpLine"] = codec.fmtp;
  if (auto transport = stream.text("transportId")) made.members["transportId"] = *transport;
  std::string id = made.id;
  report.add(std::move(made));
  return id;
}

// The negotiated codec a stream of the transceiver uses: the one named like
// what it receives or sends, else the m-line's first.
const SdpText::Codec* codecFor(const std::vector<SdpText::Codec>& codecs, const std::string& name) {
  for (const SdpText::Codec& codec : codecs)
    if (strcasecmp(codec.name.c_str(), name.c_str()) == 0) return &codec;
  return codecs.empty() ? nullptr : &codecs.front();
}

// Kind, mid and codec of each stream, from the transceiver that carries its
// SSRC. webrtcbin's own codec objects carry nothing and one id serves all
// streams; they make way for one per negotiated codec.
void nameStreams(StatsReport& report, const Transceivers& transceivers, const std::string& negotiatedSdp) {
  for (const Stats* codec : report.ofType("codec")) report.remove(codec->id);
  const auto codecs = SdpText::codecsByMid(negotiatedSdp);
  auto name = [&](Stats& stream, const RtpTransceiver& transceiver, const std::string& codecName) {
    stream.members["kind"] = std::string(transceiver.kind() == MediaKind::kAudio ? "audio" : "video");
    auto mid = transceiver.mid();
    if (mid) stream.members["mid"] = *mid;
    auto found = mid ? codecs.find(*mid) : codecs.end();
    const SdpText::Codec* codec = found == codecs.end() ? nullptr : codecFor(found->second, codecName);
    if (codec) stream.members["codecId"] = addCodec(report, transceiver, *codec, stream);
    else stream.members.erase("codecId");
  };
  for (const char* type : {"inbound-rtp", "outbound-rtp"}) {
    const bool inbound = type == std::string("inbound-rtp");
    for (const Stats* candidate : report.ofType(type)) {
      Stats* stream = report.find(candidate->id);
      auto ssrc = ssrcOf(*stream);
      stream->members.erase("codecId");
      for (const auto& transceiver : transceivers) {
        auto video = transceiver->videoReceiveStream();
        const bool carries = inbound ? ssrc && (transceiver->remoteSsrc() == *ssrc || (video && video->remoteSsrc() == *ssrc))
                                     : ssrc && transceiver->localSsrc() == *ssrc;
        if (!carries) continue;
        std::string codecName = inbound ? (video ? video->codec() : "OPUS") : transceiver->sendCodec();
        name(*stream, *transceiver, codecName);
        break;
      }
    }
  }
  // A remote report names the codec of the stream it reports on.
  for (const char* type : {"remote-outbound-rtp", "remote-inbound-rtp"}) {
    for (const Stats* candidate : report.ofType(type)) {
      Stats* remote = report.find(candidate->id);
      auto local = remote->text("localId");
      const Stats* stream = local ? report.get(*local) : nullptr;
      auto codecId = stream ? stream->text("codecId") : std::nullopt;
      if (codecId) remote->members["codecId"] = *codecId;
      else remote->members.erase("codecId");
    }
  }
}

// webrtcbin lists an outbound stream for every local SSRC, also where
// nothing is sent; only the layer's senders send.
void dropSilentOutbound(StatsReport& report, const Transceivers& transceivers) {
  for (const Stats* outbound : report.ofType("outbound-rtp")) {
    auto ssrc = ssrcOf(*outbound);
    bool sends = false;
    for (const auto& transceiver : transceivers) sends = sends || (ssrc && transceiver->localSsrc() == *ssrc);
    if (sends) continue;
    for (const Stats* remote : report.ofType("remote-inbound-rtp"))
      if (remote->text("localId") == outbound->id) report.remove(remote->id);
    report.remove(outbound->id);
  }
}

// webrtcbin gives the sender report's NTP time in seconds since 1900, and 0
// before one arrived; the standard wants Unix milliseconds.
void remoteTimestampsInMilliseconds(StatsReport& report) {
  constexpr double kNtpToUnixSeconds = 2208988800.0;
  for (const Stats* candidate : report.ofType("remote-outbound-rtp")) {
    Stats* remote = report.find(candidate->id);
    auto ntp = remote->number("remoteTimestamp");
    if (ntp && *ntp > kNtpToUnixSeconds) remote->members["remoteTimestamp"] = (*ntp - kNtpToUnixSeconds) * 1000.0;
    else remote->members.erase("remoteTimestamp");
  }
}

// A stream and the remote reports on it.
void removeWithRemote(StatsReport& report, std::string id) {
  for (const Stats* remote : report.ofType("remote-outbound-rtp"))
    if (remote->text("localId") == id) report.remove(std::string(remote->id));
  report.remove(id);
}

// The remote description's retransmission SSRCs, each with the SSRC it repairs
// ("a=ssrc-group:FID <media> <rtx>").
std::map<uint32_t, uint32_t> rtxSsrcs(const std::string& sdp) {
  std::map<uint32_t, uint32_t> found;
  std::istringstream lines(sdp);
  const std::string prefix = "a=ssrc-group:FID ";
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::istringstream fields(line.substr(prefix.size()));
    unsigned long media = 0, rtx = 0;
    if (fields >> media >> rtx) found[static_cast<uint32_t>(rtx)] = static_cast<uint32_t>(media);
  }
  return found;
}

// webrtcbin lists a sender's rtx SSRC as a stream of its own, whose gaps
// would count as lost video. Not all its packets are retransmissions (a
// sender pads and probes there too): the stream counts those it used.
void foldRetransmissions(StatsReport& report, const std::string& remoteSdp) {
  const auto repairs = rtxSsrcs(remoteSdp);
  if (repairs.empty()) return;
  for (const Stats* candidate : report.ofType("inbound-rtp")) {
    auto ssrc = ssrcOf(*candidate);
    auto repaired = ssrc ? repairs.find(*ssrc) : repairs.end();
    if (repaired == repairs.end()) continue;
    removeWithRemote(report, candidate->id);
  }
}

// A sender that names no rtx SSRC (webrtcbin's own descriptions do not)
// still retransmits under one: a video stream that no transceiver receives
// while rtx was negotiated is no stream of its own.
void foldUnnamedRetransmissions(StatsReport& report, const Transceivers& transceivers, const std::string& negotiatedSdp) {
  if (negotiatedSdp.find(" rtx/90000") == std::string::npos) return;
  auto received = [&](uint32_t ssrc) {
    for (const auto& transceiver : transceivers) {
      auto video = transceiver->videoReceiveStream();
      if (transceiver->remoteSsrc() == ssrc || (video && video->remoteSsrc() == ssrc)) return true;
    }
    return false;
  };
  std::vector<std::string> repairs;
  for (const Stats* stream : report.ofType("inbound-rtp")) {
    auto ssrc = ssrcOf(*stream);
    if (ssrc && stream->text("kind").value_or("") == "video" && !received(*ssrc)) repairs.push_back(stream->id);
  }
  for (const std::string& id : repairs) removeWithRemote(report, id);
}

}  // namespace

std::shared_ptr<StatsReport> StatsCollector::build(const GstStructure* gstStats, const Transceivers& transceivers,
                                                   const StatsContext& context) {
  int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch()).count();
  auto report = std::make_shared<StatsReport>(now);
  if (gstStats) {
    gst_structure_foreach(
        gstStats,
        [](GQuark, const GValue* value, gpointer data) -> gboolean {
          if (G_VALUE_TYPE(value) == GST_TYPE_STRUCTURE)
            static_cast<StatsReport*>(data)->add(convert(gst_value_get_structure(value)));
          return TRUE;
        },
        report.get());
  }
  correctCandidateTypes(*report);
  addPairStates(*report, context.iceState);
  dropSilentOutbound(*report, transceivers);
  foldRetransmissions(*report, context.remoteSdp);
  foldUnnamedRetransmissions(*report, transceivers, context.negotiatedSdp);
  // Frames out of our encoders, on the sender's outbound-rtp.
  for (const auto& transceiver : transceivers) {
    uint32_t ssrc = transceiver->localSsrc();
    if (!ssrc) continue;
    for (const Stats* candidate : report->ofType("outbound-rtp")) {
      if (ssrcOf(*candidate) != ssrc) continue;
      Stats* outbound = report->find(candidate->id);
      const SendStats sent = transceiver->sendStats();
      outbound->members["framesEncoded"] = sent.framesEncoded;
      auto asked = context.feedback.find(ssrc);
      const FeedbackCounts feedback = asked == context.feedback.end() ? FeedbackCounts() : asked->second;
      outbound->members["nackCount"] = feedback.nack;
      outbound->members["pliCount"] = feedback.pli;
      outbound->members["firCount"] = feedback.fir;
      if (transceiver->kind() == MediaKind::kVideo) addVideoSendCounts(*report, *outbound, *transceiver, sent);
      // webrtcbin 1.22 leaves these at zero for its own senders.
      outbound->members["packetsSent"] = transceiver->packetsSent();
      outbound->members["bytesSent"] = transceiver->bytesSent();
      outbound->members["active"] = transceiver->senderActive();
    }
  }
  // webrtcbin knows packets; frames, decoding and freezes are ours.
  for (const auto& transceiver : transceivers) {
    auto stream = transceiver->videoReceiveStream();
    if (!stream) continue;
    uint32_t ssrc = stream->remoteSsrc();
    Stats* inbound = nullptr;
    for (const Stats* candidate : report->ofType("inbound-rtp"))
      if (ssrcOf(*candidate) == ssrc) inbound = report->find(candidate->id);
    if (inbound) {
      addVideoCounts(*inbound, *transceiver, *stream);
    } else {
      Stats made;
      made.id = "inbound-rtp-video-" + transceiver->mid().value_or(std::to_string(ssrc));
      made.type = "inbound-rtp";
      made.timestampUs = now;
      if (ssrc) made.members["ssrc"] = static_cast<uint64_t>(ssrc);
      addVideoCounts(made, *transceiver, *stream);
      report->add(std::move(made));
    }
  }
  nameStreams(*report, transceivers, context.negotiatedSdp);
  remoteTimestampsInMilliseconds(*report);
  return report;
}

}  // namespace rtc
