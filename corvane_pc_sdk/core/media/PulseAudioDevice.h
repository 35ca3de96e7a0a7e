#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/media/AudioDeviceModule.h"

typedef struct _GstElement GstElement;

namespace corvane {

// The platform audio device: microphones are the sound server's sources as
// GStreamer's device monitor lists them ("Audio/Source"); recording runs one
// pulsesrc, so an open microphone is one source output of the sound server.
// What it records goes, as 48 kHz mono 16-bit PCM, to the registered transport.
class PulseAudioDevice : public AudioDeviceModule {
 public:
  struct Source {
    std::string name;          // display name
    std::string internalName;  // the sound server's source name (unique id)
    bool isDefault = false;
  };

  PulseAudioDevice();
  ~PulseAudioDevice() override;

  // The sources the device monitor sees now; empty without a sound server.
  static std::vector<Source> listSources();

  int32_t Init() override;
  int32_t Terminate() override;
  bool Initialized() const override;
  int32_t RegisterAudioCallback(AudioTransport* transport) override;

  int16_t PlayoutDevices() override { return 0; }
  int16_t RecordingDevices() override;
  int32_t RecordingDeviceName(uint16_t index, char name[kNameSize], char guid[kNameSize]) override;
  int32_t SetRecordingDevice(uint16_t index) override;

  int32_t PlayoutIsAvailable(bool* available) override;
  int32_t InitPlayout() override { return 0; }
  bool PlayoutIsInitialized() const override { return false; }
  int32_t StartPlayout() override { return 0; }
  int32_t StopPlayout() override { return 0; }
  bool Playing() const override { return false; }

  int32_t RecordingIsAvailable(bool* available) override;
  int32_t InitRecording() override;
  bool RecordingIsInitialized() const override;
  int32_t StartRecording() override;
  int32_t StopRecording() override;
  bool Recording() const override;

  int32_t InitMicrophone() override;
  bool MicrophoneIsInitialized() const override;

  bool BuiltInAECIsAvailable() const override { return false; }
  int32_t EnableBuiltInAEC(bool) override { return -1; }

  // The source name recording opens; empty is the server's default source.
  std::string recordingSource() const;

 private:
  void stopLocked();
  void deliver(const int16_t* samples, size_t frames);

  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 1;

  mutable std::mutex mutex_;
  bool initialized_ = false;
  bool microphoneInitialized_ = false;
  std::vector<Source> sources_;
  std::string recordingSource_;
  GstElement* pipeline_ = nullptr;
  bool recording_ = false;
  // Apart from mutex_, which is held while the pipeline changes state and so
  // while recorded frames may be waiting to be delivered.
  std::mutex transportMutex_;
  AudioTransport* transport_ = nullptr;
};

}  // namespace corvane
