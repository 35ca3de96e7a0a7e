#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtc/AudioFrameSource.h"
#include "rtc/PcmRecorder.h"

namespace velksdk {

// A session's recording device: the sound server's sources (PulseAudio, as
// GStreamer lists them) or, without a sound server, the dummy module, which
// has no devices and records silence. Recording pushes 48 kHz mono PCM into
// the frame source given to StartRecording; the microphone is open only then.
class AudioDeviceModule {
 public:
  static constexpr size_t kAdmMaxDeviceNameSize = 128;
  static constexpr size_t kAdmMaxGuidSize = 128;

  struct Device {
    std::string name;
    std::string unique_id;  // the sound server's source name
  };

  // The platform module when a sound server answers, else the dummy one.
  static std::unique_ptr<AudioDeviceModule> Create();
  // A module over a given device list (empty: dummy), for tests.
  static std::unique_ptr<AudioDeviceModule> CreateWith(std::vector<Device> devices, bool dummy);
  ~AudioDeviceModule();

  bool IsDummy() const { return dummy_; }
  int16_t RecordingDevices() const;
  // 0 and the name and unique id (each cut to 127 bytes) of a device; -1 for a bad index.
  int32_t RecordingDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                              char guid[kAdmMaxGuidSize]) const;
  int32_t SetRecordingDevice(uint16_t index);
  // The source recording opens; empty is the server's default.
  std::string RecordingDevice() const;

  bool StartRecording(std::shared_ptr<rtc::AudioFrameSource> into);
  void StopRecording();
  bool Recording() const;

 private:
  AudioDeviceModule(std::vector<Device> devices, bool dummy);

  const bool dummy_;
  const std::vector<Device> devices_;
  mutable std::mutex mutex_;
  std::string recording_device_;
  std::unique_ptr<rtc::PcmRecorder> recorder_;
};

}  // namespace velksdk
