#include "StatsCollector.h"

#include <gst/gst.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <chrono>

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

std::shared_ptr<StatsReport> StatsCollector::build(const GstStructure* gstStats,
                                                   const std::vector<std::shared_ptr<RtpTransceiver>>& transceivers) {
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
  // webrtcbin 1.22 types the two ends of a pair the wrong way round; the
  // pair says which end is local.
  for (const Stats* pair : report->ofType("candidate-pair")) {
    auto local = pair->text("localCandidateId");
    auto remote = pair->text("remoteCandidateId");
    if (Stats* s = local ? report->find(*local) : nullptr) s->type = "local-candidate";
    if (Stats* s = remote ? report->find(*remote) : nullptr) s->type = "remote-candidate";
  }
  // The kind and mid of audio streams, known from the remote description.
  for (const auto& transceiver : transceivers) {
    uint32_t ssrc = transceiver->remoteSsrc();
    if (!transceiver->audioReceiveStream() || !ssrc) continue;
    for (const Stats* candidate : report->ofType("inbound-rtp")) {
      auto value = candidate->number("ssrc");
      if (!value || static_cast<uint32_t>(*value) != ssrc) continue;
      Stats* inbound = report->find(candidate->id);
      inbound->members["kind"] = std::string("audio");
      if (auto mid = transceiver->mid()) inbound->members["mid"] = *mid;
    }
  }
  // Frames out of our encoders, on the sender's outbound-rtp.
  for (const auto& transceiver : transceivers) {
    uint32_t ssrc = transceiver->localSsrc();
    if (!ssrc) continue;
    for (const Stats* candidate : report->ofType("outbound-rtp")) {
      auto value = candidate->number("ssrc");
      if (!value || static_cast<uint32_t>(*value) != ssrc) continue;
      Stats* outbound = report->find(candidate->id);
      if (auto mid = transceiver->mid()) outbound->members["mid"] = *mid;
      outbound->members["framesEncoded"] = transceiver->framesEncoded();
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
    for (const Stats* candidate : report->ofType("inbound-rtp")) {
      auto value = candidate->number("ssrc");
      if (value && static_cast<uint32_t>(*value) == ssrc) inbound = report->find(candidate->id);
    }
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
  return report;
}

}  // namespace rtc
