/*
 * Translates a WebRTC statistics report into a StatsRecord, one kind of statistics object at a
 * time. The order matters: codecs come first because the RTP streams refer to them by id, and
 * video tracks come last because they are matched to inbound streams already in the record.
 * Members are looked up by their standard names. Codec names outlive a single report in
 * codec_names_; everything else goes into the record passed in.
 */
#include "core/monitoring/stats_parser.h"

#include <type_traits>

namespace velksdk {
namespace {

// Copies one named member into target and leaves target alone when the member is absent. The
// branches are chosen at compile time for each pair of types, so text goes only into a string and
// other values only into a number; a mismatch is skipped silently.
template <class T>
void Copy(const rtc::Stats& stats, const char* name, T& target) {
  auto it = stats.members.find(name);
  if (it == stats.members.end()) return;
  std::visit(
      [&target](const auto& value) {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string>) {
          if constexpr (std::is_same_v<V, std::string>) target = value;
        } else if constexpr (!std::is_same_v<V, std::string>) {
          // Doubles toward zero; 32-bit counters widen.
          target = static_cast<T>(value);
        }
      },
      it->second);
}

// Frame size, counts, freezes, pauses and the jitter buffer.
void CopyFrameCounts(const rtc::Stats& stats, VideoStreamStats& stream) {
  Copy(stats, "frameWidth", stream.frame_width);
  Copy(stats, "frameHeight", stream.frame_height);
  Copy(stats, "framesReceived", stream.frames_received);
  Copy(stats, "framesDecoded", stream.frames_decoded);
  Copy(stats, "framesDropped", stream.frames_dropped);
  Copy(stats, "freezeCount", stream.freeze_count);
  Copy(stats, "totalFreezesDuration", stream.total_freezes_duration);
  Copy(stats, "pauseCount", stream.pause_count);
  Copy(stats, "totalPausesDuration", stream.total_pauses_duration);
  Copy(stats, "jitterBufferDelay", stream.jitter_buffer_delay);
  Copy(stats, "jitterBufferEmittedCount", stream.jitter_buffer_emitted_count);
}

// A missing kind reads as empty text, which matches neither audio nor video, so such an object is
// passed over.
std::string Kind(const rtc::Stats& stats) { return stats.text("kind").value_or(""); }

}  // namespace

void StatsParser::ParseReport(const std::shared_ptr<StatsRecord>& record,
                              const std::shared_ptr<const rtc::StatsReport>& report) {
  if (!record || !report) return;
  record->timestamp_us = report->timestampUs();
  // Must precede the RTP loops, or a codec first seen in this report would not be found by
  // CopyCodecName.
  for (const rtc::Stats* s : report->ofType("codec")) ParseCodecStats(*s);
  for (const rtc::Stats* s : report->ofType("transport")) ParseTransportStats(*record, *s);
  for (const rtc::Stats* s : report->ofType("candidate-pair")) ParseCandidateStats(*record, *s);
  for (const rtc::Stats* s : report->ofType("inbound-rtp")) {
    const std::string kind = Kind(*s);
    if (kind == "audio") ParseInBoundAudioStats(*record, *s);
    else if (kind == "video") ParseInBoundVideoStats(*record, *s);
  }
  for (const rtc::Stats* s : report->ofType("outbound-rtp")) {
    const std::string kind = Kind(*s);
    if (kind == "audio") ParseOutboundAudioStats(*record, *s);
    else if (kind == "video") ParseOutboundVideoStats(*record, *s);
  }
  // Must follow the inbound loop, which creates the streams and the track ids that the tracks are
  // matched against.
  for (const rtc::Stats* s : report->ofType("track"))
    if (Kind(*s) == "video") ParseVideoTrackStats(*record, *s);
}

void StatsParser::ParseCodecStats(const rtc::Stats& stats) {
  auto mime = stats.text("mimeType");
  // Incomplete entries are skipped, so they cannot replace a name already known.
  if (!stats.id.empty() && mime && !mime->empty()) codec_names_[stats.id] = *mime;
}

void StatsParser::ParseTransportStats(StatsRecord& record, const rtc::Stats& stats) {
  Copy(stats, "bytesReceived", record.bytes_received);
}

void StatsParser::ParseCandidateStats(StatsRecord& record, const rtc::Stats& stats) {
  // Reported in seconds and kept in whole milliseconds, with the fraction cut: 0.0457 becomes 45.
  if (auto rtt = stats.number("currentRoundTripTime")) record.rtt_ms = static_cast<int64_t>(*rtt * 1000);
  Copy(stats, "responsesReceived", record.stun_responses_received);
  Copy(stats, "requestsSent", record.stun_requests_sent);
}

// Resolves the stream's codecId through codec_names_. Without an id, or with an unknown one, the
// target keeps its value.
void StatsParser::CopyCodecName(const rtc::Stats& stats, std::string& target) const {
  auto codecId = stats.text("codecId");
  if (!codecId) return;
  auto found = codec_names_.find(*codecId);
  if (found != codec_names_.end()) target = found->second;
}

void StatsParser::ParseInBoundAudioStats(StatsRecord& record, const rtc::Stats& stats) {
  Copy(stats, "packetsReceived", record.audio_packets_received);
  Copy(stats, "packetsLost", record.audio_packets_lost);
  CopyCodecName(stats, record.audio_codec_name);
}

void StatsParser::ParseInBoundVideoStats(StatsRecord& record, const rtc::Stats& stats) {
  uint64_t ssrc = 0;
  // The ssrc is the stream's key in the record, so an object without one cannot be stored.
  if (!stats.has("ssrc")) return;
  Copy(stats, "ssrc", ssrc);
  // An SSRC is an unsigned 32-bit number; the cast also brings a value held as signed into that
  // range, so -2 becomes 4294967294. The decimal text is what the calculator uses to look up
  // bindings and the previous record.
  const std::string key = std::to_string(static_cast<uint32_t>(ssrc));
  VideoStreamStats& stream = record.video_streams[key];
  stream.ssrc = key;
  Copy(stats, "trackId", stream.track_id);
  Copy(stats, "packetsReceived", stream.packets_received);
  Copy(stats, "packetsLost", stream.packets_lost);
  Copy(stats, "nackCount", stream.nack_count);
  Copy(stats, "firCount", stream.fir_count);
  Copy(stats, "pliCount", stream.pli_count);
  Copy(stats, "bytesReceived", stream.bytes_received);
  CopyCodecName(stats, stream.codec_name);
  Copy(stats, "decoderImplementation", stream.decoder_implementation);
  Copy(stats, "totalDecodeTime", stream.total_decode_time);
  Copy(stats, "keyFramesDecoded", stream.key_frames_decoded);
  Copy(stats, "jitter", stream.jitter);
  Copy(stats, "framesPerSecond", stream.frames_per_second);
  // The WebRTC layer keeps frame counts on the inbound stream itself (there
  // is no "track" object); a track object, read later, still wins.
  CopyFrameCounts(stats, stream);
}

void StatsParser::ParseOutboundAudioStats(StatsRecord& record, const rtc::Stats& stats) {
  Copy(stats, "packetsSent", record.audio_packets_sent);
}

void StatsParser::ParseOutboundVideoStats(StatsRecord& record, const rtc::Stats& stats) {
  Copy(stats, "packetsSent", record.video_packets_sent);
  Copy(stats, "bytesSent", record.video_bytes_sent);
  Copy(stats, "framesSent", record.frames_sent);
  Copy(stats, "framesEncoded", record.frames_encoded);
  Copy(stats, "frameWidth", record.frame_sent_width);
  Copy(stats, "frameHeight", record.frame_sent_height);
  Copy(stats, "framesPerSecond", record.fps_sent);
}

// Lays a track object's frame counts over the inbound stream that names it through trackId. Fields
// the track does not define keep the inbound stream's values.
void StatsParser::ParseVideoTrackStats(StatsRecord& record, const rtc::Stats& stats) {
  if (stats.id.empty()) return;
  VideoStreamStats* stream = nullptr;
  for (auto& [key, candidate] : record.video_streams) {
    if (candidate.track_id == stats.id) {
      stream = &candidate;
      break;
    }
  }
  // With no inbound stream naming this track, it gets an entry of its own under its stats id
  // instead of an ssrc. Its ssrc field stays empty and only the frame counts are filled.
  if (!stream) {
    stream = &record.video_streams[stats.id];
    stream->track_id = stats.id;
  }
  CopyFrameCounts(stats, *stream);
}

}  // namespace velksdk
