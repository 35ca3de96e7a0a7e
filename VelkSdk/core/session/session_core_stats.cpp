/*
 * Turns periodic WebRTC statistics into the outputs a running session needs. StartStatistics()
 * gives the collector a way to poll the peer connection, and snapshots come back through
 * OnCollect(), which posts them on so that HandleCollect() does the work inside a session task.
 * From there one snapshot feeds, in order, the client event, the heartbeat, the report records and
 * the no-video detection, and is then kept as the latest one. Single-stream sessions get the event
 * and the heartbeat; multi-stream sessions use the snapshot to mark pending switch watches
 * instead.
 */
#include <cstdio>

#include <json/value.h>

#include "core/datachannel/message_builder.h"
#include "core/session/session_core.h"
#include "logger/log_utils.h"
#include "utils/string_util.h"

namespace velksdk {
namespace {

// The format must consume exactly one double, since it goes straight to snprintf. Output longer
// than 63 characters is cut to fit the buffer and stays terminated.
std::string Fixed(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

}  // namespace

void SessionCore::StartStatistics() {
  // Without a collector there is nothing to start, so the call has no effect.
  if (!perf_collector_) return;
  // The delay is read once, here; with no server session yet, the collector is given 0.
  perf_collector_->SetProxyDelay(server_session_ ? server_session_->proxy_delay : 0);
  // The source holds the client weakly, so a collector that keeps polling does not keep a closed
  // connection alive.
  std::weak_ptr<PeerConnectionClient> weakClient = client_;
  auto source = [weakClient](rtc::StatsCallback done) {
    auto client = weakClient.lock();
    // Returning false tells the collector that no request was made; in that case the done callback
    // is not invoked from here.
    if (!client) return false;
    client->GetStats(std::move(done));
    return true;
  };
  // The collector's observer is this session, so the object must already be owned by a shared_ptr:
  // shared_from_this() throws otherwise.
  perf_collector_->StartFetchingStats(source, std::static_pointer_cast<PerfValueCollector::Observer>(shared_from_this()),
                                      IsMultiStream() ? 3000 : 1000);
}

void SessionCore::OnCollect(std::shared_ptr<const PerfValueSnapshot> snapshot) {
  // The captured shared_ptr keeps the snapshot alive until the posted task has run.
  Post("OnCollect", [this, snapshot] { HandleCollect(snapshot); });
}

void SessionCore::HandleCollect(const std::shared_ptr<const PerfValueSnapshot>& snapshot) {
  if (!snapshot) return;
  NotifyPerfStats(*snapshot);
  // A heartbeat needs both a connected state and open data channels; it follows every collected
  // snapshot, unlike the client event, which NotifyPerfStats() thins out.
  if (!IsMultiStream() && state_ == CONNECTED && data_channels_opened_) SendHeartBeat(snapshot);
  if (auto manager = ReportManager()) {
    Json::Value records = snapshot->GetAllStreamRecords(1);
    // Iterating a JSON object would hand out its member values as if they were records, so
    // anything but an array is skipped.
    if (records.isArray())
      for (Json::Value& record : records) manager->AddDataRecord(record);
  }
  // Stream entries alone do not prove that video arrives, so a positive packet or frame delta is
  // needed as well. The flag is set once and not cleared here, which also keeps the log line to a
  // single appearance.
  if (!video_seen_ && !snapshot->videoStreams_.empty() &&
      (snapshot->total_pkt_recv_delta_ > 0 || snapshot->total_frm_rx_delta_ > 0)) {
    video_seen_ = true;
    LogUtils::i(log_tag_, "[no_video_pkt_recv] video traffic observed via rtc stats, suppress timeout report");
  }
  last_snapshot_ = snapshot;
  if (IsMultiStream()) switch_frame_watches_.MarkFromSnapshot(*snapshot);
}

void SessionCore::NotifyPerfStats(const PerfValueSnapshot& s) {
  if (IsMultiStream()) return;
  // The counter limits how often the event goes out. With an interval of 5 and the counter at 1,
  // the first snapshot is reported and sets it to 2; the next four raise it to 6 and are skipped;
  // the sixth finds 6 > 5 and is reported. That is one report per five snapshots.
  if (stats_counter_ == 1 || stats_counter_ > stats_interval_) {
    stats_counter_ = 2;
  } else {
    ++stats_counter_;
    return;
  }
  Json::Value data(Json::objectValue);
  data["request_id"] = GetRequestId();
  if (server_session_) {
    data["edge"] = server_session_->edge;
    data["uploader"] = server_session_->uploader;
  }
  data["session_id"] = session_id_;
  data["instance_ids"] = StringUtil::Join(subscribed_instance_ids_, ",");
  // The explicit Json casts select one integer overload, because the plain 64-bit types are
  // ambiguous for Json::Value on some platforms. This value stands only when there is no video
  // stream; otherwise the stream's own bitrate replaces it below.
  data["bitrate"] = Json::Int64(s.bitrate_);
  data["rtt"] = Json::Int64(s.hb_cost_);
  data["raw_rtt"] = Json::Int64(s.raw_rtt_);
  data["edge_rtt"] = Json::Int64(s.edge_rtt_);
  // The sum of two phases: a server session time of 250 and a first frame delay of 400 give 650.
  data["connect_success_time"] = Json::Int64(s.firstFrameRenderDelay_ + s.serverSessionTime_);
  data["server_session_time"] = Json::Int64(s.serverSessionTime_);
  data["connect_time"] = Json::Int64(s.ice_connect_cost_);
  data["first_frame_render_delay"] = Json::Int64(s.firstFrameRenderDelay_);
  data["first_video_packet_received"] = Json::Int64(s.firstVideoPacketReceived_);
  // Without a stream the video keys are left out altogether, so a reader of the event must accept
  // their absence. With one, only the first entry of the container is reported.
  if (!s.videoStreams_.empty()) {
    const VideoStreamPerfValue& v = s.videoStreams_.begin()->second;
    data["video_packet_lost"] = v.packets_lost;
    data["video_packet_recv"] = Json::UInt64(v.packets_received);
    data["nack_count"] = Json::UInt64(v.nack_count);
    data["frame_recv_res"] = std::to_string(v.frame_width) + "x" + std::to_string(v.frame_height);
    data["frame_recv"] = Json::UInt64(v.frames_received);
    data["frame_decode"] = Json::UInt64(v.frames_decoded);
    data["frame_drop"] = Json::UInt64(v.frames_dropped);
    data["fps"] = Json::Int64(v.decoded_frame_rate);
    data["codec"] = v.decoder_implementation;
    data["bitrate"] = Json::Int64(v.bitrate);
    data["fir_count"] = Json::UInt64(v.fir_count);
    data["pli_count"] = Json::UInt64(v.pli_count);
    data["jitter_buffer_delay"] = v.jitter_buffer_ms;
    data["receive_frame_rate"] = Json::Int64(v.receive_frame_rate);
    data["packet_loss_rate_per_second"] = v.packet_loss_rate;
    data["nack_rate_per_second"] = v.nack_rate;
    data["bytes_received"] = Json::UInt64(v.bytes_received);
    data["freeze_count"] = Json::UInt64(v.freeze_count);
    data["total_freezes_duration"] = v.total_freezes_duration;
    data["freeze_count_delta"] = Json::Int64(v.freeze_count_delta);
    data["freeze_duration_delta"] = v.freeze_duration_delta;
    data["freeze_ratio"] = v.freeze_ratio;
    data["frame_drop_delta"] = Json::Int64(v.frames_dropped_delta);
    // Scaled by a thousand, so 0.012 is reported as 12.
    data["jitter"] = v.jitter * 1000;
    data["decode_ms"] = v.decode_ms;
    data["native_fps"] = Json::Int64(v.native_fps);
  }
  data["video_packet_sent"] = Json::UInt64(s.video_packets_sent_);
  data["audio_packet_sent"] = Json::UInt64(s.audio_packets_sent_);
  data["audio_packet_recv"] = Json::UInt64(s.audio_packets_received_);
  data["audio_packet_lost"] = s.audio_packets_lost_;
  // The key is missing while either dimension is 0, instead of showing a size such as 0x0.
  if (s.frame_sent_width_ != 0 && s.frame_sent_height_ != 0)
    data["frame_sent_res"] = std::to_string(s.frame_sent_width_) + "x" + std::to_string(s.frame_sent_height_);
  data["fps_sent"] = Json::Int64(s.fps_sent_);
  data["frame_sent"] = Json::UInt64(s.frames_sent_);
  data["frame_encoded"] = Json::UInt64(s.frames_encoded_);
  const std::string text = StringUtil::ToJsonString(data);
  LogUtils::d(log_tag_, "NotifyPerfStats: " + text);
  TriggerEvent(Session::CLIENT_STATS, text, true);
}

void SessionCore::SendHeartBeat(const std::shared_ptr<const PerfValueSnapshot>& snapshot) {
  // The stream check protects the begin() access below, which is undefined on an empty container.
  if (!snapshot || snapshot->videoStreams_.empty()) {
    LogUtils::w(log_tag_, "SendHeartBeat: no video stream");
    return;
  }
  const VideoStreamPerfValue v = snapshot->videoStreams_.begin()->second;
  const int64_t now = WallNowMs();
  // Some figures travel as text and are scaled first: a bitrate of 2500000 becomes "2.50", and a
  // jitter buffer delay of 0.035 becomes "35.000000".
  const std::string message = MessageBuilder::BuildHeartBeatMessage(
      now, std::to_string(v.decoded_frame_rate), static_cast<int32_t>(snapshot->raw_rtt_),
      Fixed(v.jitter_buffer_delay * 1000, "%f"), snapshot->cpu_usage_, snapshot->ice_connect_cost_,
      Fixed(static_cast<double>(snapshot->bitrate_) / 1000000, "%.2f"), std::to_string(v.packets_lost),
      std::to_string(v.packets_received), std::to_string(v.nack_count), snapshot->gpu_usage_,
      static_cast<int32_t>(snapshot->inputDelay_));
  // The message is dropped when the channel manager does not exist.
  if (datachannel_mgr_) datachannel_mgr_->SendToChannel("hb", message);
}

}  // namespace velksdk
