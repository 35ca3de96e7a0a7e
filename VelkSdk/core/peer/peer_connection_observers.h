#pragma once

// The client's adapters between the WebRTC layer, the video track manager and
// the session's observer. Private to the client's sources.

#include <memory>
#include <string>

#include "core/peer/peer_connection_client.h"
#include "rtc/PeerConnectionObserver.h"

namespace velksdk {

// The layer's observer of the connection, on the signalling thread. It lives
// until the connection is closed, so it may hold the client plainly.
class PeerConnectionClient::InternalObserver : public rtc::PeerConnectionObserver,
                                               public SessionComponentBase {
 public:
  // Longest wait for gathering before the offer goes out with what it has.
  static constexpr int kGatheringBoundMs = 3000;

  InternalObserver(const std::string& sessionId, PeerConnectionClient* client);

  // The offer is set: it goes to the session once its candidates are in it,
  // for the server does not trickle.
  void LocalDescriptionSet();

  void onSignalingChange(rtc::SignalingState state) override;
  void onIceConnectionChange(rtc::IceConnectionState state) override;
  void onConnectionChange(rtc::PeerConnectionState state) override;
  void onIceGatheringChange(rtc::IceGatheringState state) override;
  void onIceCandidate(const rtc::IceCandidate& candidate) override;
  void onNegotiationNeeded() override;
  void onDataChannel(std::shared_ptr<rtc::DataChannel> channel) override;
  void onTrack(std::shared_ptr<rtc::RtpTransceiver> transceiver) override;
  void onError(const rtc::RtcError& error) override;

 private:
  void HandOverOffer();

  PeerConnectionClient* const client_;
  bool offer_pending_ = false;  // signalling thread only
};

class PeerConnectionClient::FirstFrameObserverImpl : public FirstFrameObserver {
 public:
  explicit FirstFrameObserverImpl(std::weak_ptr<PeerConnectionClient> client)
      : client_(std::move(client)) {}
  void OnFirstFrame(const std::string& instanceId, int width, int height) override;
  void OnSwitchFirstFrame(const std::string& instanceId, uint32_t ssrc) override;

 private:
  std::weak_ptr<PeerConnectionClient> client_;
};

class PeerConnectionClient::FirstPacketObserverImpl : public FirstPacketObserver,
                                                      public SessionComponentBase {
 public:
  FirstPacketObserverImpl(const std::string& sessionId, std::weak_ptr<PeerConnectionClient> client)
      : SessionComponentBase("FirstPacketObserver", sessionId), client_(std::move(client)) {}
  void OnFirstAudioPacketReceived() override;
  void OnFirstVideoPacketReceived(const std::string& instanceId) override;

 private:
  std::weak_ptr<PeerConnectionClient> client_;
};

class PeerConnectionClient::SsrcMappedObserverImpl : public VideoTrackManager::SsrcMappedObserver {
 public:
  explicit SsrcMappedObserverImpl(std::weak_ptr<PeerConnectionClient> client)
      : client_(std::move(client)) {}
  void OnSsrcMapped(const std::string& instanceId, uint32_t ssrc) override;

 private:
  std::weak_ptr<PeerConnectionClient> client_;
};

}  // namespace velksdk
