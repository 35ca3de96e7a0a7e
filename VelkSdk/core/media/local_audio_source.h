#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/connection/session_component_base.h"
#include "core/media/local_audio_track.h"
#include "rtc/AudioFrameSource.h"

namespace velksdk {

class AudioDeviceModule;

struct AudioDeviceInfo {
  std::string name;
  std::string id;  // the device module's unique id (the sound server's source name)
};

// A microphone choice made into an audio source for one session: points the
// session's device module at the device (the default when it matches none)
// and makes tracks from the source.
class LocalAudioSource : public SessionComponentBase {
 public:
  // adm: the session factory's device module, may be null (the default device then).
  LocalAudioSource(const std::string& sessionId, AudioDeviceModule* adm);
  ~LocalAudioSource() override;

  bool Start(const std::string& deviceId);
  void Stop();
  bool IsRunning() const;
  std::shared_ptr<LocalAudioTrack> CreateAudioTrack(const std::string& trackId);

  static std::vector<AudioDeviceInfo> GetAvailableDevices();

 private:
  bool InitializeCapture();

  AudioDeviceModule* const adm_;
  mutable std::mutex mutex_;
  bool running_ = false;
  std::string device_id_;
  std::shared_ptr<rtc::AudioFrameSource> audio_source_;
};

}  // namespace velksdk
