#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/connection/session_component_base.h"
#include "core/network/cancellable_task.h"
#include "rtc/TaskThread.h"

namespace velksdk {

// Asks a multi-stream session that wants 1 fps for a higher rate at first
// (the fewer streams, the higher), and for the wanted rate again 5 s after
// ICE connected. Runs on the session's worker thread.
class FpsBoostStrategy : public SessionComponentBase {
 public:
  using Apply = std::function<void(int fps, const std::vector<std::string>& instanceIds)>;
  using Instances = std::function<std::vector<std::string>()>;
  using Ready = std::function<bool()>;
  static constexpr int kRestoreDelayMs = 5000;

  // Off unless a program turns it on; read when a session core is built.
  static void SetEnabled(bool enabled);
  static bool IsEnabled();

  FpsBoostStrategy(const std::string& sessionId, rtc::TaskThread* workerThread);
  ~FpsBoostStrategy() override;

  int CalculateEffectiveFps(int fps, int concurrentStreamingInstances, bool multiStream, int width, int height,
                            int minBitrate, int maxBitrate);
  bool ShouldApplyBoost(int fps, bool multiStream) const { return fps == 1 && multiStream; }
  int CalculateBoostFps(int concurrentStreamingInstances) const;
  void ScheduleRestore(Apply apply, Instances instances, Ready ready);
  void Reset();

  int BoostedFps() const { return boosted_fps_; }
  int MinBitrate() const { return min_bitrate_; }
  int MaxBitrate() const { return max_bitrate_; }
  int VideoWidth() const { return video_width_; }
  int VideoHeight() const { return video_height_; }

 private:
  void DoRestore(const Apply& apply, const Instances& instances, const Ready& ready);

  static std::atomic<bool> s_enabled_;
  rtc::TaskThread* const worker_thread_;
  int requested_fps_ = 0;
  int boosted_fps_ = 0;
  int video_width_ = 0;
  int video_height_ = 0;
  int min_bitrate_ = 0;
  int max_bitrate_ = 0;
  std::shared_ptr<CancellableTaskHandle> restore_task_;
};

}  // namespace velksdk
