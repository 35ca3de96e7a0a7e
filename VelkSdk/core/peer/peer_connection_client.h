#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/connection/connection_state_manager.h"
#include "core/connection/session_component_base.h"
#include "core/datachannel/i_data_channel_host.h"
#include "core/media/audio_track_manager.h"
#include "core/media/data_channel_manager.h"
#include "core/media/video_frame_observer.h"
#include "core/media/video_track_manager.h"
#include "core/peer/peer_connection_config.h"
#include "core/peer/peer_connection_factory.h"
#include "core/peer/peer_connection_observer.h"
#include "rtc/PeerConnection.h"

namespace velksdk {

// Signalling state in the standard numbering; 6 when there is no connection.
enum PeerSignalingState {
  kPeerStable = 0,
  kPeerHaveLocalOffer = 1,
  kPeerHaveRemoteOffer = 2,
  kPeerHaveLocalPrAnswer = 3,
  kPeerHaveRemotePrAnswer = 4,
  kPeerClosed = 5,
  kPeerNone = 6,
};

// One session's peer connection for one connection attempt; always the
// offerer. Its calls run on the caller's thread (the session's worker);
// connection events arrive on the signalling thread and are forwarded at once.
// Must be owned by a shared pointer: completions hold it weakly.
//
// Teardown (Close): frame observers detached, connection closed through the
// factory (no callback after that), then the managers and the internal
// observer destroyed, then the factory disposed with its threads.
class PeerConnectionClient : public SessionComponentBase,
                             public IDataChannelHost,
                             public IVideoTrackHost,
                             public std::enable_shared_from_this<PeerConnectionClient> {
 public:
  PeerConnectionClient(std::shared_ptr<PeerConnectionObserver> observer,
                       const std::string& sessionId, const PeerConnectionConfig& config);
  ~PeerConnectionClient() override;

  void Initialize();
  bool IsInitialized() const { return initialized_; }
  void SetVideoObserver(std::shared_ptr<VideoFrameObserver> observer);
  void SetSubscribedInstanceIdsCount(int count);
  void SetLocalDescription();
  bool SetRemoteDescription(const std::string& sdp);
  PeerSignalingState GetSignalingState() const;
  bool CanAcceptRemoteDescription() const;
  void Close();

  // IDataChannelHost: the connection's channel table.
  std::shared_ptr<rtc::DataChannel> CreateDataChannel(
      const std::string& label, std::shared_ptr<rtc::DataChannelObserver> observer) override;
  std::shared_ptr<rtc::DataChannel> CreateDataChannel(const std::string& label,
                                                      rtc::DataChannelObserver* observer) override;
  void CloseDataChannel(const std::string& label) override;
  rtc::DataChannelState GetDataChannelState(const std::string& label) const override;
  bool Send(const std::string& label, const std::string& data) override;
  bool Send(const std::string& label, const uint8_t* data, size_t size) override;

  void GetStats(rtc::StatsCallback callback);
  bool SetRemoteAudioPlaybackEnabled(bool enabled);
  bool IsRemoteAudioPlaybackEnabled() const;
  bool UpdateInstanceIdBySsrc(uint32_t ssrc, const std::string& instanceId);
  void ArmSwitchFrameWatch(uint32_t ssrc);
  void MarkSsrcInvalid(uint32_t ssrc);

  // IVideoTrackHost.
  std::shared_ptr<rtc::PeerConnection> GetPeerConnection() const override { return peer_connection_; }
  bool LiteStreams() const override { return config_.nack_delay_opt; }
  std::vector<SdpVideoFormat> ReceiveVideoFormats() const override;
  const VideoEncoderFactory* CameraEncoderFactory() const override;
  rtc::TaskThread* SignalingThread() const override;
  rtc::TaskThread* WorkerThread() const override;
  std::string FieldTrial(const std::string& key) const override;

  // Local media; false (or nothing) before Initialize.
  bool EnableLocalCamera(const VideoConfig& config);
  void DisableLocalCamera();
  bool IsLocalCameraEnabled() const;
  bool ApplyVideoEncoderConfig(int maxBitrateBps, int maxFps);
  static std::vector<VideoDeviceInfo> GetAvailableCameraDevices();
  bool EnableLocalMicrophone();
  bool EnableLocalMicrophoneWithConfig(const std::string& deviceId);
  void DisableLocalMicrophone();
  bool IsLocalMicrophoneEnabled() const;
  static std::vector<AudioDeviceInfo> GetAvailableMicrophoneDevices();

  const PeerConnectionConfig& Config() const { return config_; }
  PeerConnectionFactory* Factory() const { return factory_.get(); }

  // "type" names of the standard signalling states; WebRTC's numbers mapped.
  static PeerSignalingState MapSignalingState(int webrtcState);

 private:
  class InternalObserver;
  class FirstFrameObserverImpl;
  class FirstPacketObserverImpl;
  class SsrcMappedObserverImpl;

  bool CreatePeerConnection();
  void SetupTransceivers();
  void OnDescriptionSet();
  void HandleAddTrack(const std::shared_ptr<rtc::RtpTransceiver>& transceiver);
  void NotifySdpFailed(const std::string& reason);
  int64_t ElapsedSinceT0Ms() const;

  std::unique_ptr<InternalObserver> internal_observer_;
  std::unique_ptr<SsrcMappedObserverImpl> ssrc_mapped_observer_;
  std::unique_ptr<PeerConnectionFactory> factory_;
  std::shared_ptr<rtc::PeerConnection> peer_connection_;
  std::weak_ptr<PeerConnectionObserver> observer_;
  bool initialized_ = false;
  const PeerConnectionConfig config_;
  std::unique_ptr<AudioTrackManager> audio_manager_;
  std::unique_ptr<VideoTrackManager> video_manager_;
  std::unique_ptr<DataChannelManager> data_channel_manager_;
  std::unique_ptr<ConnectionStateManager> connection_state_manager_;
  int32_t subscribed_instance_ids_count_ = 0;
  // Read by first-packet notices on decode threads.
  std::atomic<int64_t> t0_{0};
};

}  // namespace velksdk
