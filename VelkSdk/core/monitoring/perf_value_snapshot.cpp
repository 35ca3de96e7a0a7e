/*
 * Turns a snapshot's figures into JSON records and a one-line text. Each record starts from the
 * session-wide fields of GetSharedFields; GetVideoStreamFields adds those of one stream.
 * GetAllStreamRecords picks the shape by stream count: a bare shared record, one record per
 * stream, or a single summary that AppendWorstTracks completes. GetFirstStreamRecord gives one
 * record whatever the count. The methods are const and only read the snapshot, so they can be
 * called in any order.
 */
#include <algorithm>
#include <limits>
#include <vector>

#include "core/monitoring/perf_value.h"
#include "core/monitoring/report_keys.h"
#include "utils/string_util.h"

namespace velksdk {
namespace {

namespace key = report::key;

// Joins the sides as text: 1280 and 720 give "1280x720", and a size still at zero gives "0x0".
std::string Resolution(uint64_t width, uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Naming the 64-bit JSON type selects one Json::Value constructor and keeps counters above
// 4294967295 whole.
Json::Value U64(uint64_t value) { return Json::Value(Json::UInt64(value)); }
Json::Value I64(int64_t value) { return Json::Value(Json::Int64(value)); }

}  // namespace

// Holds only figures that belong to no single video stream, because GetAllStreamRecords copies the
// result into every record it builds.
Json::Value PerfValueSnapshot::GetSharedFields() const {
  Json::Value r(Json::objectValue);
  r[key::STUN_PING_REQ] = stun_ping_req_;
  r[key::STUN_PING_RESP] = stun_ping_resp_;
  r[key::CPU] = static_cast<double>(cpu_usage_value_);
  r[key::GPU] = gpu_usage_;
  r[key::LOAD_COST] = I64(ice_connect_cost_);
  r[key::FIRST_VIDEO_PACKET_RECEIVED] = I64(firstVideoPacketReceived_);
  r[key::FIRST_AUDIO_PACKET_RECEIVED] = I64(firstAudioPacketReceived_);
  r[key::FIRST_FRAME] = I64(firstFrameRenderDelay_);
  r[key::SERVER_SESSION] = I64(serverSessionTime_);
  r[key::INPUT_DELAY] = I64(inputDelay_);
  // The "rtt" field comes from hb_cost_; raw_rtt_ and edge_rtt_ are separate figures with keys of
  // their own.
  r[key::RTT] = I64(hb_cost_);
  r[key::RAW_RTT] = I64(raw_rtt_);
  r[key::EDGE_RTT] = I64(edge_rtt_);
  r[key::AUDIO_CODEC_NAME] = audio_codec_name_;
  r[key::AUDIO_PACKET_LOST] = audio_packets_lost_;
  r[key::AUDIO_PACKET_RECV] = U64(audio_packets_received_);
  r[key::AUDIO_PACKET_SENT] = U64(audio_packets_sent_);
  r[key::FRAME_SENT_RESOLUTION] = Resolution(frame_sent_width_, frame_sent_height_);
  r[key::FRAMES_SENT] = U64(frames_sent_);
  r[key::FRAMES_ENCODED] = U64(frames_encoded_);
  r[key::FPS_SENT] = I64(fps_sent_);
  r[key::VIDEO_BYTES_SENT] = U64(video_bytes_sent_);
  r[key::VIDEO_PACK_SENT] = U64(video_packets_sent_);
  return r;
}

Json::Value PerfValueSnapshot::GetVideoStreamFields(const VideoStreamPerfValue& s) const {
  Json::Value r(Json::objectValue);
  // The map is searched with find because this method is const and operator[] would insert. A
  // stream whose ssrc has no mapping gets an empty host name.
  auto host = ssrc_instance_map_.find(s.ssrc);
  r[key::HOST_NAME] = host == ssrc_instance_map_.end() ? std::string() : host->second;
  auto index = track_index_map_.find(s.track_id);
  // A track missing from the map is reported as "track_0", the same text as a track mapped to
  // index 0, so that value alone doesn't prove a mapping exists.
  r[key::VIDEO_TRACK_INDEX] = "track_" + std::to_string(index == track_index_map_.end() ? 0 : index->second);
  r[key::FRAME_RESOLUTION] = Resolution(s.frame_width, s.frame_height);
  r[key::FRAMES_DECODED] = U64(s.frames_decoded);
  r[key::KEY_FRAMES_DECODED] = U64(s.key_frames_decoded);
  r[key::FRAMES_DROPPED] = U64(s.frames_dropped);
  r[key::FRAMES_RECEIVED] = U64(s.frames_received);
  r[key::VIDEO_PACK_RECV] = U64(s.packets_received);
  r[key::VIDEO_PACK_LOST] = s.packets_lost;
  r[key::NACK] = U64(s.nack_count);
  r[key::FIR] = U64(s.fir_count);
  r[key::PLI] = U64(s.pli_count);
  r[key::BYTES_RECV] = U64(s.bytes_received);
  r[key::BITRATE] = I64(s.bitrate);
  r[key::VIDEO_STREAM_BITRATE_RECV] = I64(s.bitrate);
  r[key::FREEZE_COUNT] = U64(s.freeze_count);
  r[key::TOTAL_FREEZES_DURATION] = s.total_freezes_duration;
  r[key::FREEZE_COUNT_DELTA] = I64(s.freeze_count_delta);
  r[key::FREEZE_DURATION_DELTA] = s.freeze_duration_delta;
  r[key::FREEZE_RATIO] = s.freeze_ratio;
  r[key::FRAMES_DROPPED_DELTA] = I64(s.frames_dropped_delta);
  r[key::PAUSE_COUNT] = U64(s.pause_count);
  r[key::TOTAL_PAUSES_DURATION] = s.total_pauses_duration;
  r[key::JITTER_BUFFER_DELAY] = s.jitter_buffer_ms;
  // Scaled by 1000, so 0.012 goes out as 12. The jitter buffer and decode figures around it are
  // sent as they are stored.
  r[key::JITTER] = s.jitter * 1000;
  r[key::AVG_DECODE_TIME] = s.decode_ms;
  r[key::NATIVE_FPS] = I64(s.native_fps);
  r[key::CODEC_IMPL] = s.decoder_implementation;
  r[key::RECEIVE_FRAME_RATE] = I64(s.receive_frame_rate);
  r[key::DECODED_FRAME_RATE] = I64(s.decoded_frame_rate);
  r[key::PACKET_LOSS_RATE_PER_SECOND] = s.packet_loss_rate;
  r[key::NACK_RATE_PER_SECOND] = s.nack_rate;
  r[key::VIDEO_CODEC_NAME] = s.codec_name;
  return r;
}

// Returns an array with at least one record. With a threshold of 4, four streams give four
// records, while five give one summary record.
Json::Value PerfValueSnapshot::GetAllStreamRecords(int threshold) const {
  Json::Value records(Json::arrayValue);
  const Json::Value shared = GetSharedFields();
  // Without streams the shared figures still go out, and the summary path below can rely on
  // videoStreams_.begin() being valid.
  if (videoStreams_.empty()) {
    records.append(shared);
    return records;
  }
  // The size is cast to int so that a negative threshold compares as negative; in an unsigned
  // comparison it would become a huge limit.
  if (static_cast<int>(videoStreams_.size()) <= threshold) {
    for (const auto& [ssrc, stream] : videoStreams_) {
      Json::Value record = shared;
      const Json::Value fields = GetVideoStreamFields(stream);
      // A stream field would overwrite a shared field of the same name. The two key sets don't
      // overlap today, and a new key has to keep it that way.
      for (const auto& name : fields.getMemberNames()) record[name] = fields[name];
      records.append(record);
    }
    return records;
  }
  Json::Value record = shared;
  record[key::TOTAL_VIDEO_TRACKS] = totalVideoTracks_;
  record[key::BOUND_TRACKS] = bound_tracks_;
  record[key::UNBOUND_TRACKS] = unbound_tracks_;
  record[key::TOTAL_INSTANCE_COUNT] = total_instance_count_;
  record[key::TOTAL_PKT_RECV_DELTA] = I64(total_pkt_recv_delta_);
  record[key::TOTAL_PKT_LOST_DELTA] = I64(total_pkt_lost_delta_);
  record[key::TOTAL_FRM_RX_DELTA] = I64(total_frm_rx_delta_);
  // The cast keeps the fraction: 90 frames over 4 bound tracks give 22.5. Without bound tracks the
  // result is 0.0 instead of a division by zero.
  record[key::FRM_PER_TRACK] =
      bound_tracks_ > 0 ? static_cast<double>(total_frm_rx_delta_) / bound_tracks_ : 0.0;
  record[key::BITRATE] = I64(videoBitrate_);
  record[key::MIN_VIDEO_STREAM_BITRATE] = I64(min_video_bitrate_);
  record[key::MAX_VIDEO_STREAM_BITRATE] = I64(max_video_bitrate_);
  record[key::AVG_VIDEO_STREAM_BITRATE] = I64(avg_video_bitrate_);
  // Decoder and resolution in the summary describe just the first stream in map order, not an
  // aggregate over all of them.
  const VideoStreamPerfValue& first = videoStreams_.begin()->second;
  record[key::CODEC_IMPL] = first.decoder_implementation;
  record[key::FRAME_RESOLUTION] = Resolution(first.frame_width, first.frame_height);
  AppendWorstTracks(record);
  records.append(record);
  return records;
}

// Adds up to five bound streams that received the fewest frames in the delta, worst first. Deltas
// of 30, 0 and 12 are listed as 0,12,30. The four lists run in parallel: the same position in each
// belongs to the same stream.
void PerfValueSnapshot::AppendWorstTracks(Json::Value& record) const {
  struct TrackRank {
    const VideoStreamPerfValue* stream;
    int64_t frames_received_delta;
  };
  std::vector<TrackRank> ranks;
  // The ranks point into videoStreams_ rather than copy the streams, which holds as long as the
  // map isn't changed before the lists are built.
  for (const auto& [ssrc, stream] : videoStreams_)
    if (IsBoundInstanceId(stream.instance_id)) ranks.push_back({&stream, stream.frames_received_delta});
  // With no bound stream the four fields are left out altogether, not sent empty.
  if (ranks.empty()) return;
  std::sort(ranks.begin(), ranks.end(), [](const TrackRank& a, const TrackRank& b) {
    if (a.frames_received_delta != b.frames_received_delta) return a.frames_received_delta < b.frames_received_delta;
    // std::sort doesn't keep the order of equal elements, so ties are settled by instance id to
    // give the same list for the same figures.
    return a.stream->instance_id < b.stream->instance_id;
  });
  ranks.resize(std::min<size_t>(ranks.size(), 5));
  std::vector<std::string> ids, frames, bitrates, lost;
  for (const TrackRank& rank : ranks) {
    ids.push_back(rank.stream->instance_id);
    frames.push_back(std::to_string(rank.frames_received_delta));
    bitrates.push_back(std::to_string(rank.stream->bitrate));
    lost.push_back(std::to_string(rank.stream->packets_lost_delta));
  }
  record[key::WORST_TRACK_IDS] = StringUtil::Join(ids, ",");
  record[key::WORST_TRACK_FRM_DELTA] = StringUtil::Join(frames, ",");
  record[key::WORST_TRACK_BITRATE] = StringUtil::Join(bitrates, ",");
  record[key::WORST_TRACK_PKT_LOST_DELTA] = StringUtil::Join(lost, ",");
}

// Same merge as the per-stream branch of GetAllStreamRecords, but for the first stream only and
// returned as a bare object instead of an array.
Json::Value PerfValueSnapshot::GetFirstStreamRecord() const {
  Json::Value record = GetSharedFields();
  if (videoStreams_.empty()) return record;
  const Json::Value fields = GetVideoStreamFields(videoStreams_.begin()->second);
  for (const auto& name : fields.getMemberNames()) record[name] = fields[name];
  return record;
}

std::string PerfValueSnapshot::ToString() const {
  // The value type is int64_t for the whole table, and braces forbid narrowing, hence the casts on
  // the unsigned entries.
  const std::vector<std::pair<const char*, int64_t>> items = {
      {"firstFrameRenderDelay_: ", firstFrameRenderDelay_},
      {"firstVideoPacketReceived_: ", firstVideoPacketReceived_},
      {"ice_connect_cost_: ", ice_connect_cost_},
      {"serverSessionTime_: ", serverSessionTime_},
      {"inputDelay_: ", inputDelay_},
      {"raw_rtt_: ", raw_rtt_},
      {"edge_rtt_: ", edge_rtt_},
      {"proxy_delay_: ", proxy_delay_},
      {"bitrate_: ", bitrate_},
      {"videoBitrate_: ", videoBitrate_},
      {"bytesReceived_: ", static_cast<int64_t>(bytesReceived_)},
      {"playTime_: ", playTime_},
      {"timestamp_: ", timestamp_},
      {"totalVideoTracks_: ", totalVideoTracks_},
      {"videoStreams_: ", static_cast<int64_t>(videoStreams_.size())}};
  std::vector<std::string> parts;
  for (const auto& [label, value] : items) parts.push_back(label + std::to_string(value));
  return StringUtil::Join(parts, ", ");
}

}  // namespace velksdk
