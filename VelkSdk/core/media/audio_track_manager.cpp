#include "core/media/audio_track_manager.h"

#include "logger/log_utils.h"
#include "rtc/AudioReceiveStream.h"

namespace velksdk {

AudioTrackManager::AudioTrackManager(const std::string& sessionId,
                                     std::shared_ptr<rtc::PeerConnection> pc)
    : SessionComponentBase("AudioTrackManager", sessionId), pc_(std::move(pc)) {}

AudioTrackManager::~AudioTrackManager() = default;

bool AudioTrackManager::Initialize() {
  if (initialized_) {
    LogUtils::w(log_tag_, "Already initialized");
    return true;
  }
  if (!pc_) {
    LogUtils::e(log_tag_, "Peer connection is null");
    return false;
  }
  initialized_ = true;
  LogUtils::d(log_tag_, "AudioTrackManager initialized successfully");
  return true;
}

bool AudioTrackManager::SetupAudioSender() {
  if (!initialized_ || !pc_) {
    LogUtils::e(log_tag_, "Not initialized or no audio transceiver");
    return false;
  }
  if (transceiver_) return true;
  rtc::TransceiverInit init;
  init.direction = rtc::Direction::kSendRecv;
  rtc::RtcError error;
  transceiver_ = pc_->addTransceiver(rtc::MediaKind::kAudio, init, &error);
  if (!transceiver_) {
    LogUtils::e(log_tag_, "Failed to add audio transceiver: " + error.message);
    return false;
  }
  LogUtils::d(log_tag_, std::string("Audio transceiver added, direction=") +
                            rtc::toString(transceiver_->direction()) +
                            ", mid=" + transceiver_->mid().value_or("none"));
  return true;
}

bool AudioTrackManager::SetupAudioReceiver() { return transceiver_ != nullptr; }

void AudioTrackManager::OnRemoteAudioTrackAdded(
    const std::shared_ptr<rtc::RtpTransceiver>& transceiver) {
  if (!transceiver) {
    LogUtils::w(log_tag_, "Remote audio track is null");
    return;
  }
  bool enabled;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    remote_ = transceiver;
    enabled = playback_enabled_;
  }
  ApplyPlayback();
  LogUtils::i(log_tag_, std::string("Remote audio track added, playback enabled=") +
                            (enabled ? "true" : "false"));
}

bool AudioTrackManager::SetRemoteAudioPlaybackEnabled(bool enabled) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    playback_enabled_ = enabled;
  }
  ApplyPlayback();
  return true;
}

bool AudioTrackManager::IsRemoteAudioPlaybackEnabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return playback_enabled_;
}

void AudioTrackManager::ApplyPlayback() {
  std::shared_ptr<rtc::RtpTransceiver> remote;
  bool enabled;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    remote = remote_;
    enabled = playback_enabled_;
  }
  if (!remote) return;
  if (auto stream = remote->audioReceiveStream()) stream->setMuted(!enabled);
}

}  // namespace velksdk
