#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/connection/session_component_base.h"
#include "core/media/remote_video_sink.h"
#include "core/media/video_frame_observer.h"
#include "rtc/PeerConnection.h"
#include "rtc/RtpTransceiver.h"

namespace velksdk {

// What the manager reads of its peer-connection client.
class IVideoTrackHost {
 public:
  virtual ~IVideoTrackHost() = default;
  virtual std::shared_ptr<rtc::PeerConnection> GetPeerConnection() const = 0;
  // Lite streams: every video transceiver receive-only.
  virtual bool LiteStreams() const = 0;
};

// The connection's video receivers: adds them before the offer, binds each
// arriving stream to its instance through the answer's SSRC map, and hands
// its frames to the session's frame observer. Setters and the binding may
// come from the worker and signalling threads; one lock guards the tables.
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
  bool SetupTransceivers(int count);
  void SetSsrcMap(const SsrcMap& map);
  void HandleAddTrack(const std::shared_ptr<rtc::RtpTransceiver>& transceiver);

  void SetVideoObserver(std::shared_ptr<VideoFrameObserver> observer);
  void SetFirstFrameObserver(std::shared_ptr<FirstFrameObserver> observer);
  void SetFirstPacketObserver(std::shared_ptr<FirstPacketObserver> observer);
  void SetSsrcMappedObserver(SsrcMappedObserver* observer);

  bool UpdateInstanceIdBySsrc(uint32_t ssrc, const std::string& instanceId);
  void ArmSwitchFrameWatch(uint32_t ssrc);
  void MarkSsrcInvalid(uint32_t ssrc);

  size_t TransceiverCount() const;

 private:
  struct Binding {
    std::shared_ptr<RemoteVideoSink> sink;
    std::shared_ptr<rtc::VideoReceiveStream> stream;
  };

  void InstallDump(uint32_t ssrc, const std::shared_ptr<rtc::VideoReceiveStream>& stream);

  IVideoTrackHost* const client_;
  bool initialized_ = false;
  bool dump_enabled_ = false;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<rtc::RtpTransceiver>> transceivers_;
  SsrcMap ssrc_map_;
  std::map<uint32_t, Binding> bindings_;
  std::shared_ptr<VideoFrameObserver> frame_observer_;
  std::shared_ptr<FirstFrameObserver> first_frame_observer_;
  std::shared_ptr<FirstPacketObserver> first_packet_observer_;
  SsrcMappedObserver* ssrc_mapped_observer_ = nullptr;
  int dumped_tracks_ = 0;
};

}  // namespace velksdk
