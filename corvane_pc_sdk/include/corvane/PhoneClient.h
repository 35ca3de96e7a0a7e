#pragma once

#include "corvane/Export.h"
#include "corvane/PhoneConfig.h"
#include "corvane/SessionObserver.h"
#include "corvane/VideoRenderSink.h"

#include <string>

namespace corvane {

// The program's per-phone session object, made by CorvaneEngine::createPhoneClient.
// Calls return at once and run on the SDK's signalling thread, except setVideoSink,
// stop for stream types 1 to 3 and the camera and microphone queries, which wait
// for it. To end: setVideoSink(nullptr), setSessionObserver(nullptr), stop(); then
// delete the client for stream types 1 to 3, or call destroyDeferred() otherwise.
class CORVANE_API PhoneClient {
 public:
  // Stops the client first.
  virtual ~PhoneClient() = default;
  // The client deletes itself on the signalling thread after its queued work;
  // the caller must not touch it afterwards.
  virtual void destroyDeferred() = 0;
  virtual void start(PhoneConfig& config) = 0;
  virtual void stop() = 0;
  // 0 before the first token reply; 1 ByteRTC, 2 peer-to-peer, 3 Velk, 4 Vorn.
  virtual int getStreamType() const = 0;
  virtual void setVideoSink(VideoRenderSink* sink) = 0;
  // Once it returns with null, no callback is inside the old observer or will reach it.
  virtual void setSessionObserver(SessionObserver* observer) = 0;

  virtual void sendSwipe(int action, int x, int y, int width, int height, int swipe) = 0;
  virtual void sendKeyCode(int action, int code) = 0;
  virtual void sendKeyCode(int code) = 0;
  virtual void volumeUp() = 0;
  virtual void volumeDown() = 0;
  virtual void sendTouchEvent(int action, int x, int y, int width, int height) = 0;
  virtual void sendMultiEvent(std::string key, int action, int x, int y, int width, int height) = 0;
  virtual void setVideoLevel(int resolution, int fps, int bitrate) = 0;
  virtual void screenshot(bool local) = 0;
  virtual void sendInputText(const std::string& text) = 0;
  virtual void sendInputText(const std::string& podId, const std::string& text) = 0;
  virtual void enableAudio(bool enable) = 0;
  virtual void enableVideo(bool enable) = 0;
  virtual void enableBlow(bool enable) = 0;
  virtual void shake() = 0;
  virtual void startVideoCapture(int cameraId) = 0;
  virtual void stopVideoCapture() = 0;
  virtual void publishStream(int type) = 0;
  virtual void unPublishStream(int type) = 0;
  virtual void sendCommand(const std::string& cmd) = 0;
  virtual void startInjectVideoStream(const std::string& file, bool isLoop) = 0;
  virtual void stopInjectVideoStream() = 0;
  virtual void InjectVideoStats() = 0;
  virtual void startAudioCapture(int microphoneId) = 0;
  virtual void stopAudioCapture() = 0;
  virtual int getCameraCount() = 0;
  // True when the index exists; fills the display name and the unique id.
  virtual bool getCameraInfo(int index, std::string& name, std::string& id) = 0;
  virtual int getMicrophoneCount() = 0;
  virtual bool getMicrophoneInfo(int index, std::string& name, std::string& id) = 0;
  virtual void pauseEventSync() = 0;
  virtual void resumeEventSync() = 0;
  virtual void startAudioCaptureByDeviceId(const std::string& deviceId) = 0;
};

}  // namespace corvane
