#pragma once

#include <string>
#include <vector>

#include "core/media/AudioDeviceModule.h"
#include "corvane/DeviceInfo.h"

namespace corvane {

// Microphone lists read from an audio device.
class AudioInputs {
 public:
  // Succeeds when the device names index with a non-empty name.
  static bool readAudioInput(AudioDeviceModule& device, int index, DeviceInfo& entry);
  // Every readable index below the device's count, in index order; empty for null.
  static std::vector<DeviceInfo> readAudioInputs(AudioDeviceModule* device);
  // Display name of the sound server's default source; empty when unknown.
  static std::string defaultInputName();
};

}  // namespace corvane
