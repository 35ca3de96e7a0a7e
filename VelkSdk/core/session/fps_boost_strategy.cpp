/*
 * Raises a 1 fps request for a while and later puts the requested rate back. CalculateEffectiveFps
 * must run first, as it records the requested rate and the boost that ScheduleRestore needs;
 * ScheduleRestore posts a delayed task, and DoRestore hands the requested rate to the caller's
 * callback. boosted_fps_ ties the steps together: 0 means there is nothing to restore. The enabled
 * switch is merely stored here, and neither the calculation nor the scheduling consults it.
 */
#include "core/session/fps_boost_strategy.h"

#include "logger/log_utils.h"

namespace velksdk {

std::atomic<bool> FpsBoostStrategy::s_enabled_{false};

void FpsBoostStrategy::SetEnabled(bool enabled) {
  s_enabled_.store(enabled);
  LogUtils::i("FpsBoostStrategy", std::string("FPS boost feature ") + (enabled ? "enabled" : "disabled"));
}

bool FpsBoostStrategy::IsEnabled() { return s_enabled_.load(); }

FpsBoostStrategy::FpsBoostStrategy(const std::string& sessionId, rtc::TaskThread* workerThread)
    : SessionComponentBase("FpsBoostStrategy", sessionId), worker_thread_(workerThread) {
  LogUtils::d(log_tag_, "FpsBoostStrategy created");
}

FpsBoostStrategy::~FpsBoostStrategy() {
  Reset();
  LogUtils::d(log_tag_, "FpsBoostStrategy destroyed");
}

// The count falls into bands: 30 gives 4, 99 gives 3, 150 gives 2, and from 200 on the result is 0
// for no boost.
int FpsBoostStrategy::CalculateBoostFps(int n) const {
  if (n < 50) return 4;
  if (n < 100) return 3;
  if (n < 200) return 2;
  return 0;
}

int FpsBoostStrategy::CalculateEffectiveFps(int fps, int n, bool multiStream, int width, int height, int minBitrate,
                                            int maxBitrate) {
  requested_fps_ = fps;
  video_width_ = width;
  video_height_ = height;
  min_bitrate_ = minBitrate;
  max_bitrate_ = maxBitrate;
  // Cleared before any return, so a boost left from an earlier call is not taken for one of this
  // call.
  boosted_fps_ = 0;
  if (!ShouldApplyBoost(fps, multiStream)) return fps;
  const int boosted = CalculateBoostFps(n);
  // fps is 1 here, since ShouldApplyBoost accepts no other value, so this is the requested rate
  // unchanged.
  if (boosted == 0) return 1;
  boosted_fps_ = boosted;
  LogUtils::d(log_tag_, "CalculateEffectiveFps: fps boosted from 1 to " + std::to_string(boosted) +
                            " (concurrentStreamingInstances=" + std::to_string(n) + ")");
  return boosted;
}

void FpsBoostStrategy::ScheduleRestore(Apply apply, Instances instances, Ready ready) {
  if (boosted_fps_ == 0) {
    LogUtils::d(log_tag_, "ScheduleRestore: no boost was applied, skip");
    return;
  }
  LogUtils::d(log_tag_, "ScheduleRestore: will restore fps from " + std::to_string(boosted_fps_) + " to " +
                            std::to_string(requested_fps_) + " after " + std::to_string(kRestoreDelayMs) + "ms");
  // A newer schedule replaces the pending one; the old task finds its own handle cancelled and
  // returns.
  if (restore_task_) restore_task_->cancelled.exchange(true);
  auto handle = std::make_shared<CancellableTaskHandle>();
  restore_task_ = handle;
  if (!worker_thread_) return;
  // The handle is checked before the strategy is touched: Reset and the
  // destructor cancel it.
  worker_thread_->postDelayed(
      [this, handle, apply = std::move(apply), instances = std::move(instances), ready = std::move(ready)] {
        if (handle->cancelled.load()) return;
        DoRestore(apply, instances, ready);
      },
      kRestoreDelayMs);
}

void FpsBoostStrategy::DoRestore(const Apply& apply, const Instances& instances, const Ready& ready) {
  // CalculateEffectiveFps may have cleared the boost after this task was posted.
  if (boosted_fps_ == 0) {
    LogUtils::d(log_tag_, "DoRestore: no boost was applied, skip");
    return;
  }
  // A missing callback counts as not ready. Reset drops the boost, so the restore is not tried
  // again.
  if (!ready || !ready()) {
    LogUtils::w(log_tag_, "DoRestore: not connected or data channels not ready, skip");
    Reset();
    return;
  }
  const std::vector<std::string> ids = instances ? instances() : std::vector<std::string>();
  if (ids.empty()) {
    LogUtils::w(log_tag_, "DoRestore: no instance IDs found, skip");
    Reset();
    return;
  }
  std::vector<std::string> valid;
  // Ids that begin with this prefix are held back, and apply gets the others in their order.
  for (const auto& id : ids)
    if (id.rfind("streaming_edge_track", 0) != 0) valid.push_back(id);
  if (valid.empty()) {
    LogUtils::w(log_tag_, "DoRestore: no valid instance IDs after filtering, skip");
    Reset();
    return;
  }
  if (apply) apply(requested_fps_, valid);
  LogUtils::d(log_tag_, "DoRestore: restored fps from " + std::to_string(boosted_fps_) + " to " +
                            std::to_string(requested_fps_) + " for " + std::to_string(valid.size()) +
                            " instances (filtered from " + std::to_string(ids.size()) + " total)");
  boosted_fps_ = 0;
  restore_task_.reset();
}

void FpsBoostStrategy::Reset() {
  requested_fps_ = boosted_fps_ = video_width_ = video_height_ = min_bitrate_ = max_bitrate_ = 0;
  if (restore_task_) restore_task_->cancelled.exchange(true);
  restore_task_.reset();
  LogUtils::d(log_tag_, "Reset: fps boost state cleared");
}

}  // namespace velksdk
