/*
 * Provides a phone client that accepts calls without acting on them: commands are ignored, the
 * stream type and device counts are 0, and device lookups fail. It holds no state, so calls may
 * come in any order until the object is deleted.
 */
#pragma once

#include "corvane/PhoneClient.h"

namespace corvane {

// What createPhoneClient hands out until the phone client exists: an object
// the program can own and delete, with no session behind it.
class PendingPhoneClient : public PhoneClient {
 public:
  // Deletes at once, as there is no session to wind down. The object must have been created with
  // new and must not be used afterwards.
  void destroyDeferred() override { delete this; }
  void start(PhoneConfig&) override {}
  void stop() override {}
  int getStreamType() const override { return 0; }
  void setVideoSink(VideoRenderSink*) override {}
  // The observer is not kept, so it gets no callbacks from this object.
  void setSessionObserver(SessionObserver*) override {}
  void sendSwipe(int, int, int, int, int, int) override {}
  void sendKeyCode(int, int) override {}
  void sendKeyCode(int) override {}
  void volumeUp() override {}
  void volumeDown() override {}
  void sendTouchEvent(int, int, int, int, int) override {}
  void sendMultiEvent(std::string, int, int, int, int, int) override {}
  void setVideoLevel(int, int, int) override {}
  void screenshot(bool) override {}
  void sendInputText(const std::string&) override {}
  void sendInputText(const std::string&, const std::string&) override {}
  void enableAudio(bool) override {}
  void enableVideo(bool) override {}
  void enableBlow(bool) override {}
  void shake() override {}
  void startVideoCapture(int) override {}
  void stopVideoCapture() override {}
  void publishStream(int) override {}
  void unPublishStream(int) override {}
  void sendCommand(const std::string&) override {}
  void startInjectVideoStream(const std::string&, bool) override {}
  void stopInjectVideoStream() override {}
  void InjectVideoStats() override {}
  void startAudioCapture(int) override {}
  void stopAudioCapture() override {}
  int getCameraCount() override { return 0; }
  // Agrees with the camera count of 0: no index is valid, and both strings stay as the caller
  // passed them.
  bool getCameraInfo(int, std::string&, std::string&) override { return false; }
  int getMicrophoneCount() override { return 0; }
  bool getMicrophoneInfo(int, std::string&, std::string&) override { return false; }
  void pauseEventSync() override {}
  void resumeEventSync() override {}
  void startAudioCaptureByDeviceId(const std::string&) override {}
};

}  // namespace corvane
