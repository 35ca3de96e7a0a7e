/*
 * Opens and closes the microphone through the device module as the track is switched on and off,
 * with one lock covering both the switch and the flag.
 */
#include "core/media/local_audio_track.h"

#include "core/media/audio_device_module.h"

namespace velksdk {

LocalAudioTrack::LocalAudioTrack(std::string id, std::shared_ptr<rtc::AudioFrameSource> source,
                                 AudioDeviceModule* adm)
    : id_(std::move(id)), source_(std::move(source)), adm_(adm) {}

LocalAudioTrack::~LocalAudioTrack() { SetEnabled(false); }

bool LocalAudioTrack::SetEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (enabled == enabled_) return true;
  // On failure enabled_ stays false, so a later call tries again; without a module, enabling
  // always fails.
  if (enabled && (!adm_ || !adm_->StartRecording(source_))) return false;
  if (!enabled && adm_) adm_->StopRecording();
  enabled_ = enabled;
  return true;
}

bool LocalAudioTrack::enabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled_;
}

}  // namespace velksdk
