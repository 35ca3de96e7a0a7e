/*
 * Selects a microphone on the session's device module and holds the frame source that audio tracks
 * share. Start picks the device and creates the source, CreateAudioTrack hands that source to a
 * new track, and Stop lets go of it. Recording itself begins only when a track is enabled. The
 * mutex covers the running flag, the device id and the source.
 */
#include "core/media/local_audio_source.h"

#include "core/media/audio_device_module.h"
#include "logger/log_utils.h"

namespace velksdk {

LocalAudioSource::LocalAudioSource(const std::string& sessionId, AudioDeviceModule* adm)
    : SessionComponentBase("LocalAudioSource", sessionId), adm_(adm) {
  LogUtils::d(log_tag_, "LocalAudioSource created");
}

LocalAudioSource::~LocalAudioSource() {
  LogUtils::d(log_tag_, "LocalAudioSource destroying");
  Stop();
}

bool LocalAudioSource::Start(const std::string& deviceId) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) {
    LogUtils::w(log_tag_, "Already running, stopping first");
    // Stop() is not called here because it would lock mutex_ a second time. Tracks made earlier
    // hold their own reference to the old source and are not moved to the new one.
    audio_source_.reset();
    running_ = false;
  }
  device_id_ = deviceId;
  if (!InitializeCapture()) {
    LogUtils::e(log_tag_, "Failed to initialize audio capture");
    return false;
  }
  running_ = true;
  LogUtils::i(log_tag_, "Audio capture started");
  return true;
}

// Runs with mutex_ held by Start. Failing to select the device is not an error: it is logged and
// the source is created anyway.
bool LocalAudioSource::InitializeCapture() {
  if (!device_id_.empty()) {
    bool selected = false;
    if (!adm_) {
      LogUtils::w(log_tag_, "ADM not available, cannot set recording device");
    } else {
      const int16_t count = adm_->RecordingDevices();
      for (int16_t index = 0; index < count && !selected; ++index) {
        char name[AudioDeviceModule::kAdmMaxDeviceNameSize] = {};
        char guid[AudioDeviceModule::kAdmMaxGuidSize] = {};
        if (adm_->RecordingDeviceName(static_cast<uint16_t>(index), name, guid) != 0) continue;
        const std::string deviceName = name;
        const std::string uniqueId = guid;
        // The requested id may equal either the device's name or its unique id.
        if (deviceName != device_id_ && (uniqueId.empty() || uniqueId != device_id_)) continue;
        if (adm_->SetRecordingDevice(static_cast<uint16_t>(index)) == 0) {
          LogUtils::i(log_tag_, "Set recording device to index " + std::to_string(index) + " name=" + deviceName);
          selected = true;
        } else {
          LogUtils::w(log_tag_, "SetRecordingDevice(" + std::to_string(index) + ") failed");
        }
        // Only the first matching device is tried; if selecting it fails, the search ends and the
        // default is used.
        break;
      }
    }
    if (!selected) LogUtils::w(log_tag_, "Device not found for device_id=" + device_id_ + ", using default");
  }
  // Echo cancellation, gain control, noise suppression and the high-pass
  // filter stay off: the layer sends what the microphone records.
  audio_source_ = std::make_shared<rtc::AudioFrameSource>();
  LogUtils::d(log_tag_, "Audio source created successfully");
  return true;
}

void LocalAudioSource::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_) return;
  audio_source_.reset();
  running_ = false;
  LogUtils::i(log_tag_, "Audio capture stopped");
}

bool LocalAudioSource::IsRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

std::shared_ptr<LocalAudioTrack> LocalAudioSource::CreateAudioTrack(const std::string& trackId) {
  std::shared_ptr<rtc::AudioFrameSource> source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy keeps the source alive if Stop runs on another thread while the track is being
    // built.
    source = audio_source_;
  }
  if (!source) {
    LogUtils::e(log_tag_, "Cannot create audio track: no audio source");
    return nullptr;
  }
  // The track keeps the raw module pointer and uses it when enabled or disabled, so the module
  // must outlive the track.
  auto track = std::make_shared<LocalAudioTrack>(trackId, source, adm_);
  LogUtils::d(log_tag_, "Audio track created successfully: " + trackId);
  return track;
}

std::vector<AudioDeviceInfo> LocalAudioSource::GetAvailableDevices() {
  std::vector<AudioDeviceInfo> devices;
  // This is a static method with no session module to ask, so it creates one for the duration of
  // the call. Devices whose name cannot be read are left out.
  std::unique_ptr<AudioDeviceModule> adm = AudioDeviceModule::Create();
  for (int16_t index = 0; index < adm->RecordingDevices(); ++index) {
    char name[AudioDeviceModule::kAdmMaxDeviceNameSize] = {};
    char guid[AudioDeviceModule::kAdmMaxGuidSize] = {};
    if (adm->RecordingDeviceName(static_cast<uint16_t>(index), name, guid) == 0) devices.push_back({name, guid});
  }
  return devices;
}

}  // namespace velksdk
