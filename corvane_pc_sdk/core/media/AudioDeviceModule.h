#pragma once

#include <cstdint>

#include "core/media/AudioTransport.h"

namespace corvane {

// The audio device operations the engine and its recording gates use. The
// numbering of results follows one rule: 0 is success, -1 a refusal or failure.
// Playout goes through the WebRTC layer's own output, so a device may treat
// the playout calls as no-ops.
class AudioDeviceModule {
 public:
  static constexpr int kNameSize = 128;

  virtual ~AudioDeviceModule() = default;

  virtual int32_t Init() = 0;
  virtual int32_t Terminate() = 0;
  virtual bool Initialized() const = 0;

  // Recorded audio goes to transport (null: nowhere); the caller keeps it alive
  // until it registers another one. No recorded frame reaches the old one after this returns.
  virtual int32_t RegisterAudioCallback(AudioTransport* transport) = 0;

  virtual int16_t PlayoutDevices() = 0;
  virtual int16_t RecordingDevices() = 0;
  // name and guid are kNameSize bytes each; guid is the device's unique id.
  virtual int32_t RecordingDeviceName(uint16_t index, char name[kNameSize], char guid[kNameSize]) = 0;
  virtual int32_t SetRecordingDevice(uint16_t index) = 0;

  virtual int32_t PlayoutIsAvailable(bool* available) = 0;
  virtual int32_t InitPlayout() = 0;
  virtual bool PlayoutIsInitialized() const = 0;
  virtual int32_t StartPlayout() = 0;
  virtual int32_t StopPlayout() = 0;
  virtual bool Playing() const = 0;

  virtual int32_t RecordingIsAvailable(bool* available) = 0;
  virtual int32_t InitRecording() = 0;
  virtual bool RecordingIsInitialized() const = 0;
  virtual int32_t StartRecording() = 0;
  virtual int32_t StopRecording() = 0;
  virtual bool Recording() const = 0;

  virtual int32_t InitMicrophone() = 0;
  virtual bool MicrophoneIsInitialized() const = 0;

  virtual bool BuiltInAECIsAvailable() const = 0;
  virtual int32_t EnableBuiltInAEC(bool enable) = 0;
};

}  // namespace corvane
