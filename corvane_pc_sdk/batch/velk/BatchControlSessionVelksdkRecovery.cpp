// Stuck-track recovery of the Velk batch session: streams that stopped moving
// are switched out of the streaming set and back 400 ms later, which makes the
// library bind them anew.
#include "batch/velk/BatchControlSessionVelksdkImpl.h"

#include "core/engine/JsonRead.h"
#include "core/engine/Log.h"

#include <json/value.h>

namespace corvane {

namespace {

// Counted from the start of the last recovery, not from its restore.
constexpr int64_t kRecoveryCooldownMs = 15000;
constexpr int64_t kSwitchSettleMs = 6000;
constexpr int kRestoreDelayMs = 400;

// A named cause decides first: waiting_keyframe is always stuck, decode_fail only when
// frm_rx_delta is above 1, and any other named cause is not. Without a cause the flags decide:
// packets arrive, yet has_frame and is_active are not both true. So has_packet and has_frame with
// is_active false counts as stuck.
bool isStuck(const Json::Value& track) {
  const std::string cause = track.get("cause", "").isString() ? track.get("cause", "").asString() : "";
  if (cause == "waiting_keyframe") return true;
  if (cause == "decode_fail") return track.get("frm_rx_delta", 0).asInt64() > 1;
  if (!cause.empty()) return false;
  const bool hasPacket = track.get("has_packet", false).asBool();
  const bool moving = track.get("has_frame", false).asBool() && track.get("is_active", false).asBool();
  return hasPacket && !moving;
}

}  // namespace

void BatchControlSessionVelksdkImpl::recoverStuckTracks(const std::string& report) {
  onApiThread([&] {
    if (!info_.handle || !info_.connected || report.empty()) return;
    Json::Value root;
    if (!parseJson(report, root) || !root.isObject()) {
      warn("[autoRecoverStuckTracks] TRACK_STUCK 数据解析失败: {}", report);
      return;
    }
    // The list is taken from "tracks" if that is an array, otherwise from "stuck_tracks".
    const Json::Value& tracks = root["tracks"].isArray() ? root["tracks"] : root["stuck_tracks"];
    if (!tracks.isArray()) {
      warn("[autoRecoverStuckTracks] TRACK_STUCK 缺少轨道列表: {}", report);
      return;
    }
    const int64_t now = nowMs();
    // A time of 0 means never, so it holds nothing back. With a last recovery at 100000, a report
    // at 110000 is dropped (10000 < 15000) and one at 115000 passes this test.
    if (recoveryInProgress_ || (lastRecoveryAt_ != 0 && now - lastRecoveryAt_ < kRecoveryCooldownMs) ||
        (lastSwitchAt_ != 0 && now - lastSwitchAt_ < kSwitchSettleMs)) {
      debug("[autoRecoverStuckTracks] 跳过恢复：切流仍在稳定或处于全局冷却");
      return;
    }
    std::vector<std::string> kept;
    std::set<std::string> candidates;
    size_t skipped = 0, waitingKeyframe = 0, decodeFailures = 0;
    {
      std::lock_guard<std::mutex> lock(frameMutex_);
      // The full list is copied in its order, since the restore switches back to exactly this set.
      kept = visibleList_;
      for (const auto& track : tracks) {
        if (!track.isObject() || !track["instance_id"].isString()) continue;
        if (!isStuck(track)) continue;
        const std::string pad = track["instance_id"].asString();
        auto sink = sinks_.find(pad);
        if (!pods_.count(pad) || !visible_.count(pad) || sink == sinks_.end() || !sink->second) {
          ++skipped;
          continue;
        }
        // A pad reported twice is switched and counted once.
        if (!candidates.insert(pad).second) continue;
        // The other counter also takes tracks that were judged by their flags alone.
        if (track.get("cause", "").asString() == "decode_fail")
          ++decodeFailures;
        else
          ++waitingKeyframe;
      }
    }
    if (candidates.empty()) {
      debug("[autoRecoverStuckTracks] 无需恢复，可见性跳过: {}", skipped);
      return;
    }
    warn("[autoRecoverStuckTracks] 检测到 {} 路小流卡顿（等待关键帧: {}，连续解码失败: {}），执行低频 switch 重绑；"
         "可见性跳过: {}",
         candidates.size(), waitingKeyframe, decodeFailures, skipped);
    recoveryInProgress_ = true;
    lastRecoveryAt_ = now;
    // Empty when every visible pad is stuck.
    std::vector<std::string> without;
    for (const auto& pad : kept)
      if (!candidates.count(pad)) without.push_back(pad);
    switchStreaming(without);
    const uint64_t subscriptionGeneration = subscriptionGeneration_;
    const uint64_t callbackGeneration = callbackGeneration_.load();
    // The shared flag is captured by value, so it can be read even after the session object is
    // gone; only then is this touched.
    auto restore = [this, alive = alive_, kept, subscriptionGeneration, callbackGeneration] {
      if (alive->load()) restoreAfterRecovery(kept, subscriptionGeneration, callbackGeneration);
    };
    // With no thread, or when the post is refused, the restore runs at once, so the pads are not
    // left switched out.
    if (!apiThread_ || !apiThread_->postDelayed(restore, kRestoreDelayMs)) restore();
  });
}

void BatchControlSessionVelksdkImpl::restoreAfterRecovery(const std::vector<std::string>& visible,
                                                          uint64_t subscriptionGeneration,
                                                          uint64_t callbackGeneration) {
  // Cleared before the checks, so a cancelled restore does not block later recoveries.
  recoveryInProgress_ = false;
  // A changed generation means that kept is out of date, and switching to it would undo the newer
  // subscription or act on another session.
  if (!info_.handle || !info_.connected || callbackGeneration != callbackGeneration_.load() ||
      subscriptionGeneration != subscriptionGeneration_) {
    debug("[autoRecoverStuckTracks] 订阅已变化，取消旧恢复任务");
    return;
  }
  switchStreaming(visible);
  // Starts the settle window: reports in the next 6000 ms are skipped.
  lastSwitchAt_ = nowMs();
  info("[autoRecoverStuckTracks] 已恢复 {} 路订阅", visible.size());
}

}  // namespace corvane
