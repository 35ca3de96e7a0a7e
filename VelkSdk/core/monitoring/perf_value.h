/*
 * Holds the figures of a streaming session in two forms that share one set of fields. PerfValue is
 * the mutable form that a collector keeps updating under its lock; MakeSnapshot copies its fields
 * into a PerfValueSnapshot, which can then be read on other threads without that lock. The report
 * records are built from the snapshot, so those made from one snapshot agree with each other.
 * Per-stream figures travel inside the shared fields and are copied along with them.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <json/value.h>

namespace velksdk {

// One received video stream's figures: counters copied from the statistics
// and the interval figures against the previous report.
struct VideoStreamPerfValue {
  std::string ssrc;
  std::string track_id;
  // May be empty or a placeholder; IsBoundInstanceId tells whether it names a real instance.
  std::string instance_id;
  int64_t bitrate = 0;
  uint64_t frames_decoded = 0;
  uint64_t key_frames_decoded = 0;
  uint64_t frames_dropped = 0;
  uint64_t frames_received = 0;
  // Signed because RTP counts loss as expected minus received packets, and duplicates can push
  // that below zero: 100 expected and 102 received give -2.
  int32_t packets_lost = 0;
  uint64_t packets_received = 0;
  uint64_t frame_width = 0;
  uint64_t frame_height = 0;
  uint64_t nack_count = 0;
  uint64_t fir_count = 0;
  uint64_t pli_count = 0;
  uint64_t freeze_count = 0;
  double total_freezes_duration = 0;
  double jitter_buffer_delay = 0;
  uint64_t jitter_buffer_emitted_count = 0;
  double jitter_buffer_ms = 0;
  double decode_ms = 0;
  double jitter = 0;
  std::string decoder_implementation;
  std::string codec_name;
  double total_decode_time = 0;
  int64_t receive_frame_rate = 0;
  int64_t decoded_frame_rate = 0;
  int64_t native_fps = 0;
  uint64_t bytes_received = 0;
  double packet_loss_rate = 0;
  double nack_rate = 0;
  // The deltas are signed, unlike most of the totals above, so a counter that restarts lower can
  // be held as a negative difference instead of a huge one.
  int64_t frames_received_delta = 0;
  int64_t packets_received_delta = 0;
  int64_t packets_lost_delta = 0;
  int64_t freeze_count_delta = 0;
  double freeze_duration_delta = 0;
  double freeze_ratio = 0;
  int64_t frames_dropped_delta = 0;
  uint64_t pause_count = 0;
  double total_pauses_duration = 0;
};

// Fields a snapshot shares with the accumulating figures.
struct PerfValueFields {
  // For this and the two first-packet figures 0 means not measured yet; the collector's setters
  // keep the first positive value and ignore later ones.
  int64_t firstFrameRenderDelay_ = 0;
  int64_t firstAudioPacketReceived_ = 0;
  int64_t firstVideoPacketReceived_ = 0;
  int64_t ice_connect_cost_ = 0;
  int64_t serverSessionTime_ = 0;
  // Kept as the text that was delivered; MakeSnapshot turns it into the number in
  // cpu_usage_value_.
  std::string cpu_usage_;
  std::string gpu_usage_;
  int64_t inputDelay_ = 0;
  // The collector stores values from 0 to 600000 and puts 0 in place of any other.
  int64_t hb_cost_ = 0;
  std::string audio_codec_name_;
  std::map<std::string, VideoStreamPerfValue> videoStreams_;
  // Keyed by the ssrc in decimal text, so a lookup has to convert the number with std::to_string
  // first.
  std::map<std::string, std::string> ssrc_instance_map_;
  std::map<std::string, int32_t> track_index_map_;
  int64_t bitrate_ = 0;
  int64_t videoBitrate_ = 0;
  int64_t min_video_bitrate_ = 0;
  int64_t max_video_bitrate_ = 0;
  int64_t avg_video_bitrate_ = 0;
  uint64_t video_packets_sent_ = 0;
  uint64_t video_bytes_sent_ = 0;
  uint64_t frames_sent_ = 0;
  uint64_t frames_encoded_ = 0;
  uint64_t frame_sent_width_ = 0;
  uint64_t frame_sent_height_ = 0;
  int64_t fps_sent_ = 0;
  int64_t raw_rtt_ = 0;
  int64_t edge_rtt_ = 0;
  int64_t proxy_delay_ = 0;
  int32_t audio_packets_lost_ = 0;
  uint64_t audio_packets_received_ = 0;
  uint64_t audio_packets_sent_ = 0;
  uint64_t bytesReceived_ = 0;
  int64_t playTime_ = 0;
  int64_t timestamp_ = 0;
  int32_t stun_ping_req_ = 0;
  int32_t stun_ping_resp_ = 0;
  int32_t totalVideoTracks_ = 0;
  int32_t bound_tracks_ = 0;
  int32_t unbound_tracks_ = 0;
  int32_t total_instance_count_ = 0;
  int64_t total_pkt_recv_delta_ = 0;
  int64_t total_frm_rx_delta_ = 0;
  int64_t total_pkt_lost_delta_ = 0;
};

// An immutable copy handed out once per statistics report, with the report
// records built from it.
class PerfValueSnapshot : public PerfValueFields {
 public:
  // Takes the field base rather than a PerfValue, so a snapshot can also be made from another
  // snapshot, as the collector does when it amends one.
  explicit PerfValueSnapshot(const PerfValueFields& fields, float cpuUsageValue)
      : PerfValueFields(fields), cpu_usage_value_(cpuUsageValue) {}

  Json::Value GetSharedFields() const;
  Json::Value GetVideoStreamFields(const VideoStreamPerfValue& stream) const;
  Json::Value GetAllStreamRecords(int threshold) const;
  void AppendWorstTracks(Json::Value& record) const;
  Json::Value GetFirstStreamRecord() const;
  std::string ToString() const;

  const float cpu_usage_value_;
};

// A session's accumulating figures; read and written only under its
// collector's lock.
class PerfValue : public PerfValueFields {
 public:
  // Reads every field without locking, so the caller has to hold the collector's lock for the
  // whole call.
  std::shared_ptr<const PerfValueSnapshot> MakeSnapshot() const;
  static float ConvertStringToFloat(const std::string& text);
};

// Streams not yet bound to an instance carry an empty or a placeholder id.
bool IsBoundInstanceId(const std::string& instanceId);

}  // namespace velksdk
