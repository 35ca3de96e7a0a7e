/*
 * Flattens one statistics report about the sent camera video into a single JSON object and hands
 * it to onJson as compact text. Four tables pair a short output key with a statistics member and a
 * conversion; build walks the report by object type and lets write copy each table's members. All
 * sections share one flat object, so output keys must stay unique across the tables.
 */
#include "CamSendProbeCollector.h"

#include "StatsValues.h"
#include "VornJson.h"
#include "VornLog.h"

namespace corvane {

using namespace vornstats;

namespace {

// How valueOf turns a member into JSON. The numeric kinds all start from the same number and
// differ in the JSON type, in truncation and in what happens to a negative value.
enum class As { kReal, kUnsigned, kUnsigned64, kInteger, kText };

struct Field {
  const char* key;
  const char* source;
  As as;
};

// Table order is the order of the sources in the object.
const Field kSource[] = {{"srcFps", "framesPerSecond", As::kReal},
                         {"srcFrames", "frames", As::kUnsigned},
                         {"srcW", "width", As::kUnsigned},
                         {"srcH", "height", As::kUnsigned}};
const Field kOutbound[] = {{"w", "frameWidth", As::kUnsigned},
                           {"h", "frameHeight", As::kUnsigned},
                           {"fps", "framesPerSecond", As::kReal},
                           {"encoded", "framesEncoded", As::kUnsigned},
                           {"sent", "framesSent", As::kUnsigned},
                           {"keys", "keyFramesEncoded", As::kUnsigned},
                           {"huge", "hugeFramesSent", As::kUnsigned},
                           {"encTime", "totalEncodeTime", As::kReal},
                           {"qlr", "qualityLimitationReason", As::kText},
                           {"qlrChanges", "qualityLimitationResolutionChanges", As::kUnsigned},
                           {"targetBps", "targetBitrate", As::kReal},
                           {"bytes", "bytesSent", As::kUnsigned64},
                           {"pkts", "packetsSent", As::kUnsigned64},
                           {"rtx", "retransmittedPacketsSent", As::kUnsigned64},
                           {"nack", "nackCount", As::kUnsigned},
                           {"pli", "pliCount", As::kUnsigned},
                           {"fir", "firCount", As::kUnsigned},
                           {"enc", "encoderImplementation", As::kText},
                           {"sendDelay", "totalPacketSendDelay", As::kReal}};
const Field kRemoteInbound[] = {{"rLost", "packetsLost", As::kInteger},
                                {"rFrac", "fractionLost", As::kReal},
                                {"rRtt", "roundTripTime", As::kReal}};
const Field kPair[] = {{"aob", "availableOutgoingBitrate", As::kReal}};

// A missing member still produces a value: 0 for numbers, an empty string for text. A reader of
// the log thus cannot tell a true zero from a member the layer did not report.
Json::Value valueOf(const rtc::Stats& stats, const Field& field) {
  auto number = stats.number(field.source);
  switch (field.as) {
    case As::kReal:
      return number.value_or(0.0);
    // Negative input is replaced by 0 before the cast, since converting a negative double to an
    // unsigned type is undefined. A fraction is cut off, so 29.9 becomes 29.
    case As::kUnsigned:
      return Json::UInt(number && *number > 0 ? static_cast<Json::UInt>(*number) : 0);
    case As::kUnsigned64:
      return Json::UInt64(number && *number > 0 ? static_cast<Json::UInt64>(*number) : 0);
    // The sign is kept here because packetsLost can be negative: RTP receivers count duplicates as
    // received.
    case As::kInteger:
      return Json::Int64(number ? static_cast<Json::Int64>(*number) : 0);
    case As::kText:
      return textOr(stats, field.source);
  }
  return Json::Value();
}

// Writes every key of the table, replacing values already there. With several matching objects in
// a report, such as two video outbound streams, the last one visited wins; nothing is summed.
template <size_t N>
void write(Json::Value& out, const rtc::Stats& stats, const Field (&fields)[N]) {
  for (const Field& field : fields) out[field.key] = valueOf(stats, field);
}

}  // namespace

// A section with no matching object leaves its keys out entirely, whereas a matching object with
// missing members yields zeros and empty strings.
Json::Value CamSendProbeCollector::build(const rtc::StatsReport& report) {
  Json::Value out(Json::objectValue);
  // The layer reports the whole connection, not one sender: a microphone's
  // source must not stand in for the camera's.
  for (const rtc::Stats* source : report.ofType("media-source"))
    if (source->text("kind") != std::string("audio")) write(out, *source, kSource);
  // Stricter than the source test above: an object without a kind passes there, but isVideo
  // refuses it.
  for (const rtc::Stats* outbound : report.ofType("outbound-rtp"))
    if (isVideo(*outbound)) write(out, *outbound, kOutbound);
  for (const rtc::Stats* remote : report.ofType("remote-inbound-rtp"))
    if (isVideo(*remote)) write(out, *remote, kRemoteInbound);
  // A pair without the nominated flag counts as not nominated.
  for (const rtc::Stats* pair : report.ofType("candidate-pair"))
    if (flag(*pair, "nominated").value_or(false)) write(out, *pair, kPair);
  return out;
}

// onJson has to be set before the report arrives; otherwise the report is dropped with an error in
// the log.
void CamSendProbeCollector::OnStatsDelivered(const rtc::StatsReport& report) {
  if (!onJson) {
    vornLog(spdlog::level::err, "CamSendProbeCollector delivered without a callback");
    return;
  }
  onJson(vornWriteCompact(build(report)));
}

// The collector must already be owned by a shared_ptr, or shared_from_this throws.
rtc::StatsCallback CamSendProbeCollector::callback() { return vornstats::deliverTo(shared_from_this()); }

}  // namespace corvane
