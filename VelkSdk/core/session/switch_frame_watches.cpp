/*
 * Measures whether streams opened by a switch show a picture in time, and reports those that stay
 * blank. A registered watch is filled in by first-frame events and performance snapshots, and is
 * settled once its items have a frame or were superseded, or when its timeout fires. Two maps
 * share the state: watches by sequence number, and for each SSRC the newest watch that owns it.
 * There is no lock, so calls have to stay on one thread.
 */
#include "core/session/switch_frame_watches.h"

#include <algorithm>

#include "logger/log_utils.h"
#include "utils/string_util.h"

namespace velksdk {

SwitchFrameWatches::SwitchFrameWatches(Host host, std::string logTag)
    : host_(std::move(host)), log_tag_(std::move(logTag)) {}

// Pending timeouts capture this, so they are marked cancelled before the object goes away.
SwitchFrameWatches::~SwitchFrameWatches() { ClearSwitchFrameWatches(); }

// The host must supply now_ms and post_delayed, which are called unchecked; arm_watch may be
// empty.
void SwitchFrameWatches::RegisterSwitchFrameWatch(uint32_t seq,
                                                  const std::vector<std::pair<std::string, uint32_t>>& opens) {
  Watch watch;
  watch.seq = seq;
  watch.start_ms = host_.now_ms();
  for (const auto& [instanceId, ssrc] : opens) {
    auto older = ssrc_watch_seq_.find(ssrc);
    if (older != ssrc_watch_seq_.end()) {
      auto open = switch_frame_watches_.find(older->second);
      // An older watch still waiting on this SSRC can no longer get its frame, so its item is
      // superseded instead of counted as blank.
      if (open != switch_frame_watches_.end() && open->first != seq) {
        for (Item& item : open->second.items)
          if (item.ssrc == ssrc && !item.got_frame) item.superseded = true;
      }
    }
    ssrc_watch_seq_[ssrc] = seq;
    Item item;
    item.instance_id = instanceId;
    item.ssrc = ssrc;
    watch.items.push_back(item);
    if (host_.arm_watch) host_.arm_watch(ssrc);
  }
  watch.timeout = host_.post_delayed([this, seq] { SettleSwitchFrameWatch(seq); }, kTimeoutMs);
  switch_frame_watches_[seq] = std::move(watch);
}

// Credits the frame to the newest watch on the SSRC. atMs must use the same clock as now_ms: a
// start of 1000 and a frame at 1180 give 180 ms, and earlier times are raised to 0.
void SwitchFrameWatches::HandleSwitchFirstFrame(uint32_t ssrc, int64_t atMs) {
  auto owner = ssrc_watch_seq_.find(ssrc);
  if (owner == ssrc_watch_seq_.end()) return;
  auto open = switch_frame_watches_.find(owner->second);
  if (open == switch_frame_watches_.end()) return;
  Watch& watch = open->second;
  for (Item& item : watch.items) {
    if (item.ssrc != ssrc || item.got_frame) continue;
    item.got_packet = item.got_frame = true;
    item.first_frame_ms = std::max<int64_t>(atMs - watch.start_ms, 0);
  }
  const bool done = std::all_of(watch.items.begin(), watch.items.end(),
                                [](const Item& item) { return item.got_frame || item.superseded; });
  // Settling erases the watch, so the reference above is dead after this call.
  if (done) SettleSwitchFrameWatch(watch.seq);
}

// Marks progress without settling; a finished watch ends at a later first frame or its timeout.
void SwitchFrameWatches::MarkFromSnapshot(const PerfValueSnapshot& snapshot) {
  for (auto& [seq, watch] : switch_frame_watches_) {
    for (Item& item : watch.items) {
      if (item.got_frame || item.superseded) continue;
      auto stream = snapshot.videoStreams_.find(std::to_string(item.ssrc));
      // The instance must match too, or traffic of the one shown before the switch would count.
      if (stream == snapshot.videoStreams_.end() || stream->second.instance_id != item.instance_id) continue;
      if (stream->second.packets_received_delta > 0) item.got_packet = true;
      if (stream->second.frames_received_delta > 0) item.got_frame = true;
    }
  }
}

void SwitchFrameWatches::SettleSwitchFrameWatch(uint32_t seq) {
  auto open = switch_frame_watches_.find(seq);
  if (open == switch_frame_watches_.end()) return;
  // Taken out of the map before anything is reported, so a second settle for the same seq finds
  // nothing and returns.
  Watch watch = std::move(open->second);
  switch_frame_watches_.erase(open);
  if (watch.timeout) watch.timeout->cancelled.exchange(true);
  int superseded = 0, gotFrame = 0, packetOnly = 0, noData = 0;
  std::vector<int64_t> frameTimes;
  Json::Value packetOnlyIds(Json::arrayValue), noDataIds(Json::arrayValue);
  for (const Item& item : watch.items) {
    auto owner = ssrc_watch_seq_.find(item.ssrc);
    // A newer watch may own the SSRC by now, and its entry must survive.
    if (owner != ssrc_watch_seq_.end() && owner->second == seq) ssrc_watch_seq_.erase(owner);
    if (item.superseded) {
      ++superseded;
    } else if (item.got_frame) {
      ++gotFrame;
      // Items marked by a snapshot have no time and stay 0, so they are left out of the timings.
      if (item.first_frame_ms > 0) frameTimes.push_back(item.first_frame_ms);
    } else if (item.got_packet) {
      if (++packetOnly <= 5) packetOnlyIds.append(item.instance_id);
    } else {
      // Only the first five ids are listed, but the count goes on: seven blank streams give
      // no_data 7 and five ids.
      if (++noData <= 5) noDataIds.append(item.instance_id);
    }
  }
  if (packetOnly + noData == 0) {
    LogUtils::d(log_tag_, "[switch_no_data] seq=" + std::to_string(seq) + " all rendered: got_frame=" +
                              std::to_string(gotFrame) + ", superseded=" + std::to_string(superseded));
    return;
  }
  Json::Value outcome(Json::objectValue);
  outcome["seq"] = seq;
  outcome["timeout_ms"] = kTimeoutMs;
  outcome["total"] = static_cast<int>(watch.items.size());
  outcome["got_frame"] = gotFrame;
  outcome["got_packet_only"] = packetOnly;
  outcome["no_data"] = noData;
  outcome["superseded"] = superseded;
  if (!packetOnlyIds.empty()) outcome["got_packet_only_ids"] = packetOnlyIds;
  if (!noDataIds.empty()) outcome["no_data_instance_ids"] = noDataIds;
  if (!frameTimes.empty()) {
    int64_t sum = 0;
    for (int64_t t : frameTimes) sum += t;
    outcome["frame_min_ms"] = Json::Int64(*std::min_element(frameTimes.begin(), frameTimes.end()));
    outcome["frame_max_ms"] = Json::Int64(*std::max_element(frameTimes.begin(), frameTimes.end()));
    // Integer division drops the fraction: 100 and 201 average to 150.
    outcome["frame_avg_ms"] = Json::Int64(sum / static_cast<int64_t>(frameTimes.size()));
  }
  if (auto snapshot = host_.last_snapshot ? host_.last_snapshot() : nullptr) {
    outcome["total_pkt_recv_delta"] = Json::Int64(snapshot->total_pkt_recv_delta_);
    outcome["total_frm_rx_delta"] = Json::Int64(snapshot->total_frm_rx_delta_);
    outcome["bound_tracks"] = snapshot->bound_tracks_;
    outcome["edge_rtt"] = Json::Int64(snapshot->edge_rtt_);
  }
  const std::string text = StringUtil::ToJsonString(outcome);
  LogUtils::w(log_tag_, "[switch_no_data] seq=" + std::to_string(seq) + " " + text);
  // The count covers streams without data only, so it is 0 when the blank ones did receive
  // packets.
  if (host_.report_no_data) host_.report_no_data(text, noData);
}

// Drops the watches without reporting an outcome.
void SwitchFrameWatches::ClearSwitchFrameWatches() {
  for (auto& [seq, watch] : switch_frame_watches_)
    if (watch.timeout) watch.timeout->cancelled.exchange(true);
  switch_frame_watches_.clear();
  ssrc_watch_seq_.clear();
}

}  // namespace velksdk
