#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "EngineMedia.h"
#include "PublicStream.h"
#include "RemoteVideoSlot.h"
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
  IVideoDeviceManager* getVideoDeviceManager() override { return &media_->devices(); }
  IAudioDeviceManager* getAudioDeviceManager() override { return &media_->devices(); }

  // The sink set for a remote user's main stream, or null.
  IVideoSink* remoteSink(const std::string& roomId, const std::string& userId) const;

 private:
  int setCapture(bool video, bool on);
  std::shared_ptr<RemoteVideoSlot> publicSlot(const std::string& streamId);
  // Raised on the event thread while the engine lives.
  void publicPlayResult(const std::string& streamId, PublicStreamErrorCode code);
  void stopAllPublicStreams();

  const std::string appId_;
  IRTCVideoEventHandler* const handler_;
  mutable std::mutex mutex_;
  VideoEncoderConfig encoder_;
  VideoCaptureConfig capture_;
  std::map<std::string, std::shared_ptr<RemoteVideoSlot>> publicSlots_;
  // Public streams playing; a stream without an endpoint is recorded with
  // no connection and yields no frames.
  std::map<std::string, std::shared_ptr<PublicStream>> playing_;

  // Where room events are raised.
  std::shared_ptr<rtc::TaskThread> events_;
  // Remote video and the WebRTC factory, shared with the rooms.
  std::shared_ptr<EngineMedia> media_;
};

}  // namespace bytertc
