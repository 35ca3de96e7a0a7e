#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/connection/session_component_base.h"
#include "core/media/local_audio_source.h"
#include "rtc/PeerConnection.h"
#include "rtc/RtpTransceiver.h"

namespace velksdk {

class AudioDeviceModule;

// Registered audio observers are only kept; no audio frames reach them.
class AudioFrameObserver {
 public:
  virtual ~AudioFrameObserver() = default;
};

// The connection's audio m-line: remote playback (muted by switching the
// received stream off, nothing renegotiated) and the local microphone, sent
// only while switched on. The transceiver is added with the receivers, after
// the video ones, so the offer lists audio after video.
class AudioTrackManager : public SessionComponentBase {
 public:
  static constexpr const char* kLocalTrackId = "ARDAMSa0";

  // adm: the session factory's device module, may be null.
  AudioTrackManager(const std::string& sessionId, std::shared_ptr<rtc::PeerConnection> pc,
                    AudioDeviceModule* adm);
  ~AudioTrackManager() override;

  bool Initialize();
  void Cleanup();
  bool IsInitialized() const { return initialized_; }
  // Adds the audio transceiver, then the microphone source and track (not attached).
  bool SetupAudioSender();
  bool SetupAudioReceiver();
  // firstPacket runs once, on the signalling thread, with the first audio packet.
  void OnRemoteAudioTrackAdded(const std::shared_ptr<rtc::RtpTransceiver>& transceiver,
                               std::function<void()> firstPacket = {});
  void OnRemoteAudioTrackRemoved();

  void SetRemoteAudioPlaybackEnabled(bool enabled);
  bool IsRemoteAudioPlaybackEnabled() const { return remote_playback_enabled_; }

  bool EnableLocalMicrophone(const std::string& deviceId);
  void DisableLocalMicrophone();
  bool IsLocalMicrophoneEnabled() const { return local_microphone_enabled_; }

  void RegisterAudioObserver(const std::shared_ptr<AudioFrameObserver>& observer);
  void UnregisterAudioObserver(const std::shared_ptr<AudioFrameObserver>& observer);
  size_t AudioObserverCount() const;

 private:
  bool AddTransceiver();

  std::shared_ptr<rtc::PeerConnection> pc_;
  AudioDeviceModule* const adm_;
  std::shared_ptr<rtc::RtpTransceiver> audio_transceiver_;
  bool initialized_ = false;
  mutable std::mutex remote_mutex_;  // the remote track comes on the signalling thread
  std::shared_ptr<rtc::RtpTransceiver> remote_audio_track_;
  std::atomic<bool> remote_playback_enabled_{true};
  mutable std::mutex observer_mutex_;
  std::vector<std::weak_ptr<AudioFrameObserver>> audio_observers_;
  std::unique_ptr<LocalAudioSource> local_audio_source_;
  std::shared_ptr<LocalAudioTrack> local_audio_track_;
  std::atomic<bool> local_microphone_enabled_{false};
};

}  // namespace velksdk
