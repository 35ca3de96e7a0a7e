/*
 * Turns an audio device's recording list into id and name pairs, skipping each index it cannot
 * read, and looks up the default source's name at the sound server.
 */
#include "core/media/AudioInputs.h"

#include "core/media/PulseAudioDevice.h"

namespace corvane {

bool AudioInputs::readAudioInput(AudioDeviceModule& device, int index, DeviceInfo& entry) {
  char name[AudioDeviceModule::kNameSize] = {0};
  char guid[AudioDeviceModule::kNameSize] = {0};
  // The sign is checked before the cast, which would turn -1 into 65535.
  if (index < 0 || device.RecordingDeviceName(static_cast<uint16_t>(index), name, guid) != 0 || name[0] == '\0')
    return false;
  entry.id = guid;
  entry.name = name;
  return true;
}

std::vector<DeviceInfo> AudioInputs::readAudioInputs(AudioDeviceModule* device) {
  std::vector<DeviceInfo> entries;
  if (!device) return entries;
  const int count = device->RecordingDevices();
  // A negative count, such as a failure's -1, runs the loop zero times and gives an empty list.
  for (int index = 0; index < count; ++index) {
    DeviceInfo entry;
    if (readAudioInput(*device, index, entry)) entries.push_back(std::move(entry));
  }
  return entries;
}

std::string AudioInputs::defaultInputName() {
  for (const auto& source : PulseAudioDevice::listSources())
    if (source.isDefault) return source.name;
  return {};
}

}  // namespace corvane
