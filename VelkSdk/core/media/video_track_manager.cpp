#include "core/media/video_track_manager.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/media/raw_frame_dump.h"
#include "core/media/webrtc_dump_filter.h"
#include "logger/log_utils.h"
#include "rtc/VideoReceiveStream.h"

namespace velksdk {

namespace {

// What the receivers offer: H.264 first (what the cloud side streams), then,
// outside lite streams, VP8. Lite streams decode H.264 only.
std::vector<rtc::RtpCodec> ReceiveCodecs(bool lite) {
  rtc::RtpCodec h264;
  h264.name = "H264";
  h264.payloadType = 102;
  h264.parameters = {{"packetization-mode", "1"}, {"profile-level-id", "42e01f"},
                     {"level-asymmetry-allowed", "1"}};
  std::vector<rtc::RtpCodec> codecs{h264};
  if (!lite) {
    rtc::RtpCodec vp8;
    vp8.name = "VP8";
    vp8.payloadType = 96;
    codecs.push_back(vp8);
  }
  return codecs;
}

}  // namespace

VideoTrackManager::VideoTrackManager(const std::string& sessionId, IVideoTrackHost* client)
    : SessionComponentBase("VideoTrackManager", sessionId), client_(client) {}

VideoTrackManager::~VideoTrackManager() {
  std::map<uint32_t, Binding> bindings;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bindings.swap(bindings_);
  }
  // removeSink waits until the decode thread no longer calls the sink.
  for (auto& [ssrc, binding] : bindings) {
    if (binding.stream) binding.stream->removeSink(binding.sink.get());
  }
}

bool VideoTrackManager::Initialize() {
  if (initialized_) {
    LogUtils::w(log_tag_, "Already initialized");
    return true;
  }
  if (!client_) {
    LogUtils::e(log_tag_, "PeerConnectionClient is null");
    return false;
  }
  const char* dump = std::getenv("DUMP_ENCODED_FRAMES");
  if (dump && std::strcmp(dump, "1") == 0) {
    dump_enabled_ = true;
    WebRtcDumpFilter& filter = WebRtcDumpFilter::GetInstance();
    filter.EnableDump();
    filter.SetDumpWhitelist({});
    LogUtils::i(log_tag_, "[DumpFilter] DUMP_ENCODED_FRAMES enabled: first " +
                              std::to_string(kDumpLimit) + " tracks will be dumped");
  }
  initialized_ = true;
  LogUtils::d(log_tag_, "VideoTrackManager initialized successfully");
  return true;
}

bool VideoTrackManager::SetupTransceivers(int count) {
  std::shared_ptr<rtc::PeerConnection> pc = client_ ? client_->GetPeerConnection() : nullptr;
  if (!initialized_ || !client_) {
    LogUtils::e(log_tag_, "Not initialized or peer connection client is null");
    return false;
  }
  if (!pc) {
    LogUtils::e(log_tag_, "Failed to get peer connection from client");
    return false;
  }
  const int n = count > 0 ? count : 1;
  rtc::TransceiverInit init;
  init.direction =
      client_->LiteStreams() ? rtc::Direction::kRecvOnly : rtc::Direction::kSendRecv;
  init.codecs = ReceiveCodecs(client_->LiteStreams());
  for (int i = 0; i < n; ++i) {
    rtc::RtcError error;
    std::shared_ptr<rtc::RtpTransceiver> transceiver =
        pc->addTransceiver(rtc::MediaKind::kVideo, init, &error);
    if (!transceiver) {
      LogUtils::e(log_tag_, "Failed to add video transceiver " + std::to_string(i) + ": " +
                                error.message);
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    transceivers_.push_back(std::move(transceiver));
  }
  LogUtils::i(log_tag_, "Setup " + std::to_string(n) + " video receivers successfully with observers");
  return true;
}

void VideoTrackManager::SetSsrcMap(const SsrcMap& map) {
  std::lock_guard<std::mutex> lock(mutex_);
  ssrc_map_ = map;
}

void VideoTrackManager::HandleAddTrack(const std::shared_ptr<rtc::RtpTransceiver>& transceiver) {
  const std::string mid = transceiver->mid().value_or("");
  std::shared_ptr<rtc::VideoReceiveStream> stream = transceiver->videoReceiveStream();
  const uint32_t ssrc = stream && stream->remoteSsrc() ? stream->remoteSsrc() : transceiver->remoteSsrc();
  std::shared_ptr<RemoteVideoSink> sink;
  std::shared_ptr<FirstPacketObserver> firstPacket;
  SsrcMappedObserver* mapped = nullptr;
  std::string instance;
  Binding replaced;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool managed = false;
    for (const auto& t : transceivers_) managed = managed || t == transceiver;
    if (!managed) {
      LogUtils::w(log_tag_, "Ignoring add track for non-managed transceiver: " + mid +
                                std::to_string(transceiver->localSsrc()));
      return;
    }
    auto found = ssrc_map_.find(ssrc);
    if (found == ssrc_map_.end()) {
      LogUtils::d(log_tag_, "SSRC " + std::to_string(ssrc) +
                                " not found in SsrcMap, this is expected in some cases.");
      return;
    }
    instance = found->second;
    sink = std::make_shared<RemoteVideoSink>(instance, ssrc);
    if (frame_observer_) sink->SetObservers(frame_observer_, first_frame_observer_);
    auto existing = bindings_.find(ssrc);
    if (existing != bindings_.end()) replaced = existing->second;
    bindings_[ssrc] = Binding{sink, stream};
    firstPacket = first_packet_observer_;
    mapped = ssrc_mapped_observer_;
  }
  if (replaced.stream) replaced.stream->removeSink(replaced.sink.get());
  if (stream) {
    if (dump_enabled_) InstallDump(ssrc, stream);
    if (firstPacket) {
      // The stream exists once media flows, so its first unit may be in already: reported once either way.
      auto reported = std::make_shared<std::atomic<bool>>(false);
      std::weak_ptr<FirstPacketObserver> weak = firstPacket;
      auto report = [weak, instance, reported] {
        if (reported->exchange(true)) return;
        if (auto observer = weak.lock()) observer->OnFirstVideoPacketReceived(instance);
      };
      stream->setFirstPacketObserver(report);
      if (stream->stats().framesReceived > 0) report();
    }
    stream->addOrUpdateSink(sink.get());
  }
  if (mapped) mapped->OnSsrcMapped(instance, ssrc);
}

void VideoTrackManager::InstallDump(uint32_t ssrc,
                                    const std::shared_ptr<rtc::VideoReceiveStream>& stream) {
  WebRtcDumpFilter& filter = WebRtcDumpFilter::GetInstance();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (dumped_tracks_ < kDumpLimit) {
      ++dumped_tracks_;
      filter.AddDumpSsrc(ssrc);
    }
  }
  // The stream decides once, when it is bound.
  if (!filter.ShouldDump(ssrc)) return;
  auto dump = std::make_shared<RawFrameDump>(ssrc, log_tag_);
  stream->setEncodedDump([dump](const rtc::EncodedFrame& frame) { dump->DumpRawEncodedFrame(frame); });
}

void VideoTrackManager::SetVideoObserver(std::shared_ptr<VideoFrameObserver> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  frame_observer_ = std::move(observer);
  for (auto& [ssrc, binding] : bindings_) {
    binding.sink->SetObservers(frame_observer_, frame_observer_ ? first_frame_observer_ : nullptr);
  }
}

void VideoTrackManager::SetFirstFrameObserver(std::shared_ptr<FirstFrameObserver> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  first_frame_observer_ = std::move(observer);
}

void VideoTrackManager::SetFirstPacketObserver(std::shared_ptr<FirstPacketObserver> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  first_packet_observer_ = std::move(observer);
}

void VideoTrackManager::SetSsrcMappedObserver(SsrcMappedObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  ssrc_mapped_observer_ = observer;
}

bool VideoTrackManager::UpdateInstanceIdBySsrc(uint32_t ssrc, const std::string& instanceId) {
  std::shared_ptr<RemoteVideoSink> sink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = bindings_.find(ssrc);
    if (found == bindings_.end()) return false;
    sink = found->second.sink;
    ssrc_map_[ssrc] = instanceId;
  }
  sink->SetInstanceId(instanceId);
  sink->SetValid(true);
  // The stream waits for the next key frame of the new instance without asking for one.
  std::shared_ptr<rtc::PeerConnection> pc = client_ ? client_->GetPeerConnection() : nullptr;
  if (pc) pc->clearVideoReceiveStreamBuffer(ssrc, false);
  return true;
}

void VideoTrackManager::ArmSwitchFrameWatch(uint32_t ssrc) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = bindings_.find(ssrc);
  if (found != bindings_.end()) found->second.sink->ArmSwitchWatch();
}

void VideoTrackManager::MarkSsrcInvalid(uint32_t ssrc) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = bindings_.find(ssrc);
  if (found != bindings_.end()) found->second.sink->SetValid(false);
}

size_t VideoTrackManager::TransceiverCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return transceivers_.size();
}

}  // namespace velksdk
