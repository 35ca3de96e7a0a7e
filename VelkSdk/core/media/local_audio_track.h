#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "rtc/AudioFrameSource.h"

namespace velksdk {

class AudioDeviceModule;

// The microphone track: while enabled the device module records into its
// source, which the audio sender sends; disabled, the microphone is closed.
class LocalAudioTrack {
 public:
  LocalAudioTrack(std::string id, std::shared_ptr<rtc::AudioFrameSource> source, AudioDeviceModule* adm);
  ~LocalAudioTrack();

  const std::string& id() const { return id_; }
  const std::shared_ptr<rtc::AudioFrameSource>& source() const { return source_; }
  // False when recording cannot start.
  bool SetEnabled(bool enabled);
  bool enabled() const;

 private:
  const std::string id_;
  const std::shared_ptr<rtc::AudioFrameSource> source_;
  AudioDeviceModule* const adm_;
  mutable std::mutex mutex_;
  bool enabled_ = false;
};

}  // namespace velksdk
