/*
 * Drives one WebRTC peer connection from set-up to teardown and leaves video, audio, data channels
 * and statistics to managers it owns. Initialize builds the connection and the managers,
 * SetSubscribedInstanceIdsCount adds the transceivers, SetLocalDescription makes and sets the
 * offer, and SetRemoteDescription applies the answer and binds its tracks; they are meant to run
 * in that order. The asynchronous steps hold the client weakly and report to a session observer
 * that is held weakly too. Close undoes the set-up for good. Calls that find their manager missing
 * do nothing or return a default.
 */
#include "core/peer/peer_connection_client.h"

#include <chrono>
#include <sstream>
#include <vector>

#include "core/peer/peer_connection_observers.h"
#include "core/sdk_context.h"
#include "core/peer/sdp_editor.h"
#include "logger/log_utils.h"

namespace velksdk {
namespace {

// steady_clock does not follow changes of the wall clock, so the difference of two readings is a
// true duration.
int64_t MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Structural check of an SDP text before it is handed on; empty when it reads.
std::string SdpParseError(const std::string& sdp) {
  const std::vector<std::string> lines = SdpEditor::SplitLines(sdp);
  if (lines.empty() || lines.front() != "v=0") return "the text does not start with v=0";
  bool media = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Blank lines, such as one left by a final line break, are skipped but still counted, so the
    // number in an error is the position in the split text.
    if (line.empty()) continue;
    // "a=mid:0" passes; "v" is too short, "ab=1" has no '=' in second place and "A=1" has a
    // capital letter, so these are refused.
    if (line.size() < 2 || line[1] != '=' || line[0] < 'a' || line[0] > 'z')
      return "line " + std::to_string(i + 1) + " is not of the form <letter>=<value>";
    media = media || line[0] == 'm';
  }
  return media ? std::string() : "no media section";
}

}  // namespace

// Creates the factory object but no connection. Initialize hands out weak_from_this(), which is
// empty inside a constructor, so that part has to wait until a shared_ptr owns the client.
PeerConnectionClient::PeerConnectionClient(std::shared_ptr<PeerConnectionObserver> observer,
                                           const std::string& sessionId,
                                           const PeerConnectionConfig& config)
    : SessionComponentBase("PeerConnectionClient", sessionId), observer_(observer), config_(config) {
  LogUtils::d(log_tag_, std::string("Creating PeerConnectionClient with audio_enabled=") +
                            (config_.audio_enabled ? "1" : "0") +
                            ", nack_delay_opt=" + (config_.nack_delay_opt ? "1" : "0"));
  PeerConnectionFactoryConfig factoryConfig;
  // The same flag also turns on the trimming of the offer in OnDescriptionSet and of the answer in
  // SetRemoteDescription, so factory and SDP texts follow one switch.
  factoryConfig.lite_streams_optimization = config_.nack_delay_opt;
  factoryConfig.audio_enabled = config_.audio_enabled;
  factoryConfig.shared_decoder_count = config_.shared_decoder_count;
  factoryConfig.hardware_decode = SdkContext::GetInstance().EnableHardwareDecode();
  factory_ = std::make_unique<PeerConnectionFactory>(session_id_, factoryConfig);
}

PeerConnectionClient::~PeerConnectionClient() {
  LogUtils::d(log_tag_, "Destroying PeerConnectionClient");
  // Does nothing unless Initialize ran to its end. Callbacks holding weak_from_this() can no
  // longer lock it at this point, so they do not enter the client during teardown.
  Close();
  // After a failed Initialize: the partial objects, then the factory (which disposes itself).
  connection_state_manager_.reset();
  internal_observer_.reset();
  factory_.reset();
}

// A failure leaves initialized_ false and goes to the observer through OnSetSdpFailed. A closed
// client cannot be set up again: Close has dropped factory_, so another call ends in that same
// report.
void PeerConnectionClient::Initialize() {
  if (initialized_) {
    LogUtils::w(log_tag_, "Already initialized");
    return;
  }
  // A failed set-up is reported: without it no offer would ever arrive and the session would wait.
  if (!factory_ || !factory_->Initialize()) {
    LogUtils::e(log_tag_, "Failed to initialize PeerConnectionFactory");
    NotifySdpFailed("Failed to initialize PeerConnectionFactory");
    return;
  }
  // Has to exist before CreatePeerConnection, which passes its raw pointer to the connection, and
  // has to stay until the connection is disposed of.
  internal_observer_ = std::make_unique<InternalObserver>(session_id_, this);
  connection_state_manager_ = std::make_unique<ConnectionStateManager>(session_id_, observer_);
  if (!CreatePeerConnection()) {
    LogUtils::e(log_tag_, "Failed to create peer connection");
    NotifySdpFailed("Failed to create peer connection");
    return;
  }
  connection_state_manager_->SetPeerConnection(peer_connection_);
  // With audio off, audio_manager_ stays null, and the later methods test that pointer instead of
  // the config.
  if (config_.audio_enabled) {
    audio_manager_ = std::make_unique<AudioTrackManager>(session_id_, peer_connection_,
                                                         factory_->GetAudioDeviceModule());
    LogUtils::i(log_tag_, "AudioTrackManager created");
  } else {
    LogUtils::i(log_tag_, "AudioTrackManager disabled by config");
  }
  video_manager_ = std::make_unique<VideoTrackManager>(session_id_, this);
  data_channel_manager_ = std::make_unique<DataChannelManager>(session_id_, peer_connection_);
  if (audio_manager_) {
    // A failed audio set-up is logged and nothing more: the client still becomes initialized and
    // video goes on.
    const bool ok = audio_manager_->Initialize();
    LogUtils::d(log_tag_, std::string("AudioTrackManager::Initialize() result=") + (ok ? "1" : "0"));
  }
  video_manager_->Initialize();
  video_manager_->SetFirstFrameObserver(std::make_shared<FirstFrameObserverImpl>(weak_from_this()));
  video_manager_->SetFirstPacketObserver(
      std::make_shared<FirstPacketObserverImpl>(session_id_, weak_from_this()));
  ssrc_mapped_observer_ = std::make_unique<SsrcMappedObserverImpl>(weak_from_this());
  // Unlike the two shared observers above, this one is passed as a raw pointer.
  // ssrc_mapped_observer_ keeps it alive, and Close clears it in the manager before freeing it.
  video_manager_->SetSsrcMappedObserver(ssrc_mapped_observer_.get());
  // Set last, so methods that check the flag refuse to work on a half-built client.
  initialized_ = true;
  LogUtils::d(log_tag_, "PeerConnectionClient initialized");
}

bool PeerConnectionClient::CreatePeerConnection() {
  if (!factory_) {
    LogUtils::e(log_tag_, "PeerConnectionFactory is null");
    return false;
  }
  // No ICE servers: the connection is made to the candidates of the server's answer.
  rtc::Configuration config;
  // Together with the required RTCP mux this puts media and RTCP on a single transport, so just
  // one ICE connection has to come up.
  config.bundlePolicy = rtc::BundlePolicy::kMaxBundle;
  config.rtcpMuxPolicy = rtc::RtcpMuxPolicy::kRequire;
  config.iceConnectionReceivingTimeoutMs = 15000;
  config.iceInactiveTimeoutMs = 30000;
  peer_connection_ = factory_->CreatePeerConnection(config, internal_observer_.get());
  return peer_connection_ != nullptr;
}

// The manager exists from Initialize to Close; an observer passed outside that span is dropped,
// not kept for later.
void PeerConnectionClient::SetVideoObserver(std::shared_ptr<VideoFrameObserver> observer) {
  if (video_manager_) video_manager_->SetVideoObserver(std::move(observer));
}

void PeerConnectionClient::SetSubscribedInstanceIdsCount(int count) {
  subscribed_instance_ids_count_ = count;
  LogUtils::i(log_tag_, "Set receiver video stream count: " + std::to_string(count));
  // Without a connection this stores the count and adds no transceivers. Call it after Initialize
  // and before SetLocalDescription, or the offer is made without these media sections.
  SetupTransceivers();
}

void PeerConnectionClient::SetupTransceivers() {
  if (!peer_connection_) return;
  // Video first: the offer lists the video m-sections before audio, and the
  // first video one leads the BUNDLE group (the lite trimming relies on it).
  if (video_manager_) video_manager_->SetupTransceivers(subscribed_instance_ids_count_);
  if (audio_manager_) {
    // A sender or receiver that could not be added is logged and does not stop the offer.
    const bool sender = audio_manager_->SetupAudioSender();
    const bool receiver = audio_manager_->SetupAudioReceiver();
    LogUtils::d(log_tag_, std::string("Audio transceiver setup: sender=") + (sender ? "1" : "0") +
                              ", receiver=" + (receiver ? "1" : "0"));
  } else {
    LogUtils::d(log_tag_,
                "audio_manager_ is null, audio transceiver NOT added, SDP will have NO audio m-line");
  }
}

void PeerConnectionClient::SetLocalDescription() {
  LogUtils::d(log_tag_, "SetLocalDescription");
  if (!peer_connection_) return;
  std::weak_ptr<PeerConnectionClient> weak = weak_from_this();
  // The strong copy keeps the connection alive between the two steps, even if Close resets the
  // member meanwhile. The client is captured weakly, so a pending step does not prolong its life.
  std::shared_ptr<rtc::PeerConnection> pc = peer_connection_;
  // The client, unless it is gone or the step failed (then reported).
  auto succeeded = [weak](const rtc::RtcError& error) -> std::shared_ptr<PeerConnectionClient> {
    auto self = weak.lock();
    if (self && !error.ok()) {
      LogUtils::e(self->log_tag_, "SetLocalDescription failed: " + error.message);
      self->NotifySdpFailed("SetLocalDescription failed:" + error.message);
      return nullptr;
    }
    return self;
  };
  // The layer makes the offer, then sets it.
  pc->createOffer([pc, succeeded](const rtc::RtcError& error, const rtc::SessionDescription& offer) {
    if (!succeeded(error)) return;
    // The offer is set exactly as it was made; trimming happens later, on the text for the server.
    pc->setLocalDescription(offer, [succeeded](const rtc::RtcError& setError) {
      auto client = succeeded(setError);
      if (!client) return;
      LogUtils::i(client->log_tag_, "SetLocalDescription success");
      // The client can still be alive after Close, but its internal observer is gone by then.
      if (client->internal_observer_) client->internal_observer_->LocalDescriptionSet();
    });
  });
}

// Serves both directions and tells them apart by the connection's state: a remote description
// means the answer is in place, none means the local offer has just been set.
void PeerConnectionClient::OnDescriptionSet() {
  // Holding a copy keeps the connection valid to the end of this method, whatever happens to the
  // member.
  std::shared_ptr<rtc::PeerConnection> pc = peer_connection_;
  if (!pc) return;
  if (pc->remoteDescription()) {
    LogUtils::i(log_tag_, "Remote description set successfully");
    if (auto observer = observer_.lock()) observer->OnRemoteDescription();
    return;
  }
  LogUtils::d(log_tag_, "Local description set successfully");
  std::optional<rtc::SessionDescription> local = pc->localDescription();
  if (!local) {
    LogUtils::w(log_tag_, "Local description set but no local_description found");
    return;
  }
  std::string sdp = local->sdp;
  const std::string type = rtc::toString(local->type);
  LogUtils::d(log_tag_, "Local SDP diagnosis: type=" + type +
                            ", has_audio_mline=" + (sdp.find("m=audio") != std::string::npos ? "1" : "0") +
                            ", has_video_mline=" + (sdp.find("m=video") != std::string::npos ? "1" : "0") +
                            ", sdp_length=" + std::to_string(sdp.size()));
  LogUtils::d(log_tag_, "Local description set successfully, type: " + type);
  if (config_.nack_delay_opt && local->type == rtc::SdpType::kOffer) {
    LogUtils::d(log_tag_, "[lite_streams] Stripping Offer SDP before sending to server");
    // sdp is a copy, so the connection keeps the full offer it has set, and just the text handed
    // to the observer is shortened.
    sdp = SdpEditor::StripOfferSdp(sdp);
    SdpEditor::DumpStrippedSdp("Offer", sdp);
  }
  if (auto observer = observer_.lock()) observer->OnLocalDescription(local->type, sdp);
}

// True means the answer passed the structural check and went to the connection, not that it was
// applied; that outcome arrives later as OnRemoteDescription or OnSetSdpFailed. A missing
// connection returns false without a report, while a malformed text returns false and is reported
// as well.
bool PeerConnectionClient::SetRemoteDescription(const std::string& answer) {
  // Base for ElapsedSinceT0Ms, taken before any work so that rewriting and parsing count too; a
  // further answer restarts it.
  t0_ = MonotonicNs();
  LogUtils::d(log_tag_, "[Timing T0] SetRemoteDescription start, sdp_length=" +
                            std::to_string(answer.size()) +
                            ", expected_tracks=" + std::to_string(subscribed_instance_ids_count_));
  if (!peer_connection_) {
    LogUtils::e(log_tag_, "SetRemoteDescription: peer_connection_ is null");
    return false;
  }
  std::string sdp = answer;
  if (config_.nack_delay_opt) {
    LogUtils::i(log_tag_, "[lite_streams] stripping answer SDP: NACK, RTX/RED/FEC, "
                          "non-BUNDLE candidates/transport, redundant a=rtcp");
    sdp = SdpEditor::RewriteAnswer(sdp);
    SdpEditor::DumpStrippedSdp("Answer", sdp);
  } else {
    LogUtils::d(log_tag_, "lite_streams_optimization=false, SDP used as-is");
  }
  const int64_t parseStart = MonotonicNs();
  // Checks the text after RewriteAnswer, since that is what the connection will get. On an error
  // the SSRC map and the connection stay as they were.
  const std::string parseError = SdpParseError(sdp);
  LogUtils::d(log_tag_, "[Timing] CreateSessionDescription took " +
                            std::to_string((MonotonicNs() - parseStart) / 1000000) + "ms");
  if (!parseError.empty()) {
    LogUtils::e(log_tag_, "SetRemoteDescription: Failed to create SessionDescriptionInterface: " +
                              parseError);
    NotifySdpFailed("Failed to create SessionDescriptionInterface: " + parseError);
    return false;
  }
  // The instance labels are read from the answer as the server sent it.
  if (video_manager_) video_manager_->SetSsrcMap(SdpEditor::BuildSsrcMap(answer, log_tag_));
  LogUtils::d(log_tag_, "[Timing] SDP parsing + SSRC mapping took " +
                            std::to_string(ElapsedSinceT0Ms()) +
                            "ms, now calling WebRTC SetRemoteDescription");
  std::weak_ptr<PeerConnectionClient> weak = weak_from_this();
  // The SSRC map was stored before this call, so it is in place when the callback runs
  // BindAnsweredTracks.
  peer_connection_->setRemoteDescription(
      rtc::SessionDescription{rtc::SdpType::kAnswer, sdp}, [weak](const rtc::RtcError& error) {
        // The connection may finish after the client has gone; the result is then dropped, as
        // there is nobody left to tell.
        auto self = weak.lock();
        if (!self) return;
        if (!error.ok()) {
          LogUtils::e(self->log_tag_, "SetRemoteDescription failed: " + error.message);
          self->NotifySdpFailed("SetRemoteDescription failed:" + error.message);
          return;
        }
        LogUtils::d(self->log_tag_, "[Timing T1] SetRemoteDescription complete (success), elapsed=" +
                                        std::to_string(self->ElapsedSinceT0Ms()) + "ms since T0");
        // Before the connection can come up: a switch must find every stream bound.
        if (self->video_manager_) self->video_manager_->BindAnsweredTracks();
        if (auto observer = self->observer_.lock()) observer->OnRemoteDescription();
      });
  return true;
}

// Integer division cuts the fraction: 2700000 ns give 2. The value means something only once
// SetRemoteDescription has set t0_.
int64_t PeerConnectionClient::ElapsedSinceT0Ms() const { return (MonotonicNs() - t0_) / 1000000; }

// Shared by failures of set-up, offer and answer. If the observer no longer exists, the reason
// remains in the log alone, written by the callers.
void PeerConnectionClient::NotifySdpFailed(const std::string& reason) {
  if (auto observer = observer_.lock()) observer->OnSetSdpFailed(reason);
}

PeerSignalingState PeerConnectionClient::MapSignalingState(int webrtcState) {
  // The layer numbers have-local-pranswer 2 and have-remote-offer 3.
  switch (webrtcState) {
    case 0: return kPeerStable;
    case 1: return kPeerHaveLocalOffer;
    case 2: return kPeerHaveLocalPrAnswer;
    case 3: return kPeerHaveRemoteOffer;
    case 4: return kPeerHaveRemotePrAnswer;
    case 5: return kPeerClosed;
    // A number outside 0 to 5 ends up here, and CanAcceptRemoteDescription then refuses it like a
    // closed connection.
    default: return kPeerNone;
  }
}

PeerSignalingState PeerConnectionClient::GetSignalingState() const {
  // kPeerNone stands for a missing connection as well as for an unknown state; the log line tells
  // which it was.
  if (!peer_connection_) {
    LogUtils::w(log_tag_, "GetSignalingState() peer_connection_ is null");
    return kPeerNone;
  }
  const int state = static_cast<int>(peer_connection_->signalingState());
  const PeerSignalingState mapped = MapSignalingState(state);
  if (mapped == kPeerNone) {
    LogUtils::w(log_tag_, "GetSignalingState() unknown WebRTC state: " + std::to_string(state));
  }
  return mapped;
}

bool PeerConnectionClient::CanAcceptRemoteDescription() const {
  if (!initialized_ || !peer_connection_) {
    LogUtils::w(log_tag_, "CanAcceptRemoteDescription() PeerConnectionClient not initialized");
    return false;
  }
  // Rules out a closed or unknown state and nothing else. Stable passes too, so true does not say
  // that an offer is waiting for its answer.
  const PeerSignalingState state = GetSignalingState();
  if (state == kPeerClosed || state == kPeerNone) {
    LogUtils::w(log_tag_, "CanAcceptRemoteDescription() PC in invalid state for SDP: " +
                              std::to_string(state));
    return false;
  }
  return true;
}

void PeerConnectionClient::HandleAddTrack(const std::shared_ptr<rtc::RtpTransceiver>& transceiver) {
  if (transceiver->kind() == rtc::MediaKind::kVideo) {
    if (video_manager_) video_manager_->HandleAddTrack(transceiver);
    return;
  }
  // Whatever is not video is treated as audio.
  if (audio_manager_) {
    // The client owns the audio manager, so a strong capture in a callback kept there could form a
    // cycle that never frees either. The observer is looked up when the packet arrives, not now.
    std::weak_ptr<PeerConnectionClient> weak = weak_from_this();
    audio_manager_->OnRemoteAudioTrackAdded(transceiver, [weak] {
      auto self = weak.lock();
      auto observer = self ? self->observer_.lock() : nullptr;
      if (observer) observer->OnFirstAudioPacketReceived();
    });
  } else {
    LogUtils::w(log_tag_, "Received audio track but audio is disabled");
  }
}

// Returns null before Initialize and after Close, so the caller has to check the result.
std::shared_ptr<rtc::DataChannel> PeerConnectionClient::CreateDataChannel(
    const std::string& label, std::shared_ptr<rtc::DataChannelObserver> observer) {
  return data_channel_manager_ ? data_channel_manager_->CreateDataChannel(label, std::move(observer))
                               : nullptr;
}

// A raw pointer passes no ownership: the caller keeps the observer alive for as long as the
// channel can call it.
std::shared_ptr<rtc::DataChannel> PeerConnectionClient::CreateDataChannel(
    const std::string& label, rtc::DataChannelObserver* observer) {
  return data_channel_manager_ ? data_channel_manager_->CreateDataChannel(label, observer) : nullptr;
}

void PeerConnectionClient::CloseDataChannel(const std::string& label) {
  if (data_channel_manager_) data_channel_manager_->CloseDataChannel(label);
}

rtc::DataChannelState PeerConnectionClient::GetDataChannelState(const std::string& label) const {
  // A client without a manager reads as a closed channel, so callers need no separate check for
  // it.
  return data_channel_manager_ ? data_channel_manager_->GetDataChannelState(label)
                               : rtc::DataChannelState::kClosed;
}

// False covers a missing manager as well as a send that the manager refused; the caller cannot
// tell them apart.
bool PeerConnectionClient::Send(const std::string& label, const std::string& data) {
  return data_channel_manager_ && data_channel_manager_->Send(label, data);
}

bool PeerConnectionClient::Send(const std::string& label, const uint8_t* data, size_t size) {
  return data_channel_manager_ && data_channel_manager_->Send(label, data, size);
}

void PeerConnectionClient::GetStats(rtc::StatsCallback callback) {
  // Without the state manager the callback is discarded uncalled, so a caller must not block until
  // it runs.
  if (connection_state_manager_) {
    connection_state_manager_->CollectStatsNew(peer_connection_, std::move(callback));
  }
}

bool PeerConnectionClient::SetRemoteAudioPlaybackEnabled(bool enabled) {
  // The pointer is null with audio off in the config, and also before Initialize and after Close,
  // so each of these cases ends here.
  if (!audio_manager_) {
    LogUtils::w(log_tag_, "SetRemoteAudioPlaybackEnabled() audio is disabled by config");
    return false;
  }
  // Reached with the flag still false only while Initialize is running, when the audio manager
  // exists but the set-up is not finished.
  if (!initialized_) {
    LogUtils::w(log_tag_, "SetRemoteAudioPlaybackEnabled() PeerConnectionClient not initialized");
    return false;
  }
  audio_manager_->SetRemoteAudioPlaybackEnabled(enabled);
  return true;
}

bool PeerConnectionClient::IsRemoteAudioPlaybackEnabled() const {
  return initialized_ && audio_manager_ && audio_manager_->IsRemoteAudioPlaybackEnabled();
}

bool PeerConnectionClient::UpdateInstanceIdBySsrc(uint32_t ssrc, const std::string& instanceId) {
  if (!initialized_ || !video_manager_) {
    LogUtils::w(log_tag_, "UpdateInstanceIdBySsrc() PeerConnectionClient not initialized");
    return false;
  }
  return video_manager_->UpdateInstanceIdBySsrc(ssrc, instanceId);
}

void PeerConnectionClient::ArmSwitchFrameWatch(uint32_t ssrc) {
  // Outside the initialized span this is skipped without a warning, unlike the SSRC methods around
  // it.
  if (initialized_ && video_manager_) video_manager_->ArmSwitchFrameWatch(ssrc);
}

void PeerConnectionClient::MarkSsrcInvalid(uint32_t ssrc) {
  if (!initialized_ || !video_manager_) {
    LogUtils::w(log_tag_, "MarkSsrcInvalid() PeerConnectionClient not initialized");
    return;
  }
  video_manager_->MarkSsrcInvalid(ssrc);
}

std::vector<SdpVideoFormat> PeerConnectionClient::ReceiveVideoFormats() const {
  // An empty list can mean that the client has no factory any more or that the factory has no
  // decoder factory.
  auto decoders = factory_ ? factory_->DecoderFactory() : nullptr;
  return decoders ? decoders->GetSupportedFormats() : std::vector<SdpVideoFormat>{};
}

// The raw pointer comes from factory_, which Close destroys. Fetch it again when needed instead of
// keeping it; the same goes for the two threads below.
const VideoEncoderFactory* PeerConnectionClient::CameraEncoderFactory() const {
  return factory_ ? factory_->EncoderFactory() : nullptr;
}

rtc::TaskThread* PeerConnectionClient::SignalingThread() const {
  return factory_ ? factory_->SignalingThread() : nullptr;
}

rtc::TaskThread* PeerConnectionClient::WorkerThread() const {
  return factory_ ? factory_->WorkerThread() : nullptr;
}

std::string PeerConnectionClient::FieldTrial(const std::string& key) const {
  return factory_ ? factory_->Trials().Lookup(key) : std::string();
}

bool PeerConnectionClient::EnableLocalCamera(const VideoConfig& config) {
  // The flag is tested besides the pointer because video_manager_ already exists while Initialize
  // is still attaching its observers.
  if (!initialized_ || !video_manager_) {
    LogUtils::w(log_tag_, "PeerConnectionClient not initialized");
    return false;
  }
  return video_manager_->EnableLocalCamera(config);
}

void PeerConnectionClient::DisableLocalCamera() {
  if (!initialized_ || !video_manager_) {
    LogUtils::w(log_tag_, "PeerConnectionClient not initialized");
    return;
  }
  video_manager_->DisableLocalCamera();
}

bool PeerConnectionClient::IsLocalCameraEnabled() const {
  return initialized_ && video_manager_ && video_manager_->IsLocalCameraEnabled();
}

bool PeerConnectionClient::ApplyVideoEncoderConfig(int maxBitrateBps, int maxFps) {
  if (!initialized_ || !video_manager_) {
    LogUtils::w(log_tag_, "PeerConnectionClient not initialized");
    return false;
  }
  return video_manager_->ApplyVideoEncoderConfig(maxBitrateBps, maxFps);
}

bool PeerConnectionClient::EnableLocalMicrophone() {
  if (!audio_manager_) {
    LogUtils::w(log_tag_, "EnableLocalMicrophone() audio is disabled by config");
    return false;
  }
  if (!initialized_) {
    LogUtils::w(log_tag_, "EnableLocalMicrophone() PeerConnectionClient not initialized");
    return false;
  }
  return audio_manager_->EnableLocalMicrophone("");
}

bool PeerConnectionClient::EnableLocalMicrophoneWithConfig(const std::string& deviceId) {
  if (!audio_manager_) {
    LogUtils::w(log_tag_, "EnableLocalMicrophoneWithConfig() audio is disabled by config");
    return false;
  }
  if (!initialized_) {
    LogUtils::w(log_tag_, "EnableLocalMicrophoneWithConfig() PeerConnectionClient not initialized");
    return false;
  }
  return audio_manager_->EnableLocalMicrophone(deviceId);
}

void PeerConnectionClient::DisableLocalMicrophone() {
  if (!initialized_) {
    LogUtils::w(log_tag_, "DisableLocalMicrophone() PeerConnectionClient not initialized");
    return;
  }
  // With audio off there is no microphone to stop, so this passes without a warning, whereas
  // enabling one returns false and logs.
  if (audio_manager_) audio_manager_->DisableLocalMicrophone();
}

bool PeerConnectionClient::IsLocalMicrophoneEnabled() const {
  return initialized_ && audio_manager_ && audio_manager_->IsLocalMicrophoneEnabled();
}

// Asks the source class directly and uses no member, so devices can be listed before Initialize;
// the camera list below works the same way.
std::vector<AudioDeviceInfo> PeerConnectionClient::GetAvailableMicrophoneDevices() {
  return LocalAudioSource::GetAvailableDevices();
}

std::vector<VideoDeviceInfo> PeerConnectionClient::GetAvailableCameraDevices() {
  return LocalCameraSource::GetAvailableDevices();
}

// Runs once: a second call stops at the flag, and so does a call after a failed Initialize, whose
// leftovers the destructor clears. The order below matters, since observers, connection and
// managers depend on one another and on the factory.
void PeerConnectionClient::Close() {
  if (!initialized_) return;
  LogUtils::d(log_tag_, "Closing PeerConnectionClient");
  if (video_manager_) {
    // Observers are detached before anything is taken apart, so the manager has none of them left
    // to call during the teardown.
    video_manager_->SetVideoObserver(nullptr);
    video_manager_->SetFirstFrameObserver(nullptr);
    video_manager_->SetFirstPacketObserver(nullptr);
    video_manager_->SetSsrcMappedObserver(nullptr);
  }
  // The manager held this one by raw pointer, so it may be freed only after the clearing call
  // above.
  ssrc_mapped_observer_.reset();
  // After the close nothing of the connection calls the internal observer.
  if (peer_connection_ && factory_) factory_->DisposePeerConnection(peer_connection_);
  // Drops this client's reference once the factory has disposed of the connection; methods that
  // test the pointer now treat the client as closed.
  peer_connection_.reset();
  data_channel_manager_.reset();
  video_manager_.reset();
  audio_manager_.reset();
  connection_state_manager_.reset();
  internal_observer_.reset();
  if (factory_) {
    // The factory goes last, after the connection it created and the audio manager, which was
    // built on its audio device module.
    factory_->Dispose();
    factory_.reset();
  }
  initialized_ = false;
}

}  // namespace velksdk
