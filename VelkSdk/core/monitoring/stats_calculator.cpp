/*
 * Fills a PerfValue from the current statistics record. Plain counters are copied first and the
 * stream map is rebuilt; then the differences to the previous record give per-stream rates, and
 * those deltas are summed over the bound streams. Bit rates and the edge round trip come last. The
 * records hold running totals, so each rate needs two of them, and the caller must hold the
 * PerfValue's lock throughout.
 */
#include "core/monitoring/stats_calculator.h"

#include <limits>

namespace velksdk {
namespace {

// Converts before subtracting, so a counter that went back gives a small negative number instead
// of a huge unsigned one: 5 after 8 yields -3.
int64_t Delta(uint64_t current, uint64_t previous) {
  return static_cast<int64_t>(current) - static_cast<int64_t>(previous);
}

}  // namespace

StatsCalculator::StatsCalculator(std::shared_ptr<IEdgeRttCalculator> edgeRttCalculator)
    : edge_rtt_calculator_(std::move(edgeRttCalculator)) {}

void StatsCalculator::Calculate(const std::shared_ptr<PerfValue>& perfValue,
                                const std::shared_ptr<StatsRecord>& currentRecord,
                                const std::shared_ptr<StatsRecord>& previousRecord,
                                const std::shared_ptr<StatsRecord>& firstRecord) {
  if (!perfValue || !currentRecord) return;
  PerfValue& p = *perfValue;
  const StatsRecord& c = *currentRecord;
  p.stun_ping_req_ = static_cast<int32_t>(c.stun_requests_sent);
  p.stun_ping_resp_ = static_cast<int32_t>(c.stun_responses_received);
  p.audio_packets_lost_ = c.audio_packets_lost;
  p.audio_packets_received_ = c.audio_packets_received;
  p.audio_packets_sent_ = c.audio_packets_sent;
  p.audio_codec_name_ = c.audio_codec_name;
  p.video_packets_sent_ = c.video_packets_sent;
  p.video_bytes_sent_ = c.video_bytes_sent;
  p.frames_sent_ = c.frames_sent;
  p.frames_encoded_ = c.frames_encoded;
  p.frame_sent_width_ = c.frame_sent_width;
  p.frame_sent_height_ = c.frame_sent_height;
  p.fps_sent_ = c.fps_sent;
  p.raw_rtt_ = c.rtt_ms;
  p.bytesReceived_ = c.bytes_received;
  p.timestamp_ = c.timestamp_us;
  // Whole seconds since the first record, counted from one: 2000000 to 5500000 us is 3 full
  // seconds, so the play time is 4.
  if (firstRecord) p.playTime_ = (c.timestamp_us - firstRecord->timestamp_us) / 1000000 + 1;

  // Rebuilt for each report, so a stream that is no longer reported disappears and no delta from
  // an earlier report lingers.
  p.videoStreams_.clear();
  for (const auto& [key, s] : c.video_streams) {
    VideoStreamPerfValue& v = p.videoStreams_[key];
    v.ssrc = key;
    v.track_id = s.track_id;
    auto bound = p.ssrc_instance_map_.find(key);
    // The binding is looked up again on each report, so a stream bound later gets its instance id
    // then. An ssrc without a binding keeps an empty id.
    v.instance_id = bound == p.ssrc_instance_map_.end() ? std::string() : bound->second;
    v.frames_received = s.frames_received;
    v.frames_decoded = s.frames_decoded;
    v.key_frames_decoded = s.key_frames_decoded;
    v.frames_dropped = s.frames_dropped;
    v.packets_lost = s.packets_lost;
    v.nack_count = s.nack_count;
    v.fir_count = s.fir_count;
    v.pli_count = s.pli_count;
    v.packets_received = s.packets_received;
    v.frame_width = s.frame_width;
    v.frame_height = s.frame_height;
    v.freeze_count = s.freeze_count;
    v.total_freezes_duration = s.total_freezes_duration;
    v.pause_count = s.pause_count;
    v.total_pauses_duration = s.total_pauses_duration;
    v.jitter_buffer_delay = s.jitter_buffer_delay;
    v.jitter_buffer_emitted_count = s.jitter_buffer_emitted_count;
    v.jitter = s.jitter;
    v.native_fps = s.frames_per_second;
    v.decoder_implementation = s.decoder_implementation;
    v.total_decode_time = s.total_decode_time;
    v.codec_name = s.codec_name;
    v.bytes_received = s.bytes_received;
  }
  // Has to run between the copy above, which creates the entries it writes to, and the totals
  // below, which add up its deltas.
  if (previousRecord) CalculateVideoStreamMetrics(p, c, *previousRecord);

  p.totalVideoTracks_ = static_cast<int32_t>(p.videoStreams_.size());
  p.bound_tracks_ = p.unbound_tracks_ = 0;
  p.total_pkt_recv_delta_ = p.total_frm_rx_delta_ = p.total_pkt_lost_delta_ = 0;
  for (const auto& [key, v] : p.videoStreams_) {
    // Unbound streams count as tracks, but their packets and frames stay out of the session's
    // totals.
    if (!IsBoundInstanceId(v.instance_id)) {
      ++p.unbound_tracks_;
      continue;
    }
    ++p.bound_tracks_;
    p.total_pkt_recv_delta_ += v.packets_received_delta;
    p.total_frm_rx_delta_ += v.frames_received_delta;
    p.total_pkt_lost_delta_ += v.packets_lost_delta;
  }
  // Equal timestamps would mean dividing by zero; the session's bit rates then keep their last
  // values.
  if (previousRecord && c.timestamp_us != previousRecord->timestamp_us) CalculateBitrate(p, c, *previousRecord);
  // Needs no predecessor, since the round trip is a current reading and not a running total.
  if (edge_rtt_calculator_) p.edge_rtt_ = edge_rtt_calculator_->Calculate(p.raw_rtt_, p.proxy_delay_);
}

// Derives per-stream figures from the growth of each counter between two records. Counts are plain
// differences, rates divide by the elapsed time, and averages divide by the frames or packets that
// arrived in the interval.
void StatsCalculator::CalculateVideoStreamMetrics(PerfValue& p, const StatsRecord& current,
                                                  const StatsRecord& previous) {
  const int64_t dt = current.timestamp_us - previous.timestamp_us;
  for (auto& [key, v] : p.videoStreams_) {
    auto before = previous.video_streams.find(key);
    auto now = current.video_streams.find(key);
    // A stream missing from the previous record has nothing to be compared with, and time that did
    // not advance gives no rate. Its derived fields keep their initial values.
    if (before == previous.video_streams.end() || now == current.video_streams.end() || dt <= 0) continue;
    const VideoStreamStats& a = before->second;
    const VideoStreamStats& b = now->second;
    const double seconds = static_cast<double>(dt) / 1000000.0;
    const double us = static_cast<double>(dt);
    const int64_t framesReceived = Delta(b.frames_received, a.frames_received);
    const int64_t framesDecoded = Delta(b.frames_decoded, a.frames_decoded);
    const int64_t packetsReceived = Delta(b.packets_received, a.packets_received);
    const int64_t packetsLost = static_cast<int64_t>(b.packets_lost) - static_cast<int64_t>(a.packets_lost);
    const int64_t emitted = Delta(b.jitter_buffer_emitted_count, a.jitter_buffer_emitted_count);
    v.frames_received_delta = framesReceived;
    // The interval is in microseconds, hence the factor: 29 frames in 1100000 us is 26.36 per
    // second, cut to 26.
    v.receive_frame_rate = static_cast<int64_t>(static_cast<double>(framesReceived) * 1000000 / us);
    v.decoded_frame_rate = static_cast<int64_t>(static_cast<double>(framesDecoded) * 1000000 / us);
    v.packets_received_delta = packetsReceived;
    v.packets_lost_delta = packetsLost;
    // Expected packets are those received plus those lost: 95 and 5 make 100, a loss of 5 percent.
    // An interval without expected packets reports 0 instead of dividing by zero.
    const int64_t expected = packetsReceived + packetsLost;
    v.packet_loss_rate = expected > 0 ? static_cast<double>(packetsLost) * 100 / static_cast<double>(expected) : 0;
    // Requests per hundred packets received, so 3 NACKs over 200 packets give 1.5.
    v.nack_rate = packetsReceived > 0
                      ? static_cast<double>(Delta(b.nack_count, a.nack_count)) * 100 / static_cast<double>(packetsReceived)
                      : 0;
    // Both members are running totals, the delay in seconds. A delay grown by 1.5 s over 30
    // emitted frames averages 50 ms per frame. The decode time below works the same way: 0.12 s
    // over 30 decoded frames is 4 ms.
    v.jitter_buffer_ms =
        emitted > 0 ? (b.jitter_buffer_delay - a.jitter_buffer_delay) / static_cast<double>(emitted) * 1000 : 0;
    v.decode_ms =
        framesDecoded > 0 ? (b.total_decode_time - a.total_decode_time) / static_cast<double>(framesDecoded) * 1000 : 0;
    v.freeze_count_delta = Delta(b.freeze_count, a.freeze_count);
    v.freeze_duration_delta = (b.total_freezes_duration - a.total_freezes_duration) * 1000;
    // The share of the interval spent frozen: 0.5 s within 2 s gives 0.25, while
    // freeze_duration_delta holds the same freeze as 500 ms.
    v.freeze_ratio = (b.total_freezes_duration - a.total_freezes_duration) / seconds;
    v.frames_dropped_delta = Delta(b.frames_dropped, a.frames_dropped);
  }
}

// Computes the session's bit rate from the transport's bytes and the video figures from each
// stream's own bytes. It divides by the elapsed time unchecked, so the caller has to rule out
// equal timestamps.
void StatsCalculator::CalculateBitrate(PerfValue& p, const StatsRecord& current, const StatsRecord& previous) {
  const double dt = static_cast<double>(current.timestamp_us - previous.timestamp_us);
  // A record without transport bytes leaves the earlier bit rate standing. Otherwise 250000 more
  // bytes in 2000000 us give 1000000 bits per second.
  if (current.bytes_received != 0) {
    p.bitrate_ =
        static_cast<int64_t>(static_cast<double>(Delta(current.bytes_received, previous.bytes_received)) * 8 * 1000000 / dt);
  }
  int64_t sum = 0;
  int64_t count = 0;
  // Starts at the largest value so that the first counted stream replaces it; with no stream
  // counted, 0 is reported below.
  int64_t minimum = std::numeric_limits<int64_t>::max();
  int64_t maximum = 0;
  for (auto& [key, v] : p.videoStreams_) {
    auto before = previous.video_streams.find(key);
    auto now = current.video_streams.find(key);
    if (before == previous.video_streams.end() || now == current.video_streams.end()) continue;
    // A stream that has received nothing yet would pull the minimum and the average to 0. One that
    // received bytes earlier but none in this interval does count, with a rate of 0.
    if (now->second.bytes_received == 0) continue;
    v.bitrate = static_cast<int64_t>(
        static_cast<double>(Delta(now->second.bytes_received, before->second.bytes_received)) * 8 * 1000000 / dt);
    sum += v.bitrate;
    ++count;
    if (v.bitrate < minimum) minimum = v.bitrate;
    if (v.bitrate > maximum) maximum = v.bitrate;
  }
  p.videoBitrate_ = sum;
  p.min_video_bitrate_ = count > 0 ? minimum : 0;
  p.max_video_bitrate_ = count > 0 ? maximum : 0;
  p.avg_video_bitrate_ = count > 0 ? sum / count : 0;
}

}  // namespace velksdk
