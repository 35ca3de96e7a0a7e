#pragma once

#include "bytertc/DeviceManager.h"
#include "bytertc/Export.h"
#include "bytertc/RTCRoom.h"
#include "bytertc/RtcTypes.h"
#include "bytertc/VideoFrame.h"

namespace bytertc {

// Engine events, raised on the framework's own threads. Each does nothing
// unless overridden; pointers are valid during the call only.
class BYTERTC_API IRTCVideoEventHandler {
 public:
  virtual ~IRTCVideoEventHandler() = default;
  virtual void onConnectionStateChanged(ConnectionState) {}
  virtual void onAudioDeviceStateChanged(const char*, RTCAudioDeviceType, MediaDeviceState, MediaDeviceError) {}
  virtual void onVideoDeviceStateChanged(const char*, RTCVideoDeviceType, MediaDeviceState, MediaDeviceError) {}
  virtual void onCreateRoomStateChanged(const char*, int) {}
  virtual void onPlayPublicStreamResult(const char*, PublicStreamErrorCode) {}
  virtual void onFirstPublicStreamVideoFrameDecoded(const char*, const VideoFrameInfo&) {}
  virtual void onLocalVideoSizeChanged(StreamIndex, const VideoFrameInfo&) {}
  virtual void onFirstRemoteVideoFrameDecoded(const RemoteStreamKey&, const VideoFrameInfo&) {}
};

// One engine: its rooms, the sinks of remote and public streams, local
// capture. Methods returning int give 0 on success.
class BYTERTC_API IRTCVideo {
 public:
  virtual int setVideoEncoderConfig(const VideoEncoderConfig& config) = 0;
  virtual int setVideoCaptureConfig(const VideoCaptureConfig& config) = 0;
  virtual int setRuntimeParameters(const char* json) = 0;
  // A room not yet joined, or null.
  virtual IRTCRoom* createRTCRoom(const char* roomId) = 0;
  // The sink receives that user's decoded video until another replaces it;
  // null detaches.
  virtual int setRemoteVideoSink(const RemoteStreamKey& key, IVideoSink* sink, VideoSinkPixelFormat format) = 0;
  virtual int setPublicStreamVideoSink(const char* streamId, IVideoSink* sink, VideoSinkPixelFormat format) = 0;
  virtual int startPlayPublicStream(const char* streamId) = 0;
  virtual int stopPlayPublicStream(const char* streamId) = 0;

  // Local capture of the selected camera and microphone; published streams
  // carry it. Audio start gives 0 on success.
  virtual int startVideoCapture() = 0;
  virtual int stopVideoCapture() = 0;
  virtual int startAudioCapture() = 0;
  virtual int stopAudioCapture() = 0;
  // Owned by the engine.
  virtual IVideoDeviceManager* getVideoDeviceManager() = 0;
  virtual IAudioDeviceManager* getAudioDeviceManager() = 0;

 protected:
  virtual ~IRTCVideo() = default;
};

// Null on failure (no application id, no handler, parameters that are not a
// JSON object).
BYTERTC_API IRTCVideo* createRTCVideoMulti(const char* appId, IRTCVideoEventHandler* handler, const char* parameters);
// Ends the engine; no event reaches its handler after this returns.
BYTERTC_API void destroyRTCVideoMulti(IRTCVideo* engine);

}  // namespace bytertc
