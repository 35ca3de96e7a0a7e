#pragma once

#include "corvane/Export.h"

#include <string>

namespace corvane {

// Events of one phone session. Callbacks come on SDK threads; an implementation
// copies what it needs and hops to its own thread. The phone client sends the
// program only the attempt-scoped first-frame and error events.
class CORVANE_API SessionObserver {
 public:
  virtual ~SessionObserver() = default;
  virtual void onWSStatus(const std::string& status) = 0;
  virtual void onConnected() = 0;
  virtual void onDisconnected() = 0;
  virtual void onClose() = 0;
  virtual void onScreenChange(int width, int height, int rotation) = 0;
  virtual void onClipboardMessage(const std::string& text) = 0;
  virtual void onFirstVideoFrame() = 0;
  virtual void onFirstVideoFrameForAttempt(const std::string& eventUid, int streamType) {
    (void)eventUid;
    (void)streamType;
    onFirstVideoFrame();
  }
  virtual void onNetworkQuality(const std::string& statsJson) = 0;
  virtual void onIdleTimeout() = 0;
  virtual void onError(int error, const std::string& msg) = 0;
  virtual void onErrorForAttempt(int error, const std::string& msg, const std::string& eventUid,
                                 int streamType) = 0;
  virtual void onRoomError(int error) = 0;
  virtual void onCameraChanged(bool isFront, bool isOpen) = 0;
  virtual void onMicrophoneChanged(bool isOpen) = 0;
  virtual void onInjectVideoStreamResult(const std::string& action, bool result, int code,
                                         const std::string& msg) = 0;
  virtual void onInjectVideoStats(const std::string& path) = 0;
  virtual void onVideoCaptureResult(int code, const std::string& msg) = 0;
  virtual void onAudioCaptureResult(int code, const std::string& msg) = 0;
  virtual void onImeInputState(bool isOpen, int option) = 0;
  virtual void onTokenWillExpire() = 0;
  virtual void onAdbCommandResult(const std::string& result) = 0;
  virtual void onFirstVideoFrameWithData(const std::string& eventUid, const std::string& data) {
    (void)eventUid;
    (void)data;
    onFirstVideoFrame();
  }
};

}  // namespace corvane
