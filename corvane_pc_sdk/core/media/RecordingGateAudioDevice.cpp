/*
 * Counts holds on the microphone and lets recording calls through to the inner device accordingly.
 * A user acquires before initialising and starting, and releases before stopping, because
 * StopRecording has no effect while a hold is left. This object registers itself as the inner
 * device's transport and forwards the frames to the engine's. mutex_ orders the control calls,
 * while the recording thread uses just the atomic count and transportMutex_.
 */
#include "core/media/RecordingGateAudioDevice.h"

namespace corvane {

RecordingGateAudioDevice::RecordingGateAudioDevice(std::shared_ptr<AudioDeviceModule> inner, bool allowBuiltInAec)
    : inner_(std::move(inner)), allowBuiltInAec_(allowBuiltInAec) {}

int32_t RecordingGateAudioDevice::RegisterAudioCallback(AudioTransport* transport) {
  // The inner device's delivery lock is taken before ours on the recording
  // thread, so the inner device is never called with ours held.
  if (!transport) {
    const int32_t result = inner_->RegisterAudioCallback(nullptr);
    std::lock_guard<std::mutex> lock(transportMutex_);
    transport_ = nullptr;
    return result;
  }
  {
    std::lock_guard<std::mutex> lock(transportMutex_);
    // Set before the inner device learns of us, so the first frame already finds its receiver.
    transport_ = transport;
  }
  return inner_->RegisterAudioCallback(this);
}

int32_t RecordingGateAudioDevice::RecordedDataIsAvailable(const int16_t* samples, size_t frames, size_t channels,
                                                          uint32_t sampleRate) {
  // Frames still on their way after the last release are dropped.
  if (holds_.load() == 0) return 0;
  std::lock_guard<std::mutex> lock(transportMutex_);
  return transport_ ? transport_->RecordedDataIsAvailable(samples, frames, channels, sampleRate) : 0;
}

void RecordingGateAudioDevice::acquire() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++holds_;
}

void RecordingGateAudioDevice::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A surplus release has no effect; a count of -1 would swallow the next acquire.
  if (holds_ > 0) --holds_;
}

int RecordingGateAudioDevice::holds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return holds_.load();
}

int RecordingGateAudioDevice::selectedIndex() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return selectedIndex_;
}

int RecordingGateAudioDevice::selectRecordingDevice(uint16_t index, const std::string& uniqueId) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool busy = inner_->RecordingIsInitialized() || inner_->Recording();
  // Both must match, since an index may stand for another device once the list has changed.
  if (busy && selectedIndex_ == index && selectedUniqueId_ == uniqueId) return 0;
  // Calls the inner device directly: our own StopRecording would lock mutex_ again and ignore the
  // stop while held.
  if (busy && inner_->StopRecording() != 0) return -1;
  int result = inner_->SetRecordingDevice(index);
  if (result == 0) {
    selectedIndex_ = index;
    selectedUniqueId_ = uniqueId;
  } else {
    // Nothing remembered, so selecting the same device again runs in full.
    selectedIndex_ = -1;
    selectedUniqueId_.clear();
  }
  return result;
}

int32_t RecordingGateAudioDevice::SetRecordingDevice(uint16_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Forgets the remembered choice, so the next selectRecordingDevice cannot skip the switch on
  // outdated data.
  selectedIndex_ = -1;
  // Without a hold the choice is reported as a success but not passed on.
  if (holds_ == 0) return 0;
  return inner_->SetRecordingDevice(index);
}

int32_t RecordingGateAudioDevice::RecordingIsAvailable(bool* available) {
  if (!available) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  *available = holds_ > 0 && inner_->RecordingDevices() > 0;
  return 0;
}

int32_t RecordingGateAudioDevice::InitRecording() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Checked under the lock that release takes, so the last hold cannot vanish between the check
  // and the call.
  return holds_ == 0 ? -1 : inner_->InitRecording();
}

int32_t RecordingGateAudioDevice::StartRecording() {
  std::lock_guard<std::mutex> lock(mutex_);
  return holds_ == 0 ? -1 : inner_->StartRecording();
}

int32_t RecordingGateAudioDevice::InitMicrophone() {
  std::lock_guard<std::mutex> lock(mutex_);
  return holds_ == 0 ? -1 : inner_->InitMicrophone();
}

int32_t RecordingGateAudioDevice::StopRecording() {
  std::lock_guard<std::mutex> lock(mutex_);
  // With two holds, the first user's release and stop leave the device running; the second's stop
  // it.
  return holds_ > 0 ? 0 : inner_->StopRecording();
}

int32_t RecordingGateAudioDevice::EnableBuiltInAEC(bool enable) {
  // When the built-in canceller is not allowed, a request to enable it is passed on as a request
  // to disable it.
  return inner_->EnableBuiltInAEC(enable && allowBuiltInAec_);
}

}  // namespace corvane
