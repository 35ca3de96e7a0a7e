/*
 * Manages the audio transceiver of a peer connection, for playing the remote track and sending the
 * local microphone. Calls go in order: Initialize, SetupAudioSender, which creates the
 * transceiver, source and track, then EnableLocalMicrophone, which opens the microphone and
 * attaches it. The remote side is independent of that order: the playback flag is remembered and
 * applied when a track arrives. Cleanup undoes the local side and allows a new Initialize.
 */
#include "core/media/audio_track_manager.h"

#include "logger/log_utils.h"
#include "rtc/AudioReceiveStream.h"

namespace velksdk {

AudioTrackManager::AudioTrackManager(const std::string& sessionId, std::shared_ptr<rtc::PeerConnection> pc,
                                     AudioDeviceModule* adm)
    : SessionComponentBase("AudioTrackManager", sessionId), pc_(std::move(pc)), adm_(adm) {
  LogUtils::d(log_tag_, "AudioTrackManager created");
}

// Cleanup returns at once when it has already run or Initialize never succeeded, so calling it
// earlier by hand is fine.
AudioTrackManager::~AudioTrackManager() {
  LogUtils::d(log_tag_, "AudioTrackManager destroying");
  Cleanup();
}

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

// Adds the transceiver once; a repeated SetupAudioSender reuses it instead of adding a second
// audio section to the offer. It is send-receive from the start, though no source is attached
// until the microphone is enabled.
bool AudioTrackManager::AddTransceiver() {
  if (audio_transceiver_) return true;
  rtc::TransceiverInit init;
  init.direction = rtc::Direction::kSendRecv;
  rtc::RtcError error;
  audio_transceiver_ = pc_->addTransceiver(rtc::MediaKind::kAudio, init, &error);
  if (!audio_transceiver_) {
    LogUtils::e(log_tag_, "Failed to add audio transceiver: " + error.message);
    return false;
  }
  // The mid is usually still "none" here, as it is assigned during negotiation.
  LogUtils::d(log_tag_, std::string("Audio transceiver added, direction=") +
                            rtc::toString(audio_transceiver_->direction()) +
                            ", mid=" + audio_transceiver_->mid().value_or("none"));
  return true;
}

bool AudioTrackManager::SetupAudioSender() {
  // The checks run left to right, so AddTransceiver is reached only with a connection present.
  if (!initialized_ || !pc_ || !AddTransceiver()) {
    LogUtils::e(log_tag_, "Not initialized or no audio transceiver");
    return false;
  }
  auto source = std::make_unique<LocalAudioSource>(session_id_, adm_);
  if (!source->Start("")) {
    LogUtils::e(log_tag_, "Failed to start local audio source");
    return false;
  }
  std::shared_ptr<LocalAudioTrack> track = source->CreateAudioTrack(kLocalTrackId);
  if (!track) {
    LogUtils::e(log_tag_, "Failed to create local audio track");
    return false;
  }
  // The members are replaced only once both source and track exist; a failure above leaves the
  // earlier ones as they were.
  local_audio_source_ = std::move(source);
  local_audio_track_ = std::move(track);
  LogUtils::d(log_tag_, "Audio sender setup completed");
  return true;
}

// Receiving uses the same transceiver as sending, so this is true only after SetupAudioSender has
// added it.
bool AudioTrackManager::SetupAudioReceiver() { return audio_transceiver_ != nullptr; }

void AudioTrackManager::OnRemoteAudioTrackAdded(const std::shared_ptr<rtc::RtpTransceiver>& transceiver,
                                                std::function<void()> firstPacket) {
  std::shared_ptr<rtc::AudioReceiveStream> stream = transceiver ? transceiver->audioReceiveStream() : nullptr;
  if (!stream) {
    LogUtils::w(log_tag_, "Remote audio track is null");
    return;
  }
  {
    // Storing the track and applying the flag under one lock keeps this in step with
    // SetRemoteAudioPlaybackEnabled on another thread: whichever runs second sees what the first
    // did. If playback was switched off before the track came, the stream starts muted.
    std::lock_guard<std::mutex> lock(remote_mutex_);
    remote_audio_track_ = transceiver;
    stream->setMuted(!remote_playback_enabled_);
  }
  if (firstPacket) stream->setFirstPacketObserver(std::move(firstPacket));
  LogUtils::i(log_tag_, std::string("Remote audio track added, playback enabled=") +
                            (remote_playback_enabled_ ? "true" : "false"));
}

// The playback flag is kept, so the next remote track gets the same setting.
void AudioTrackManager::OnRemoteAudioTrackRemoved() {
  {
    std::lock_guard<std::mutex> lock(remote_mutex_);
    remote_audio_track_.reset();
  }
  LogUtils::i(log_tag_, "Remote audio track removed");
}

void AudioTrackManager::SetRemoteAudioPlaybackEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(remote_mutex_);
  // Set before looking for a stream, so that without a track the value waits for
  // OnRemoteAudioTrackAdded.
  remote_playback_enabled_ = enabled;
  std::shared_ptr<rtc::AudioReceiveStream> stream =
      remote_audio_track_ ? remote_audio_track_->audioReceiveStream() : nullptr;
  if (stream) {
    stream->setMuted(!enabled);
    LogUtils::i(log_tag_, std::string("SetRemoteAudioPlaybackEnabled applied: ") + (enabled ? "true" : "false"));
  } else {
    LogUtils::w(log_tag_, std::string("SetRemoteAudioPlaybackEnabled cached (no remote track yet): ") +
                              (enabled ? "true" : "false"));
  }
}

// Needs the track from SetupAudioSender. An empty deviceId keeps the current source; any other
// restarts the source on that device and makes a new track from it. The enabled flag is set last,
// after both opening and attaching have worked.
bool AudioTrackManager::EnableLocalMicrophone(const std::string& deviceId) {
  if (!initialized_ || !audio_transceiver_) {
    LogUtils::e(log_tag_, "Not initialized or no audio transceiver");
    return false;
  }
  if (!local_audio_track_) {
    LogUtils::e(log_tag_, "No local audio track available, call SetupAudioSender first");
    return false;
  }
  // The deviceId is not looked at here: to change device, call DisableLocalMicrophone first.
  if (local_microphone_enabled_) {
    LogUtils::w(log_tag_, "Local microphone already enabled");
    return true;
  }
  if (!deviceId.empty() && local_audio_source_) {
    local_audio_source_->Stop();
    if (!local_audio_source_->Start(deviceId)) {
      LogUtils::e(log_tag_, "Failed to restart local audio source with device: " + deviceId);
      return false;
    }
    local_audio_track_ = local_audio_source_->CreateAudioTrack(kLocalTrackId);
    if (!local_audio_track_) {
      LogUtils::e(log_tag_, "Failed to recreate local audio track after device selection");
      return false;
    }
  }
  // Opening comes before attaching, so a microphone that cannot be opened is not attached to the
  // connection.
  if (!local_audio_track_->SetEnabled(true)) {
    LogUtils::e(log_tag_, "Failed to open the microphone");
    return false;
  }
  rtc::AudioSourceConfig config;
  config.source = local_audio_track_->source();
  const rtc::RtcError error = pc_->attachAudioSource(audio_transceiver_, config);
  if (!error.ok()) {
    LogUtils::e(log_tag_, "No audio sender available");
    return false;
  }
  LogUtils::i(log_tag_, "Local microphone enabled" + (deviceId.empty() ? std::string() : " with device: " + deviceId));
  local_microphone_enabled_ = true;
  return true;
}

// Keeps the transceiver, source and track, so the microphone can be enabled again without another
// SetupAudioSender.
void AudioTrackManager::DisableLocalMicrophone() {
  if (!local_microphone_enabled_) return;
  if (local_audio_track_) local_audio_track_->SetEnabled(false);
  if (pc_ && audio_transceiver_) pc_->detachSource(audio_transceiver_);
  local_microphone_enabled_ = false;
  LogUtils::i(log_tag_, "Local microphone disabled");
}

void AudioTrackManager::RegisterAudioObserver(const std::shared_ptr<AudioFrameObserver>& observer) {
  if (!observer) {
    LogUtils::w(log_tag_, "RegisterAudioObserver: null observer");
    return;
  }
  std::lock_guard<std::mutex> lock(observer_mutex_);
  for (const auto& known : audio_observers_) {
    // Observers are held weakly. An expired one locks to null and cannot equal the non-null
    // observer, so it does not block a registration.
    if (known.lock() == observer) {
      LogUtils::w(log_tag_, "Observer already registered");
      return;
    }
  }
  audio_observers_.push_back(observer);
  LogUtils::d(log_tag_, "Audio observer registered");
}

void AudioTrackManager::UnregisterAudioObserver(const std::shared_ptr<AudioFrameObserver>& observer) {
  if (!observer) {
    LogUtils::w(log_tag_, "UnregisterAudioObserver: null observer");
    return;
  }
  std::lock_guard<std::mutex> lock(observer_mutex_);
  std::vector<std::weak_ptr<AudioFrameObserver>> kept;
  // Only the given observer is dropped; expired entries compare unequal and stay in the list.
  for (const auto& known : audio_observers_)
    if (known.lock() != observer) kept.push_back(known);
  audio_observers_.swap(kept);
  LogUtils::d(log_tag_, "Audio observer unregistered");
}

// Counts list entries, including those whose observer has since been destroyed.
size_t AudioTrackManager::AudioObserverCount() const {
  std::lock_guard<std::mutex> lock(observer_mutex_);
  return audio_observers_.size();
}

void AudioTrackManager::Cleanup() {
  if (!initialized_) return;
  // Must come before the resets, because it needs the track to close the microphone and the
  // transceiver to detach the source.
  DisableLocalMicrophone();
  {
    std::lock_guard<std::mutex> lock(observer_mutex_);
    audio_observers_.clear();
  }
  local_audio_track_.reset();
  local_audio_source_.reset();
  audio_transceiver_.reset();
  initialized_ = false;
  LogUtils::d(log_tag_, "AudioTrackManager cleaned up");
}

}  // namespace velksdk
