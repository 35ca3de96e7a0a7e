#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/connection/session_component_base.h"
#include "core/media/local_camera_source.h"
#include "core/media/receive_stream_trials.h"
#include "core/media/remote_video_sink.h"
#include "core/media/sdp_video_format.h"
#include "core/media/video_config.h"
#include "core/media/video_encoder_factory.h"
#include "core/media/video_frame_observer.h"
#include "rtc/PeerConnection.h"
#include "rtc/RtpTransceiver.h"

namespace rtc {
class TaskThread;
}

namespace velksdk {

// What the manager reads of its peer-connection client.
class IVideoTrackHost {
 public:
  virtual ~IVideoTrackHost() = default;
  virtual std::shared_ptr<rtc::PeerConnection> GetPeerConnection() const = 0;
  // Lite streams: every video transceiver receive-only.
  virtual bool LiteStreams() const = 0;
  // What the receivers offer: the session decoder factory's formats.
  virtual std::vector<SdpVideoFormat> ReceiveVideoFormats() const = 0;
  // The camera's encoders; null without a factory.
  virtual const VideoEncoderFactory* CameraEncoderFactory() const = 0;
  virtual rtc::TaskThread* SignalingThread() const = 0;
  virtual rtc::TaskThread* WorkerThread() const = 0;
  // The session's answer to a field trial; empty when it has none.
  virtual std::string FieldTrial(const std::string& /*key*/) const { return {}; }
};

// The connection's video: adds the receivers before the offer, binds each
// arriving stream to its instance through the answer's SSRC map, hands its
// frames to the session's frame observer, and sends the local camera on the
// first transceiver. Calls come from the worker and signalling threads; the
// SSRC map, the bindings and the observers each have their own lock, none
// held while a session observer runs. Lock order: observers before a map.
class VideoTrackManager : public SessionComponentBase {
 public:
  class SsrcMappedObserver {
   public:
    virtual ~SsrcMappedObserver() = default;
    virtual void OnSsrcMapped(const std::string& instanceId, uint32_t ssrc) = 0;
  };
  using SsrcMap = std::unordered_map<uint32_t, std::string>;

  // Encoded frames of the first this-many streams are dumped with DUMP_ENCODED_FRAMES=1.
  static constexpr int kDumpLimit = 10;

  VideoTrackManager(const std::string& sessionId, IVideoTrackHost* client);
  ~VideoTrackManager() override;

  bool Initialize();
  void Cleanup();
  bool IsInitialized() const { return initialized_; }
  bool SetupTransceivers(int count);
  // What the session's trials ask of the receive streams, read by SetupTransceivers.
  ReceiveStreamTrials ReceiveTrials() const;
  void SetSsrcMap(const SsrcMap& map);
  // Once the answer is applied: binds every receiver to the instance its SSRC is labelled with.
  // The layer adds a track only when its media flows, which can be after the session connected
  // and switched; the session must know every stream before then.
  void BindAnsweredTracks();
  // Binds the receiver's SSRC; a receiver bound before its media gets its stream here.
  void HandleAddTrack(const std::shared_ptr<rtc::RtpTransceiver>& transceiver);

  void SetVideoObserver(std::shared_ptr<VideoFrameObserver> observer);
  void SetFirstFrameObserver(std::shared_ptr<FirstFrameObserver> observer);
  void SetFirstPacketObserver(std::shared_ptr<FirstPacketObserver> observer);
  void SetSsrcMappedObserver(SsrcMappedObserver* observer);

  bool UpdateInstanceIdBySsrc(uint32_t ssrc, const std::string& instanceId);
  void ArmSwitchFrameWatch(uint32_t ssrc);
  void MarkSsrcInvalid(uint32_t ssrc);

  bool EnableLocalCamera(const VideoConfig& config);
  void DisableLocalCamera();
  bool IsLocalCameraEnabled() const { return local_camera_enabled_; }
  bool ApplyVideoEncoderConfig(int maxBitrateBps, int maxFps);

  size_t TransceiverCount() const;
  // The sink bound to an SSRC; null when none.
  std::shared_ptr<RemoteVideoSink> SinkForSsrc(uint32_t ssrc) const;

 private:
  struct RemoteVideoTrackInfo {
    std::shared_ptr<RemoteVideoSink> sink;
    std::string instance_id;
    std::shared_ptr<rtc::VideoReceiveStream> stream;
    bool dump = false;  // its encoded frames go to a file once the stream is there
  };

  bool CreateLocalVideoTrack(const VideoConfig& config);
  void StopCamera();
  // Feeds the track's sink from its stream, with the dump and first-packet watch it is due.
  void AttachStream(uint32_t ssrc, const RemoteVideoTrackInfo& track);
  void InstallDump(uint32_t ssrc, const std::string& instanceId,
                   const std::shared_ptr<rtc::VideoReceiveStream>& stream);
  void WatchFirstPacket(const std::string& instanceId, const std::shared_ptr<rtc::VideoReceiveStream>& stream,
                        const std::shared_ptr<FirstPacketObserver>& observer);

  IVideoTrackHost* const client_;
  bool initialized_ = false;
  std::shared_ptr<rtc::RtpTransceiver> primary_transceiver_;
  ReceiveStreamTrials receive_trials_;  // under table_mutex_
  std::vector<std::shared_ptr<rtc::RtpTransceiver>> transceivers_;  // under table_mutex_
  mutable std::mutex table_mutex_;
  std::map<uint32_t, RemoteVideoTrackInfo> remote_tracks_;
  mutable std::mutex observer_mutex_;
  std::shared_ptr<VideoFrameObserver> frame_observer_;
  std::shared_ptr<FirstFrameObserver> first_frame_observer_;
  std::shared_ptr<FirstPacketObserver> first_packet_observer_;
  SsrcMappedObserver* ssrc_mapped_observer_ = nullptr;  // read under both locks, called under the second
  std::mutex ssrc_mapped_mutex_;
  mutable std::mutex ssrc_map_mutex_;
  SsrcMap ssrc_map_;
  std::unique_ptr<LocalCameraSource> camera_source_;
  std::atomic<bool> local_camera_enabled_{false};
  int dump_limit_ = 0;
  int dumped_count_ = 0;  // under table_mutex_
};

}  // namespace velksdk
