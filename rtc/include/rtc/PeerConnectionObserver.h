#pragma once

#include <memory>

#include "rtc/RtcTypes.h"

namespace rtc {

class DataChannel;
class RtpTransceiver;

// Every callback runs on the factory's signalling thread.
class PeerConnectionObserver {
 public:
  virtual ~PeerConnectionObserver() = default;
  virtual void onSignalingChange(SignalingState) {}
  virtual void onIceConnectionChange(IceConnectionState) {}
  virtual void onConnectionChange(PeerConnectionState) {}
  virtual void onIceGatheringChange(IceGatheringState) {}
  virtual void onIceCandidate(const IceCandidate&) {}
  virtual void onNegotiationNeeded() {}
  // A channel opened by the remote side.
  virtual void onDataChannel(std::shared_ptr<DataChannel>) {}
  // A transceiver started receiving (its remote track exists from now on).
  virtual void onTrack(std::shared_ptr<RtpTransceiver>) {}
  // A failure inside the media pipeline; the connection itself goes on.
  virtual void onError(const RtcError&) {}
};

}  // namespace rtc
