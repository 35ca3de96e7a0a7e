#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "bytertc/DeviceManager.h"

namespace bytertc {

// The cameras and microphones of an engine as GStreamer's device monitor
// lists them, with a test camera (moving test picture) and a test microphone
// (tone) when the machine has none, and the devices chosen for capture.
class CaptureDevices : public IVideoDeviceManager, public IAudioDeviceManager {
 public:
  static constexpr const char* kTestCameraId = "bytertc:test-camera";
  static constexpr const char* kTestMicrophoneId = "bytertc:test-microphone";

  struct Device {
    std::string id;
    std::string name;
  };

  IDeviceCollection* enumerateVideoCaptureDevices() override;
  int setVideoCaptureDevice(const char* deviceId) override;
  IDeviceCollection* enumerateAudioCaptureDevices() override;
  int setAudioCaptureDevice(const char* deviceId) override;
  void followSystemCaptureDevice(bool follow) override;

  // What capture opens: the chosen device, else the first listed; the
  // microphone is empty while the system default is followed.
  std::string camera();
  std::string microphone();

  static std::vector<Device> cameras();
  static std::vector<Device> microphones();

  ~CaptureDevices() override = default;

 private:
  std::mutex mutex_;
  std::string camera_;
  std::string microphone_;
  bool followSystem_ = true;
};

}  // namespace bytertc
