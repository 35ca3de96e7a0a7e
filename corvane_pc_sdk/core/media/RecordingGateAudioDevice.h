#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/media/AudioDeviceModule.h"

namespace corvane {

// Sits between the engine and the platform audio device and keeps the
// microphone closed unless a back-end holds it: opening is refused without a
// hold, closing is ignored while a hold is left, so connections can share one
// device. Recorded audio reaches the registered transport only while a hold
// exists. Playout passes straight through.
class RecordingGateAudioDevice : public AudioDeviceModule, private AudioTransport {
 public:
  explicit RecordingGateAudioDevice(std::shared_ptr<AudioDeviceModule> inner, bool allowBuiltInAec = true);

  void acquire();
  // Never below zero.
  void release();
  int holds() const;

  // Switches the inner device to index (stopping a running recording first)
  // unless that very device already records. Does not restart recording.
  int selectRecordingDevice(uint16_t index, const std::string& uniqueId);
  int selectedIndex() const;

  const std::shared_ptr<AudioDeviceModule>& inner() const { return inner_; }

  int32_t Init() override { return inner_->Init(); }
  int32_t Terminate() override { return inner_->Terminate(); }
  bool Initialized() const override { return inner_->Initialized(); }
  int32_t RegisterAudioCallback(AudioTransport* transport) override;

  int16_t PlayoutDevices() override { return inner_->PlayoutDevices(); }
  int16_t RecordingDevices() override { return inner_->RecordingDevices(); }
  int32_t RecordingDeviceName(uint16_t index, char name[kNameSize], char guid[kNameSize]) override {
    return inner_->RecordingDeviceName(index, name, guid);
  }
  int32_t SetRecordingDevice(uint16_t index) override;

  int32_t PlayoutIsAvailable(bool* available) override { return inner_->PlayoutIsAvailable(available); }
  int32_t InitPlayout() override { return inner_->InitPlayout(); }
  bool PlayoutIsInitialized() const override { return inner_->PlayoutIsInitialized(); }
  int32_t StartPlayout() override { return inner_->StartPlayout(); }
  int32_t StopPlayout() override { return inner_->StopPlayout(); }
  bool Playing() const override { return inner_->Playing(); }

  int32_t RecordingIsAvailable(bool* available) override;
  int32_t InitRecording() override;
  bool RecordingIsInitialized() const override { return inner_->RecordingIsInitialized(); }
  int32_t StartRecording() override;
  int32_t StopRecording() override;
  bool Recording() const override { return inner_->Recording(); }

  int32_t InitMicrophone() override;
  bool MicrophoneIsInitialized() const override { return inner_->MicrophoneIsInitialized(); }

  bool BuiltInAECIsAvailable() const override { return inner_->BuiltInAECIsAvailable(); }
  int32_t EnableBuiltInAEC(bool enable) override;

 private:
  int32_t RecordedDataIsAvailable(const int16_t* samples, size_t frames, size_t channels,
                                  uint32_t sampleRate) override;

  const std::shared_ptr<AudioDeviceModule> inner_;
  const bool allowBuiltInAec_;
  mutable std::mutex mutex_;
  std::atomic<int> holds_{0};  // changed under mutex_; read without it by the recording thread
  int selectedIndex_ = -1;
  std::string selectedUniqueId_;
  // Not mutex_: that one is held while the inner device starts, when frames may already arrive.
  std::mutex transportMutex_;
  AudioTransport* transport_ = nullptr;
};

}  // namespace corvane
