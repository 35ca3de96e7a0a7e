#pragma once

#include <string>

namespace velksdk {

// The session core's view of one peer connection; every call is made on the
// connection's signalling thread and must not block.
class PeerConnectionObserver {
 public:
  virtual ~PeerConnectionObserver() = default;
  virtual void ReportPeerEvent(const std::string& text) = 0;
  virtual void OnIceConnected() = 0;
  virtual void OnIceDisconnected() = 0;
  virtual void OnIceFailed() = 0;
  virtual void OnPeerConnected() = 0;
  virtual void OnPeerDisconnected() = 0;
  virtual void OnPeerFailed() = 0;
};

}  // namespace velksdk
