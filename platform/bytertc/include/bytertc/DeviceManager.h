#pragma once

#include "bytertc/Export.h"

namespace bytertc {

// Size of the id and name fields of a device record, terminating zero included.
constexpr int kMaxDeviceIdLength = 512;

// The capture devices found when the list was asked for. Released by its
// user; the manager that gave it stays valid.
class BYTERTC_API IDeviceCollection {
 public:
  virtual int getCount() = 0;
  // Copies the device's name and id (cut to the field, always terminated).
  // 0 on success, -1 for an index outside the list.
  virtual int getDevice(int index, char name[kMaxDeviceIdLength], char id[kMaxDeviceIdLength]) = 0;
  virtual void release() = 0;

 protected:
  virtual ~IDeviceCollection() = default;
};

// Cameras of an engine.
class BYTERTC_API IVideoDeviceManager {
 public:
  virtual IDeviceCollection* enumerateVideoCaptureDevices() = 0;
  // 0 when the device is known; the next capture start opens it.
  virtual int setVideoCaptureDevice(const char* deviceId) = 0;

 protected:
  virtual ~IVideoDeviceManager() = default;
};

// Microphones of an engine.
class BYTERTC_API IAudioDeviceManager {
 public:
  virtual IDeviceCollection* enumerateAudioCaptureDevices() = 0;
  // 0 when the device is known; a running capture moves to it.
  virtual int setAudioCaptureDevice(const char* deviceId) = 0;
  // While followed, capture uses the system's default input.
  virtual void followSystemCaptureDevice(bool follow) = 0;

 protected:
  virtual ~IAudioDeviceManager() = default;
};

}  // namespace bytertc
