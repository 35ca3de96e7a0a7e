/*
 * Holds the figures of one report between parsing and calculation. Most counters are running
 * totals, so a rate comes from comparing two records. Fields start at zero or empty, which makes a
 * member the report lacked look the same as a reported zero.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace velksdk {

// The raw counters of one inbound video stream in one statistics report.
struct VideoStreamStats {
  std::string ssrc;
  // Links the stream to a separate track object, whose id it equals.
  std::string track_id;
  std::string codec_name;
  uint64_t packets_received = 0;
  // Signed, because RTP's cumulative loss can drop below zero when duplicates arrive.
  int32_t packets_lost = 0;
  uint64_t nack_count = 0;
  uint64_t fir_count = 0;
  uint64_t pli_count = 0;
  uint64_t bytes_received = 0;
  uint64_t frame_width = 0;
  uint64_t frame_height = 0;
  uint64_t frames_received = 0;
  uint64_t frames_decoded = 0;
  uint64_t key_frames_decoded = 0;
  uint64_t frames_dropped = 0;
  uint64_t freeze_count = 0;
  double total_freezes_duration = 0;
  uint64_t pause_count = 0;
  double total_pauses_duration = 0;
  // Seconds summed over all emitted frames; an average needs jitter_buffer_emitted_count.
  double jitter_buffer_delay = 0;
  uint64_t jitter_buffer_emitted_count = 0;
  std::string decoder_implementation;
  double total_decode_time = 0;
  double jitter = 0;
  int64_t frames_per_second = 0;
};

// What one statistics report says, copied member by member.
struct StatsRecord {
  int64_t timestamp_us = 0;
  // Keyed by decimal ssrc, or by the track's stats id when no inbound stream names that track.
  std::map<std::string, VideoStreamStats> video_streams;
  uint64_t bytes_received = 0;
  int64_t rtt_ms = 0;
  uint64_t stun_responses_received = 0;
  uint64_t stun_requests_sent = 0;
  uint64_t audio_packets_received = 0;
  int32_t audio_packets_lost = 0;
  uint64_t audio_packets_sent = 0;
  std::string audio_codec_name;
  uint64_t video_packets_sent = 0;
  uint64_t video_bytes_sent = 0;
  uint64_t frames_sent = 0;
  uint64_t frames_encoded = 0;
  uint64_t frame_sent_width = 0;
  uint64_t frame_sent_height = 0;
  int64_t fps_sent = 0;
};

}  // namespace velksdk
