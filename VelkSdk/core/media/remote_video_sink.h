#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/media/video_frame_observer.h"
#include "rtc/VideoFrame.h"

namespace velksdk {

// One remote stream's frames to the session's frame observer, named by
// instance id and SSRC; the first frame (and the first after a switch) reported once.
class RemoteVideoSink : public rtc::VideoSink {
 public:
  RemoteVideoSink(std::string instanceId, uint32_t ssrc);

  void SetObservers(std::weak_ptr<VideoFrameObserver> frames,
                    std::weak_ptr<FirstFrameObserver> firstFrame);
  void SetInstanceId(const std::string& instanceId);
  std::string InstanceId() const;
  void ArmSwitchWatch();
  void SetValid(bool valid) { valid_ = valid; }

  void onFrame(const rtc::VideoFrame& frame) override;

 private:
  const uint32_t ssrc_;
  mutable std::mutex mutex_;
  std::string instance_id_;
  std::weak_ptr<VideoFrameObserver> frames_;
  std::weak_ptr<FirstFrameObserver> first_frame_;
  bool first_reported_ = false;
  bool switch_armed_ = false;
  std::atomic<bool> valid_{true};
};

}  // namespace velksdk
