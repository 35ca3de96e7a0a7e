/*
 * Passes events from the WebRTC layer and the media managers on to the session's observer, and
 * decides when the local offer is handed over. InternalObserver sends state changes, candidates,
 * channels and tracks to the client's managers; it holds an offer back until gathering completes
 * or a timer fires, whichever is first. The three smaller adapters hold the client weakly, lock it
 * and then its observer for each call, and drop the event if either is gone.
 */
#include "core/peer/peer_connection_observers.h"

#include <sstream>
#include <vector>

#include "logger/log_utils.h"

namespace velksdk {
namespace {

constexpr const char* kDropped = "PeerConnectionClient destroyed, callback dropped";

// "candidate:<foundation> <component> <protocol> <priority> <address> <port> typ <type> ..."
struct CandidateFields {
  std::string protocol, address, port, type, relatedAddress;
};

// Splits the line at white space and picks fields by position: word 2 is the protocol, 4 the
// address, 5 the port and 7 the type. With fewer than 8 words every field stays empty.
CandidateFields ReadCandidate(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  CandidateFields fields;
  if (words.size() >= 8) {
    fields.protocol = words[2];
    for (char& c : fields.protocol) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fields.address = words[4];
    fields.port = words[5];
    fields.type = words[7];
  }
  // Extensions come after the type as name and value pairs. For a reflexive candidate word 8 is
  // "raddr" and word 9 its address; the i + 1 bound skips a "raddr" with no value.
  for (size_t i = 8; i + 1 < words.size(); ++i) {
    if (words[i] == "raddr") fields.relatedAddress = words[i + 1];
  }
  return fields;
}

}  // namespace

PeerConnectionClient::InternalObserver::InternalObserver(const std::string& sessionId,
                                                         PeerConnectionClient* client)
    : SessionComponentBase("InternalObserver", sessionId), client_(client) {}

void PeerConnectionClient::InternalObserver::LocalDescriptionSet() {
  // A local copy keeps the connection alive through the checks below.
  std::shared_ptr<rtc::PeerConnection> pc = client_->peer_connection_;
  if (!pc) return;
  // No waiting when gathering is already complete, or when a remote description is in place.
  if (pc->remoteDescription() || pc->iceGatheringState() == rtc::IceGatheringState::kComplete) {
    client_->OnDescriptionSet();
    return;
  }
  // Set before the timer is armed. The flag has no lock and is kept to the signalling thread, so
  // this method must run there too.
  offer_pending_ = true;
  rtc::TaskThread* signaling = client_->factory_ ? client_->factory_->SignalingThread() : nullptr;
  std::weak_ptr<PeerConnectionClient> weak = client_->weak_from_this();
  if (signaling) {
    // The timer is not cancelled. If gathering completes after 400 ms the offer goes out then, and
    // the timer at 3000 ms finds the flag cleared. The weak pointer and the check of
    // internal_observer_ cover a client that was destroyed or closed in the meantime. Without a
    // signalling thread only the end of gathering releases the offer.
    signaling->postDelayed(
        [weak] {
          auto client = weak.lock();
          if (client && client->internal_observer_) client->internal_observer_->HandOverOffer();
        },
        kGatheringBoundMs);
  }
}

void PeerConnectionClient::InternalObserver::HandOverOffer() {
  if (!offer_pending_) return;
  // Cleared before the call, so gathering completion and the timer together deliver a held offer
  // once.
  offer_pending_ = false;
  client_->OnDescriptionSet();
}

void PeerConnectionClient::InternalObserver::onSignalingChange(rtc::SignalingState state) {
  // The managers are destroyed before this observer at teardown, so each use here and below checks
  // for null first.
  if (client_->connection_state_manager_) client_->connection_state_manager_->OnSignalingStateChange(state);
}

void PeerConnectionClient::InternalObserver::onIceConnectionChange(rtc::IceConnectionState state) {
  if (client_->connection_state_manager_)
    client_->connection_state_manager_->OnIceConnectionStateChange(state);
  LogUtils::d(log_tag_, std::string("OnStandardizedIceConnectionChange: ") + rtc::toString(state));
}

void PeerConnectionClient::InternalObserver::onConnectionChange(rtc::PeerConnectionState state) {
  if (client_->connection_state_manager_)
    client_->connection_state_manager_->OnConnectionStateChange(state);
}

void PeerConnectionClient::InternalObserver::onIceGatheringChange(rtc::IceGatheringState state) {
  LogUtils::d(log_tag_, std::string("OnIceGatheringChange: ") + rtc::toString(state));
  if (client_->connection_state_manager_)
    client_->connection_state_manager_->OnIceGatheringStateChange(state);
  // Comes after the state manager has been told, so it knows that gathering is complete before the
  // offer leaves.
  if (state == rtc::IceGatheringState::kComplete) HandOverOffer();
}

// A candidate is logged and reported to the state manager but not sent to the session; the session
// gets candidates inside the held offer.
void PeerConnectionClient::InternalObserver::onIceCandidate(const rtc::IceCandidate& candidate) {
  const CandidateFields fields = ReadCandidate(candidate.candidate);
  std::string line = "OnIceCandidate: mid=" + candidate.mid + ", type=" + fields.type +
                     ", protocol=" + fields.protocol + ", ip=" + fields.address + ", port=" + fields.port;
  // Only these types are logged with a related address, the one the candidate was derived from;
  // for a host candidate the field is normally empty.
  if (fields.type == "srflx" || fields.type == "relay") line += ", related_address=" + fields.relatedAddress;
  LogUtils::d(log_tag_, line);
  if (client_->connection_state_manager_) {
    // libnice names no network adapter.
    client_->connection_state_manager_->OnLocalCandidateGathered("", "unknown", fields.protocol,
                                                                 fields.address);
  }
}

void PeerConnectionClient::InternalObserver::onNegotiationNeeded() {
  LogUtils::d(log_tag_, "OnRenegotiationNeeded");
}

void PeerConnectionClient::InternalObserver::onDataChannel(std::shared_ptr<rtc::DataChannel> channel) {
  LogUtils::i(log_tag_, "OnDataChannel: " + channel->label());
  // With no manager the channel is only logged, and this reference to it ends with the call.
  if (client_->data_channel_manager_) client_->data_channel_manager_->OnDataChannelCreated(channel);
}

void PeerConnectionClient::InternalObserver::onTrack(std::shared_ptr<rtc::RtpTransceiver> transceiver) {
  LogUtils::d(log_tag_, "OnTrack: " + transceiver->mid().value_or(""));
  client_->HandleAddTrack(transceiver);
}

// Logged only: the session is not told, and no state is changed here.
void PeerConnectionClient::InternalObserver::onError(const rtc::RtcError& error) {
  LogUtils::w(log_tag_, "Media pipeline error: " + error.message);
}

void PeerConnectionClient::FirstFrameObserverImpl::OnFirstFrame(const std::string& instanceId,
                                                                int width, int height) {
  // Locking holds the client for the whole call, so it cannot be destroyed halfway through. The
  // session's observer has its own lifetime and is locked separately; if it is gone, the event is
  // dropped without a log line.
  auto client = client_.lock();
  if (!client) {
    LogUtils::d("FirstFrameObserverImpl", kDropped);
    return;
  }
  if (auto observer = client->observer_.lock()) observer->OnFirstFrameRendered(instanceId, width, height);
}

void PeerConnectionClient::FirstFrameObserverImpl::OnSwitchFirstFrame(const std::string& instanceId,
                                                                      uint32_t ssrc) {
  auto client = client_.lock();
  if (!client) {
    LogUtils::d("FirstFrameObserverImpl", kDropped);
    return;
  }
  if (auto observer = client->observer_.lock()) observer->OnSwitchFirstFrame(instanceId, ssrc);
}

void PeerConnectionClient::FirstPacketObserverImpl::OnFirstAudioPacketReceived() {
  auto client = client_.lock();
  if (!client) {
    LogUtils::d("FirstPacketObserverImpl", kDropped);
    return;
  }
  if (auto observer = client->observer_.lock()) observer->OnFirstAudioPacketReceived();
}

void PeerConnectionClient::FirstPacketObserverImpl::OnFirstVideoPacketReceived(
    const std::string& instanceId) {
  auto client = client_.lock();
  if (!client) {
    LogUtils::d("FirstPacketObserverImpl", kDropped);
    return;
  }
  // Logged before the observer is locked, so the timing is recorded even when the session no
  // longer listens.
  LogUtils::d("FirstPacketObserverImpl", "[Timing] First video packet for " + instanceId +
                                             ", elapsed=" + std::to_string(client->ElapsedSinceT0Ms()) +
                                             "ms since T0");
  if (auto observer = client->observer_.lock()) observer->OnFirstVideoPacketReceived(instanceId);
}

void PeerConnectionClient::SsrcMappedObserverImpl::OnSsrcMapped(const std::string& instanceId,
                                                                uint32_t ssrc) {
  // Same two steps as the adapters above: first the client, then its observer, and nothing is kept
  // for later if either is gone.
  auto client = client_.lock();
  if (!client) {
    LogUtils::d("SsrcMappedObserverImpl", kDropped);
    return;
  }
  if (auto observer = client->observer_.lock()) observer->OnSsrcMapped(instanceId, ssrc);
}

}  // namespace velksdk
