#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "core/media/video_frame_observer.h"
#include "rtc/VideoFrame.h"

namespace velksdk {

// One remote stream's frames to the session's frame observer, named by
// instance id and SSRC; the first frame, and the first after a switch, are
// reported once. Frames arrive on a decode thread. VELK_DUMP=1 appends every
// frame's I420 planes to output_<instance>_<ssrc>.yuv in the working folder.
class RemoteVideoSink : public rtc::VideoSink {
 public:
  RemoteVideoSink(const std::string& instanceId, uint32_t ssrc);
  ~RemoteVideoSink() override;

  // Null observers clear them; held weakly, so a released observer is never called.
  void SetObservers(std::weak_ptr<VideoFrameObserver> frames,
                    std::weak_ptr<FirstFrameObserver> firstFrame);
  void SetFrameObserver(std::weak_ptr<VideoFrameObserver> frames);
  void SetInstanceId(const std::string& instanceId);
  std::string InstanceId() const;
  uint32_t Ssrc() const { return ssrc_; }
  void ArmSwitchWatch() { switch_watch_ = true; }
  void SetValid(bool valid) { valid_ = valid; }
  bool IsValid() const { return valid_; }
  bool Dumping() const;

  void onFrame(const rtc::VideoFrame& frame) override;

  // Whether VELK_DUMP's leading decimal number is 1 ("1", "01", "1x"; not "10" or "").
  static bool DumpRequested(const char* value);

 private:
  void DumpFrame(const rtc::VideoFrame& frame);

  const uint32_t ssrc_;
  std::shared_ptr<const std::string> instance_id_;  // atomic load and store
  std::atomic<bool> valid_{true};
  std::atomic<bool> switch_watch_{false};
  mutable std::mutex mutex_;
  std::weak_ptr<VideoFrameObserver> frames_;
  std::weak_ptr<FirstFrameObserver> first_frame_;
  std::ofstream dump_;
  bool first_frame_seen_ = false;
  int last_width_ = 0;
  int last_height_ = 0;
};

}  // namespace velksdk
