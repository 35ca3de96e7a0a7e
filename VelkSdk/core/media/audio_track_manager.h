#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/connection/session_component_base.h"
#include "rtc/PeerConnection.h"
#include "rtc/RtpTransceiver.h"

namespace velksdk {

// The connection's audio m-line and remote playback switch. The transceiver
// is added with the receivers, after the video ones, so the offer lists audio
// after video.
class AudioTrackManager : public SessionComponentBase {
 public:
  AudioTrackManager(const std::string& sessionId, std::shared_ptr<rtc::PeerConnection> pc);
  ~AudioTrackManager() override;

  bool Initialize();
  // Adds the send-and-receive audio transceiver; no microphone is opened.
  bool SetupAudioSender();
  bool SetupAudioReceiver();
  void OnRemoteAudioTrackAdded(const std::shared_ptr<rtc::RtpTransceiver>& transceiver);

  bool SetRemoteAudioPlaybackEnabled(bool enabled);
  bool IsRemoteAudioPlaybackEnabled() const;

 private:
  void ApplyPlayback();

  std::shared_ptr<rtc::PeerConnection> pc_;
  bool initialized_ = false;
  mutable std::mutex mutex_;
  std::shared_ptr<rtc::RtpTransceiver> transceiver_;
  std::shared_ptr<rtc::RtpTransceiver> remote_;
  bool playback_enabled_ = true;
};

}  // namespace velksdk
