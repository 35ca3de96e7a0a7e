#pragma once

#include <cstdint>
#include <string>

#include "rtc/RtcTypes.h"

namespace velksdk {

// The session core's view of one peer connection; every call is made on a
// WebRTC thread (mostly the signalling thread) and must not block.
class PeerConnectionObserver {
 public:
  virtual ~PeerConnectionObserver() = default;
  virtual void OnLocalDescription(rtc::SdpType type, const std::string& sdp) = 0;
  virtual void OnRemoteDescription() = 0;
  virtual void OnIceConnected() = 0;
  virtual void OnIceDisconnected() = 0;
  virtual void OnIceFailed() = 0;
  virtual void OnPeerFailed() = 0;
  virtual void OnPeerConnected() = 0;
  virtual void OnPeerDisconnected() = 0;
  virtual void OnSetSdpFailed(const std::string& reason) = 0;
  virtual void ReportPeerEvent(const std::string& text) = 0;
  virtual void OnFirstFrameRendered(const std::string& instanceId, int width, int height) = 0;
  virtual void OnFirstAudioPacketReceived() = 0;
  virtual void OnFirstVideoPacketReceived(const std::string& instanceId) = 0;
  virtual void OnSwitchFirstFrame(const std::string& instanceId, uint32_t ssrc) = 0;
  virtual void OnSsrcMapped(const std::string& instanceId, uint32_t ssrc) = 0;
};

}  // namespace velksdk
