#pragma once

#include "client/PhoneSession.h"
#include "client/p2p/GroupRoute.h"
#include "client/p2p/LocalMedia.h"
#include "client/p2p/PhoneMessages.h"
#include "core/http/Websocket.h"
#include "core/media/VideoSinkWebrtc.h"
#include "corvane/PhoneConfig.h"
#include "rtc/DataChannel.h"
#include "rtc/PeerConnection.h"
#include "rtc/PeerConnectionObserver.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rtc {
class TaskThread;
}

namespace corvane {

// The stream-type-2 session: joins the phone's signalling room over a
// WebSocket, answers the phone's offer, receives its screen and sound, sends
// input on its own "chat" channel and the local camera and microphone.
//
// Everything runs on the SDK's signalling thread ("api thread"): the phone
// client calls there, the socket's poster posts there, and every callback of
// the connection and its channels is posted there from the WebRTC layer's own
// thread, guarded by a weak reference, so no callback reaches a gone session.
// Make it with create().
class WebrtcClient : public PhoneSession,
                     public std::enable_shared_from_this<WebrtcClient>,
                     private rtc::PeerConnectionObserver,
                     private rtc::DataChannelObserver,
                     private WebsocketMessageObserver {
 public:
  static std::shared_ptr<WebrtcClient> create(const PhoneConfig& config,
                                              std::shared_ptr<GroupRoute> group = GroupRoute::none());
  ~WebrtcClient() override;

  // a3 room token, a5 signalling server address, a6 STUN list, a7 TURN list.
  void start(const std::string& a1, const std::string& a2, const std::string& a3, const std::string& a4,
             const std::string& a5, const std::string& a6, const std::string& a7) override;
  void stop() override;
  void startVideoCapture(int cameraId) override;
  void publishStream(int) override {}
  void stopVideoCapture() override;
  void unPublishStream(int) override {}
  void setVideoSink(VideoRenderSink* sink) override;
  void setOverlayVideoSink(VideoRenderSink* sink) override;
  void setSessionObserver(SessionObserver* observer) override;
  void sendMessage(const std::string& json, bool groupFlag) override;
  void sendUserMessage(const std::string&, const std::string&) override {}
  void startAudioCapture(int microphoneId) override;
  void stopAudioCapture() override;
  int getCameraCount() override;
  bool getCameraInfo(int index, std::string& name, std::string& id) override;
  int getMicrophoneCount() override;
  bool getMicrophoneInfo(int index, std::string& name, std::string& id) override;
  void pauseEventSync() override { group_->pauseEventSync(); }
  void resumeEventSync() override { group_->resumeEventSync(); }
  int getEngineType() const override { return 2; }
  VideoPoint mapTouchToVideo(const TouchPoint& point) const override;
  RemoteDisplayInfo getRemoteDisplayInfo() const override;
  void sendMultiTouchEvent(const std::string&, int, int, int, int, int) override {}
  void enableVideo(bool enable) override;
  void enableAudio(bool enable) override;
  void startAudioCaptureByDeviceId(const std::string& deviceId) override;

  // For the tests and the owners' checks.
  const std::vector<rtc::IceServer>& iceServers() const { return iceServers_; }
  const std::string& remoteUserId() const { return remoteUserId_; }
  size_t pendingRemoteCandidates() const { return pendingRemoteCandidates_.size(); }
  bool renegotiating() const { return renegotiating_; }
  bool recordingHeld() const { return localMedia_.recordingHeld(); }
  std::shared_ptr<rtc::PeerConnection> peerConnection() const { return peerConnection_; }
  bool chatChannelOpen() const { return chatChannel_ && chatChannel_->state() == rtc::DataChannelState::kOpen; }
  VideoSinkWebrtc& frameSink() { return *frameSink_; }

 private:
  WebrtcClient(const PhoneConfig& config, std::shared_ptr<GroupRoute> group);

  // Signalling socket.
  void OnOpen() override;
  void OnMessage(const std::string& message) override;
  void OnClose() override;
  void OnFail() override;
  void sendWSMessage(const std::string& payload);
  void onSpecifiedMessage(const std::string& data);

  // Offer and answer.
  void createPeerConnection();
  void setRemoteSdp(const std::string& type, const std::string& valueText);
  void OnSetRemoteDescriptionComplete(const rtc::RtcError& error, bool offer);
  void setRemoteIce(const std::string& valueText);
  void addRemoteCandidate(const rtc::IceCandidate& candidate);
  void createOffor();
  void createAnswer();
  void createDescription(bool offer);
  void OnSuccess(const rtc::SessionDescription& description);

  // The WebRTC layer's callbacks, on its thread: each posts the work.
  void onSignalingChange(rtc::SignalingState state) override;
  void onConnectionChange(rtc::PeerConnectionState state) override;
  void onIceGatheringChange(rtc::IceGatheringState state) override;
  void onIceCandidate(const rtc::IceCandidate& candidate) override;
  void onDataChannel(std::shared_ptr<rtc::DataChannel> channel) override;
  void onTrack(std::shared_ptr<rtc::RtpTransceiver> transceiver) override;
  void onStateChange() override {}
  void onMessage(const rtc::DataBuffer& buffer) override;
  void onBufferedAmountChange(uint64_t amount) override;

  void OnAddTrack(const std::shared_ptr<rtc::RtpTransceiver>& transceiver);
  void OnRemoveTrack(const std::shared_ptr<rtc::RtpTransceiver>& transceiver);
  void OnIceCandidate(const rtc::IceCandidate& candidate);
  void OnPhoneMessage(const std::string& text);
  void sendMediaSwitch(const char* type, bool enable);
  // Runs task on the signalling thread while this session lives.
  void post(std::function<void(WebrtcClient&)> task);

  const uint64_t diagnosticsSequence_;
  rtc::TaskThread* const thread_;
  const std::shared_ptr<GroupRoute> group_;
  std::shared_ptr<rtc::PeerConnection> peerConnection_;
  std::vector<rtc::IceServer> iceServers_;
  std::unique_ptr<VideoSinkWebrtc> frameSink_;
  std::atomic<SessionObserver*> observer_{nullptr};
  std::unique_ptr<Websocket> signalling_;
  std::shared_ptr<rtc::DataChannel> chatChannel_;
  std::mutex channelsMutex_;  // phoneChannels_ grows on the WebRTC layer's thread
  std::vector<std::shared_ptr<rtc::DataChannel>> phoneChannels_;
  std::vector<std::shared_ptr<rtc::RtpTransceiver>> remoteVideo_;
  std::string remoteUserId_;
  const PhoneConfig config_;
  std::atomic<bool> renegotiating_{false};
  // The media path went silent and the window was told; signalling thread.
  bool pathLost_ = false;
  p2p::LocalMedia localMedia_;
  std::vector<rtc::IceCandidate> pendingRemoteCandidates_;
  p2p::RemoteScreen remoteScreen_;
};

}  // namespace corvane
