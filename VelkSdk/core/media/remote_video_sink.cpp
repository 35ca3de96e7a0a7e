#include "core/media/remote_video_sink.h"

namespace velksdk {

RemoteVideoSink::RemoteVideoSink(std::string instanceId, uint32_t ssrc)
    : ssrc_(ssrc), instance_id_(std::move(instanceId)) {}

void RemoteVideoSink::SetObservers(std::weak_ptr<VideoFrameObserver> frames,
                                   std::weak_ptr<FirstFrameObserver> firstFrame) {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_ = std::move(frames);
  first_frame_ = std::move(firstFrame);
}

void RemoteVideoSink::SetInstanceId(const std::string& instanceId) {
  std::lock_guard<std::mutex> lock(mutex_);
  instance_id_ = instanceId;
}

std::string RemoteVideoSink::InstanceId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return instance_id_;
}

void RemoteVideoSink::ArmSwitchWatch() {
  std::lock_guard<std::mutex> lock(mutex_);
  switch_armed_ = true;
}

void RemoteVideoSink::onFrame(const rtc::VideoFrame& frame) {
  if (!valid_) return;
  std::shared_ptr<VideoFrameObserver> frames;
  std::shared_ptr<FirstFrameObserver> first;
  std::string instance;
  bool reportFirst = false;
  bool reportSwitch = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frames = frames_.lock();
    first = first_frame_.lock();
    instance = instance_id_;
    reportFirst = !first_reported_ && first;
    if (reportFirst) first_reported_ = true;
    reportSwitch = switch_armed_ && first;
    if (reportSwitch) switch_armed_ = false;
  }
  // Called outside the lock: an observer may call back into this sink.
  if (reportFirst) first->OnFirstFrame(instance, frame.width(), frame.height());
  if (reportSwitch) first->OnSwitchFirstFrame(instance, ssrc_);
  if (frames) frames->OnFrame(frame, instance, static_cast<int>(ssrc_));
}

}  // namespace velksdk
