#pragma once

#include "corvane/SessionObserver.h"
#include "corvane/VideoRenderSink.h"

#include <string>

namespace corvane {

// What every streaming back-end implements. The phone client owns one session
// at a time through a shared pointer and is its observer; the session keeps raw
// pointers to the observer and the sink, which the client clears before it
// lets go of the session.
class PhoneSession {
 public:
  // A point in the window's view, as the phone client asks a session to map it.
  struct TouchPoint {
    float x = 0;
    float y = 0;
    int viewWidth = 0;
    int viewHeight = 0;
    int autoOrient = 1;  // the session derives the orientation from view and frame shapes
  };
  // The point in remote video pixels and the frame size it refers to.
  struct VideoPoint {
    int x = 0;
    int y = 0;
    int frameWidth = 0;
    int frameHeight = 0;
  };
  struct RemoteDisplayInfo {
    int width = 0;
    int height = 0;
    int rotation = 0;  // degrees: 0, 90, 180, 270
    bool swapped = false;
    bool orientationKnown = false;
  };

  virtual ~PhoneSession() = default;
  virtual void initCallbackContext() {}
  // Seven texts by position; which ones a type uses is in SessionStartTexts.
  virtual void start(const std::string& a1, const std::string& a2, const std::string& a3, const std::string& a4,
                     const std::string& a5, const std::string& a6, const std::string& a7) = 0;
  virtual void stop() = 0;
  virtual void startVideoCapture(int cameraId) = 0;
  virtual void publishStream(int type) = 0;
  virtual void stopVideoCapture() = 0;
  virtual void unPublishStream(int type) = 0;
  virtual void setVideoSink(VideoRenderSink* sink) = 0;
  // A second sink shown the same pictures (a phone window on a grid tile's
  // stream); null detaches it. A back-end without one ignores it.
  virtual void setOverlayVideoSink(VideoRenderSink* sink) { (void)sink; }
  virtual void setSessionObserver(SessionObserver* observer) = 0;
  // groupFlag is set only by group control, for mirrored input.
  virtual void sendMessage(const std::string& json, bool groupFlag) = 0;
  virtual void sendUserMessage(const std::string& podId, const std::string& text) = 0;
  virtual void startAudioCapture(int microphoneId) = 0;
  virtual void stopAudioCapture() = 0;
  virtual int getCameraCount() = 0;
  virtual bool getCameraInfo(int index, std::string& name, std::string& id) = 0;
  virtual int getMicrophoneCount() = 0;
  virtual bool getMicrophoneInfo(int index, std::string& name, std::string& id) = 0;
  virtual void pauseEventSync() = 0;
  virtual void resumeEventSync() = 0;
  virtual int getEngineType() const = 0;
  // Before a frame size is known: the view point truncated, with the view size.
  virtual VideoPoint mapTouchToVideo(const TouchPoint& point) const = 0;
  virtual RemoteDisplayInfo getRemoteDisplayInfo() const = 0;
  virtual void sendMultiTouchEvent(const std::string& key, int action, int x, int y, int width, int height) = 0;
  virtual bool supportsGestureBatch() const { return false; }
  virtual void enableVideo(bool enable) { (void)enable; }
  virtual void enableAudio(bool enable) { (void)enable; }
  virtual void startAudioCaptureByDeviceId(const std::string& deviceId) = 0;
};

}  // namespace corvane
