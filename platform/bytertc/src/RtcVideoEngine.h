#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "CaptureDevices.h"
#include "EngineMedia.h"
#include "bytertc/RTCVideo.h"
#include "rtc/TaskThread.h"

namespace bytertc {

// The framework's engine: it keeps the configuration and the sinks given to
// it. Rooms and capture come on top of it.
class RtcVideoEngine : public IRTCVideo {
 public:
  RtcVideoEngine(std::string appId, IRTCVideoEventHandler* handler);
  ~RtcVideoEngine() override;

  int setVideoEncoderConfig(const VideoEncoderConfig& config) override;
  int setVideoCaptureConfig(const VideoCaptureConfig& config) override;
  int setRuntimeParameters(const char* json) override;
  IRTCRoom* createRTCRoom(const char* roomId) override;
  int setRemoteVideoSink(const RemoteStreamKey& key, IVideoSink* sink, VideoSinkPixelFormat format) override;
  int setPublicStreamVideoSink(const char* streamId, IVideoSink* sink, VideoSinkPixelFormat format) override;
  int startPlayPublicStream(const char* streamId) override;
  int stopPlayPublicStream(const char* streamId) override;
  int startVideoCapture() override;
  int stopVideoCapture() override;
  int startAudioCapture() override;
  int stopAudioCapture() override;
  IVideoDeviceManager* getVideoDeviceManager() override { return &devices_; }
  IAudioDeviceManager* getAudioDeviceManager() override { return &devices_; }

  // Whether the camera and the microphone capture.
  bool capturingVideo() const;
  bool capturingAudio() const;

  // The sink set for a remote user's main stream, or null.
  IVideoSink* remoteSink(const std::string& roomId, const std::string& userId) const;

 private:
  int setCapture(bool& flag, bool on);
  const std::string appId_;
  IRTCVideoEventHandler* const handler_;
  mutable std::mutex mutex_;
  VideoEncoderConfig encoder_;
  VideoCaptureConfig capture_;
  std::map<std::string, IVideoSink*> publicSinks_;
  std::set<std::string> playing_;
  CaptureDevices devices_;
  bool capturingVideo_ = false;
  bool capturingAudio_ = false;
  // Where room events are raised.
  std::shared_ptr<rtc::TaskThread> events_;
  // Remote video and the WebRTC factory, shared with the rooms.
  std::shared_ptr<EngineMedia> media_;
};

}  // namespace bytertc
