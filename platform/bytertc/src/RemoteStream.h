#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RemoteVideoSlot.h"
#include "Signalling.h"
#include "rtc/PeerConnection.h"
#include "rtc/PeerConnectionFactory.h"
#include "rtc/VideoFrame.h"

namespace bytertc {

// The media of one subscribed user: a receiving WebRTC connection to that
// user, negotiated over the room (the user offers, this side answers and
// trickles), whose decoded video goes to the user's slot. Sound plays by
// itself.
class RemoteStream : public rtc::PeerConnectionObserver,
                     public rtc::VideoSink,
                     public std::enable_shared_from_this<RemoteStream> {
 public:
  using Send = SignalSend;
  // The first decoded picture of the stream (on a decode thread).
  using FirstFrame = std::function<void(int width, int height)>;
  // What the media path does (on the signalling thread): silent past the
  // receiving timeout, carrying media again, or silent until it failed.
  enum class Path { kSilent, kBack, kDead };
  using PathChanged = std::function<void(Path)>;

  // Null when no connection could be made. Blocks on the factory's thread.
  static std::shared_ptr<RemoteStream> create(rtc::PeerConnectionFactory& factory,
                                              std::shared_ptr<RemoteVideoSlot> slot, Send send,
                                              FirstFrame firstFrame, PathChanged pathChanged = {});
  ~RemoteStream() override;

  void remoteOffer(const std::string& sdp);
  void remoteCandidate(int mlineIndex, const std::string& candidate);
  // Ends the connection; no frame, send or first-frame report follows. Blocks.
  void close();

  uint64_t framesDelivered() const { return delivered_.load(); }
  // The connection's latest round trip (ms) and the share of packets lost so
  // far, from its statistics; done runs on the signalling thread, and only
  // once a round trip was measured.
  using Quality = std::function<void(int rttMs, double fractionLost)>;
  void sampleQuality(Quality done);

 private:
  RemoteStream(std::shared_ptr<RemoteVideoSlot> slot, Send send, FirstFrame firstFrame, PathChanged pathChanged);

  // The WebRTC layer's callbacks, on its signalling thread.
  void onIceCandidate(const rtc::IceCandidate& candidate) override;
  void onTrack(std::shared_ptr<rtc::RtpTransceiver> transceiver) override;
  void onConnectionChange(rtc::PeerConnectionState state) override;
  // Decoded frames, on a decode thread.
  void onFrame(const rtc::VideoFrame& frame) override;

  const std::shared_ptr<RemoteVideoSlot> slot_;
  const Send send_;
  const FirstFrame firstFrame_;
  const PathChanged pathChanged_;
  std::shared_ptr<rtc::PeerConnection> connection_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<rtc::RtpTransceiver>> video_;
  bool closed_ = false;
  bool silent_ = false;  // signalling thread
  std::atomic<bool> sawFirst_{false};
  std::atomic<uint64_t> delivered_{0};
};

}  // namespace bytertc
