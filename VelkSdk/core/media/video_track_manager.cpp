/*
 * Ties incoming video streams to instance ids by SSRC and sends the local camera on the first
 * transceiver. Initialize comes first, then SetupTransceivers; SetSsrcMap must precede
 * BindAnsweredTracks, since a binding looks its SSRC up in that map. A track may be bound before
 * its stream exists, and a later HandleAddTrack for the same SSRC then attaches the stream to the
 * sink already made. An instance switch renames the sink in place rather than rebinding it. The
 * track table is shared between threads, so streams are called on copies, after the table lock is
 * released.
 */
#include "core/media/video_track_manager.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/media/raw_frame_dump.h"
#include "core/media/webrtc_dump_filter.h"
#include "logger/log_utils.h"
#include "rtc/VideoReceiveStream.h"

namespace velksdk {

// The client is a borrowed pointer: it must outlive this object, because the destructor's Cleanup
// may still ask it for the peer connection. A null client is accepted here and refused by
// Initialize.
VideoTrackManager::VideoTrackManager(const std::string& sessionId, IVideoTrackHost* client)
    : SessionComponentBase("VideoTrackManager", sessionId), client_(client) {
  LogUtils::d(log_tag_, "Creating VideoTrackManager");
}

VideoTrackManager::~VideoTrackManager() {
  LogUtils::d(log_tag_, "Destroying VideoTrackManager");
  Cleanup();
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
  // Only the exact value "1" turns dumping on. Without it dump_limit_ keeps its initial 0 and
  // HandleAddTrack marks no track for a dump.
  if (dump && std::strcmp(dump, "1") == 0) {
    dump_limit_ = kDumpLimit;
    WebRtcDumpFilter& filter = WebRtcDumpFilter::GetInstance();
    filter.EnableDump();
    filter.SetDumpWhitelist({});
    LogUtils::i(log_tag_, "[DumpFilter] DUMP_ENCODED_FRAMES enabled: first " + std::to_string(dump_limit_) +
                              " tracks will be dumped");
  }
  initialized_ = true;
  LogUtils::d(log_tag_, "VideoTrackManager initialized successfully");
  return true;
}

bool VideoTrackManager::SetupTransceivers(int count) {
  const auto started = std::chrono::steady_clock::now();
  if (!initialized_ || !client_) {
    LogUtils::e(log_tag_, "Not initialized or peer connection client is null");
    return false;
  }
  std::shared_ptr<rtc::PeerConnection> pc = client_->GetPeerConnection();
  if (!pc) {
    LogUtils::e(log_tag_, "Failed to get peer connection from client");
    return false;
  }
  // Zero or a negative count still makes one transceiver, so the camera has a primary one to send
  // on: 3 gives 3, 0 gives 1.
  const int n = count > 0 ? count : 1;
  rtc::TransceiverInit init;
  init.direction = client_->LiteStreams() ? rtc::Direction::kRecvOnly : rtc::Direction::kSendRecv;
  init.codecs = SdpVideoFormat::ToRtpCodecs(client_->ReceiveVideoFormats());
  // Lite sessions answer "WebRTC-LiteStreams-DisableNACK" and go without NACK;
  // the others ask for lost packets and take them back on RTX.
  if (!client_->LiteStreams()) init.codecs = SdpVideoFormat::WithRetransmission(init.codecs);
  const ReceiveStreamTrials trials = ReceiveStreamTrials::Read(
      [this](const std::string& key) { return client_->FieldTrial(key); }, client_->LiteStreams() ? 0 : 1000);
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    receive_trials_ = trials;
  }
  LogUtils::d(log_tag_, "Receive streams: disable_pli=" + std::to_string(trials.disable_pli) +
                            " max_wait_keyframe_ms=" + std::to_string(trials.max_wait_for_keyframe_ms) +
                            " max_wait_frame_ms=" + std::to_string(trials.max_wait_for_frame_ms));
  for (int i = 0; i < n; ++i) {
    rtc::RtcError error;
    std::shared_ptr<rtc::RtpTransceiver> transceiver = pc->addTransceiver(rtc::MediaKind::kVideo, init, &error);
    if (!transceiver) {
      LogUtils::e(log_tag_, "Failed to add video transceiver " + std::to_string(i) + ": " + error.message);
      return false;
    }
    if (i == 0) primary_transceiver_ = transceiver;
    std::lock_guard<std::mutex> lock(table_mutex_);
    transceivers_.push_back(std::move(transceiver));
  }
  LogUtils::i(log_tag_, "Setup " + std::to_string(n) + " video receivers successfully with observers");
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  LogUtils::d(log_tag_, "[Timing] SetupTransceivers(" + std::to_string(n) + ") took " + std::to_string(elapsed) + "ms");
  return true;
}

ReceiveStreamTrials VideoTrackManager::ReceiveTrials() const {
  std::lock_guard<std::mutex> lock(table_mutex_);
  return receive_trials_;
}

// Replaces the whole map rather than merging into it. Tracks already bound keep their instance;
// only later HandleAddTrack calls look names up here.
void VideoTrackManager::SetSsrcMap(const SsrcMap& map) {
  {
    std::lock_guard<std::mutex> lock(ssrc_map_mutex_);
    ssrc_map_ = map;
  }
  LogUtils::d(log_tag_, "SSRC map set with " + std::to_string(map.size()) + " entries");
}

// Reports the first video packet through one callback that either the stream or this method may
// fire. It holds the observer weakly, so a report after the observer is gone does nothing.
void VideoTrackManager::WatchFirstPacket(const std::string& instanceId,
                                         const std::shared_ptr<rtc::VideoReceiveStream>& stream,
                                         const std::shared_ptr<FirstPacketObserver>& observer) {
  // The stream exists once media flows, so its first unit may be in already: reported once either way.
  auto reported = std::make_shared<std::atomic<bool>>(false);
  std::weak_ptr<FirstPacketObserver> weak = observer;
  auto report = [weak, instanceId, reported] {
    // exchange returns the earlier value, so of two racing callers just one reads false and goes
    // on. The flag sits behind a shared pointer so that copies of the lambda use the same one.
    if (reported->exchange(true)) return;
    if (auto outer = weak.lock()) outer->OnFirstVideoPacketReceived(instanceId);
  };
  // Installed before the count is read: a unit arriving between these two lines is caught by one
  // or the other. In the reverse order both could miss it.
  stream->setFirstPacketObserver(report);
  if (stream->stats().framesReceived > 0) report();
}

void VideoTrackManager::BindAnsweredTracks() {
  std::vector<std::shared_ptr<rtc::RtpTransceiver>> receivers;
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    // Works on a copy because HandleAddTrack locks table_mutex_ itself, and one thread must not
    // lock a std::mutex twice. A receiver whose remote SSRC is still 0 is left for a later
    // HandleAddTrack.
    receivers = transceivers_;
  }
  for (const auto& transceiver : receivers)
    if (transceiver->remoteSsrc()) HandleAddTrack(transceiver);
}

// May run several times for one transceiver. For a mapped SSRC, the same stream as before means
// nothing to do; a binding still without a stream gets the new one on its existing sink; otherwise
// a new sink is made and replaces what the table held.
void VideoTrackManager::HandleAddTrack(const std::shared_ptr<rtc::RtpTransceiver>& transceiver) {
  const std::string mid = transceiver->mid().value_or("");
  LogUtils::t(log_tag_, "HandleAddTrack transceiver id:" + mid);
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    bool managed = false;
    for (const auto& t : transceivers_) managed = managed || t == transceiver;
    if (!managed) {
      LogUtils::w(log_tag_, "Ignoring add track for non-managed transceiver: " + mid +
                                std::to_string(transceiver->localSsrc()));
      return;
    }
  }
  std::shared_ptr<rtc::VideoReceiveStream> stream = transceiver->videoReceiveStream();
  // The stream's own SSRC wins when it is non-zero; before media there may be no stream, and the
  // transceiver's value is used. With stream 0 and transceiver 5001 the result is 5001.
  const uint32_t ssrc = stream && stream->remoteSsrc() ? stream->remoteSsrc() : transceiver->remoteSsrc();
  LogUtils::t(log_tag_, "HandleAddTrack transceiver id:" + mid + " ssrc:" + std::to_string(ssrc) + " mid:" + mid);
  std::string instance;
  {
    std::lock_guard<std::mutex> lock(ssrc_map_mutex_);
    auto found = ssrc_map_.find(ssrc);
    if (found == ssrc_map_.end()) {
      LogUtils::d(log_tag_, "SSRC " + std::to_string(ssrc) + " not found in SsrcMap, this is expected in some cases.");
      return;
    }
    instance = found->second;
  }
  std::optional<RemoteVideoTrackInfo> bound;
  {
    // The layer tells again of a stream it learns anew (after the answer, a new pad): already bound.
    std::lock_guard<std::mutex> lock(table_mutex_);
    auto existing = remote_tracks_.find(ssrc);
    if (existing != remote_tracks_.end() && existing->second.stream == stream) {
      LogUtils::d(log_tag_, "Track for ssrc " + std::to_string(ssrc) + " already bound");
      return;
    }
    // Bound at the answer, its media now flowing: the sink keeps what switches made of it since.
    if (existing != remote_tracks_.end() && !existing->second.stream && stream) {
      existing->second.stream = stream;
      // Copied for use outside this lock: AttachStream locks table_mutex_ again through
      // ReceiveTrials, so calling it from in here would deadlock.
      bound = existing->second;
    }
  }
  if (bound) {
    AttachStream(ssrc, *bound);
    bool kept = false;
    {
      std::lock_guard<std::mutex> lock(table_mutex_);
      auto current = remote_tracks_.find(ssrc);
      // Compared by sink, not by SSRC alone, since Cleanup and a new binding could have put a
      // different sink under the same SSRC.
      kept = current != remote_tracks_.end() && current->second.sink == bound->sink;
    }
    // Cleaned up meanwhile: the stream must not keep a sink nobody holds.
    if (!kept) bound->stream->removeSink(bound->sink.get());
    LogUtils::d(log_tag_, "Stream arrived for instance_id: " + bound->sink->InstanceId() + " (ssrc: " +
                              std::to_string(ssrc) + ")");
    return;
  }
  RemoteVideoTrackInfo track{std::make_shared<RemoteVideoSink>(instance, ssrc), instance, stream};
  SsrcMappedObserver* mapped = nullptr;
  {
    std::lock_guard<std::mutex> lock(observer_mutex_);
    // Without a frame observer the sink gets neither; a later one brings the frames only.
    if (frame_observer_) track.sink->SetObservers(frame_observer_, first_frame_observer_);
    mapped = ssrc_mapped_observer_;
  }
  RemoteVideoTrackInfo replaced;
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    auto existing = remote_tracks_.find(ssrc);
    if (existing != remote_tracks_.end()) replaced = existing->second;
    // Each newly bound track takes one slot until the limit: with 10, the tenth is marked and the
    // eleventh is not. The SSRC is whitelisted before AttachStream runs, because InstallDump asks
    // ShouldDump only once.
    if (dump_limit_ > 0 && dumped_count_ < dump_limit_) {
      ++dumped_count_;
      track.dump = true;
      WebRtcDumpFilter::GetInstance().AddDumpSsrc(ssrc);
      LogUtils::i(log_tag_, "[DumpFilter] Added ssrc " + std::to_string(ssrc) + " (" + instance +
                                ") to dump whitelist (" + std::to_string(dumped_count_) + "/" +
                                std::to_string(dump_limit_) + ")");
    }
    remote_tracks_[ssrc] = track;
  }
  // The stream was given the old sink as a raw pointer, so it is taken off before the reference in
  // replaced goes away at return.
  if (replaced.stream && replaced.sink) replaced.stream->removeSink(replaced.sink.get());
  if (stream) AttachStream(ssrc, track);
  LogUtils::d(log_tag_, "Handled add track for instance_id: " + instance + " (ssrc: " + std::to_string(ssrc) + ")");
  // Under its own lock: once SetSsrcMappedObserver(nullptr) returns, no call runs into the old one.
  std::lock_guard<std::mutex> lock(ssrc_mapped_mutex_);
  // mapped was copied earlier, so it is compared again: an observer cleared or exchanged in
  // between is not called. The observer must not call SetSsrcMappedObserver from inside
  // OnSsrcMapped, as this thread already holds that mutex.
  if (mapped && mapped == ssrc_mapped_observer_) {
    LogUtils::d(log_tag_, "Triggering OnSsrcMapped for instance_id: " + instance + " (ssrc: " +
                              std::to_string(ssrc) + ")");
    mapped->OnSsrcMapped(instance, ssrc);
  }
}

// Needs a non-null stream, and neither observer_mutex_ nor table_mutex_ held, since it takes each
// in turn. The waits and the key frame policy are set before the sink is added, so they are in
// place when frames start to reach it.
void VideoTrackManager::AttachStream(uint32_t ssrc, const RemoteVideoTrackInfo& track) {
  std::shared_ptr<FirstPacketObserver> firstPacket;
  {
    std::lock_guard<std::mutex> lock(observer_mutex_);
    firstPacket = first_packet_observer_;
  }
  const ReceiveStreamTrials trials = ReceiveTrials();
  // Milliseconds become microseconds, widened to 64 bits first: 3000 becomes 3000000, and a value
  // above 2147483 would overflow a 32-bit int.
  track.stream->setFrameWaits(int64_t{trials.max_wait_for_keyframe_ms} * 1000,
                              int64_t{trials.max_wait_for_frame_ms} * 1000);
  track.stream->setKeyFrameRequestWhenStarved(!trials.disable_pli);
  track.stream->addOrUpdateSink(track.sink.get());
  if (track.dump) InstallDump(ssrc, track.instance_id, track.stream);
  if (firstPacket) WatchFirstPacket(track.sink->InstanceId(), track.stream, firstPacket);
}

void VideoTrackManager::InstallDump(uint32_t ssrc, const std::string& instanceId,
                                    const std::shared_ptr<rtc::VideoReceiveStream>& stream) {
  (void)instanceId;
  // The stream decides once, when it is bound.
  if (!WebRtcDumpFilter::GetInstance().ShouldDump(ssrc)) return;
  auto dump = std::make_shared<RawFrameDump>(ssrc, log_tag_);
  stream->setEncodedDump([dump](const rtc::EncodedFrame& frame) { dump->DumpRawEncodedFrame(frame); });
}

void VideoTrackManager::SetVideoObserver(std::shared_ptr<VideoFrameObserver> observer) {
  const bool set = observer != nullptr;
  {
    std::lock_guard<std::mutex> observers(observer_mutex_);
    frame_observer_ = std::move(observer);
    // Observers are locked before the table; code that needs both must keep this order, or two
    // threads can deadlock. A null observer is passed on to the bound sinks too.
    std::lock_guard<std::mutex> table(table_mutex_);
    for (auto& [ssrc, track] : remote_tracks_) track.sink->SetFrameObserver(frame_observer_);
  }
  LogUtils::d(log_tag_, set ? "Video observer set" : "Video observer cleared");
}

// Stored only. A sink receives it in HandleAddTrack when it is made, and only if a frame observer
// is set by then, so a later call does not reach sinks already bound.
void VideoTrackManager::SetFirstFrameObserver(std::shared_ptr<FirstFrameObserver> observer) {
  std::lock_guard<std::mutex> lock(observer_mutex_);
  first_frame_observer_ = std::move(observer);
}

// AttachStream reads it as a stream is attached; streams attached earlier get no watch from a
// later call.
void VideoTrackManager::SetFirstPacketObserver(std::shared_ptr<FirstPacketObserver> observer) {
  std::lock_guard<std::mutex> lock(observer_mutex_);
  first_packet_observer_ = std::move(observer);
}

void VideoTrackManager::SetSsrcMappedObserver(SsrcMappedObserver* observer) {
  // Taking this mutex waits for a running OnSsrcMapped to finish, so the caller may destroy the
  // old observer after return. The write holds both locks, which lets a reader hold either one.
  std::lock_guard<std::mutex> calls(ssrc_mapped_mutex_);
  std::lock_guard<std::mutex> lock(observer_mutex_);
  ssrc_mapped_observer_ = observer;
}

// Moves an existing binding to another instance: sink and stream stay, the id changes and the sink
// is made valid again. False means that no track is bound to the SSRC.
bool VideoTrackManager::UpdateInstanceIdBySsrc(uint32_t ssrc, const std::string& instanceId) {
  std::string old;
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    auto found = remote_tracks_.find(ssrc);
    if (found == remote_tracks_.end()) {
      LogUtils::w(log_tag_, "Failed to update instance_id: ssrc " + std::to_string(ssrc) + " not found");
      return false;
    }
    old = found->second.instance_id;
    found->second.instance_id = instanceId;
    found->second.sink->SetInstanceId(instanceId);
    found->second.sink->SetValid(true);
  }
  LogUtils::d(log_tag_, "Updated instance_id for ssrc " + std::to_string(ssrc) + ": " + old + " -> " + instanceId +
                            ", valid state restored");
  // The stream waits for the next key frame of the new instance without asking for one.
  std::shared_ptr<rtc::PeerConnection> pc = client_ ? client_->GetPeerConnection() : nullptr;
  if (pc) pc->clearVideoReceiveStreamBuffer(ssrc, false);
  return true;
}

void VideoTrackManager::ArmSwitchFrameWatch(uint32_t ssrc) {
  std::lock_guard<std::mutex> lock(table_mutex_);
  auto found = remote_tracks_.find(ssrc);
  if (found != remote_tracks_.end()) found->second.sink->ArmSwitchWatch();
}

// The binding and its stream stay; the sink remains marked until UpdateInstanceIdBySsrc sets it
// valid again.
void VideoTrackManager::MarkSsrcInvalid(uint32_t ssrc) {
  std::lock_guard<std::mutex> lock(table_mutex_);
  auto found = remote_tracks_.find(ssrc);
  if (found == remote_tracks_.end()) {
    LogUtils::w(log_tag_, "Failed to mark ssrc invalid: ssrc " + std::to_string(ssrc) + " not found");
    return;
  }
  found->second.sink->SetValid(false);
}

size_t VideoTrackManager::TransceiverCount() const {
  std::lock_guard<std::mutex> lock(table_mutex_);
  return transceivers_.size();
}

std::shared_ptr<RemoteVideoSink> VideoTrackManager::SinkForSsrc(uint32_t ssrc) const {
  std::lock_guard<std::mutex> lock(table_mutex_);
  auto found = remote_tracks_.find(ssrc);
  return found == remote_tracks_.end() ? nullptr : found->second.sink;
}

bool VideoTrackManager::EnableLocalCamera(const VideoConfig& config) {
  if (!initialized_ || !client_) {
    LogUtils::e(log_tag_, "Not initialized or peer connection client is null");
    return false;
  }
  // With the camera running, only the bitrate can change; a new size, frame rate or device needs
  // DisableLocalCamera and another enable.
  if (local_camera_enabled_) {
    LogUtils::w(log_tag_, "Local camera already enabled");
    return ApplyVideoEncoderConfig(config.max_bitrate_bps, config.max_fps);
  }
  if (!CreateLocalVideoTrack(config)) {
    LogUtils::e(log_tag_, "Failed to create local video track");
    return false;
  }
  if (!ApplyVideoEncoderConfig(config.max_bitrate_bps, config.max_fps))
    LogUtils::w(log_tag_, "Failed to apply encoder config, using default settings");
  local_camera_enabled_ = true;
  LogUtils::i(log_tag_, "Local camera enabled successfully");
  return true;
}

// The camera stays in a local until the connection has accepted its source, so camera_source_
// changes only on success. Each failure after Start has succeeded stops the camera before
// returning.
bool VideoTrackManager::CreateLocalVideoTrack(const VideoConfig& config) {
  std::shared_ptr<rtc::PeerConnection> pc = client_->GetPeerConnection();
  if (!primary_transceiver_ || !pc) {
    LogUtils::e(log_tag_, "No video transceiver available");
    return false;
  }
  const VideoEncoderFactory* encoders = client_->CameraEncoderFactory();
  if (!encoders) {
    LogUtils::e(log_tag_, "Failed to get peer connection factory");
    return false;
  }
  auto camera = std::make_unique<LocalCameraSource>(session_id_);
  if (!camera->Start(config, client_->SignalingThread(), client_->WorkerThread())) {
    LogUtils::e(log_tag_, "Failed to start camera source");
    return false;
  }
  LogUtils::i(log_tag_, "Camera source started successfully");
  std::optional<rtc::VideoSourceConfig> source = camera->GetVideoTrackSource();
  if (!source) {
    LogUtils::e(log_tag_, "GetVideoTrackSource returned null");
    camera->Stop();
    return false;
  }
  // The encoder of the codec the transceiver sends with, as the camera's factory allows it.
  const std::string codec = primary_transceiver_->sendCodec();
  SdpVideoFormat format(codec);
  if (codec == "H264") format.parameters["profile-level-id"] = primary_transceiver_->sendProfileLevelId();
  bool allowed = false;
  for (const auto& offered : encoders->GetSupportedFormats()) {
    auto profile = format.parameters.find("profile-level-id");
    auto offeredProfile = offered.parameters.find("profile-level-id");
    // H.264 profiles are compared by their first two characters alone: 42e01f matches an offered
    // 42001f, while 640c1f matches neither a 42 nor a 4d entry. Other codecs, or an empty profile,
    // need only the same name.
    allowed = allowed || (offered.name == format.name &&
                          (profile == format.parameters.end() || profile->second.empty() ||
                           (offeredProfile != offered.parameters.end() &&
                            offeredProfile->second.compare(0, 2, profile->second, 0, 2) == 0)));
  }
  source->encoder = allowed ? encoders->CreateVideoEncoder(format) : std::string();
  if (source->encoder.empty()) {
    LogUtils::e(log_tag_, "Failed to create video track: no encoder for " + format.ToString());
    camera->Stop();
    return false;
  }
  const rtc::RtcError error = pc->attachVideoSource(primary_transceiver_, *source);
  if (!error.ok()) {
    LogUtils::e(log_tag_, "Failed to create video track: " + error.message);
    camera->Stop();
    return false;
  }
  camera_source_ = std::move(camera);
  LogUtils::i(log_tag_, "Video track set to transceiver successfully");
  return true;
}

bool VideoTrackManager::ApplyVideoEncoderConfig(int maxBitrateBps, int maxFps) {
  if (!primary_transceiver_ || !client_) {
    LogUtils::e(log_tag_, "No video transceiver or peer connection client");
    return false;
  }
  LogUtils::d(log_tag_, "ApplyVideoEncoderConfig: " + std::to_string(maxBitrateBps) + "bps, " +
                            std::to_string(maxFps) + " max fps");
  // The frame rate is the capture's, fixed when the camera starts.
  if (!primary_transceiver_->setSenderBitrate(maxBitrateBps)) {
    LogUtils::e(log_tag_, "Failed to set encoder parameters: no local video is sent");
    return false;
  }
  LogUtils::i(log_tag_, "Video encoder config applied: " + std::to_string(maxBitrateBps) + "bps, " +
                            std::to_string(maxFps) + " max fps");
  return true;
}

void VideoTrackManager::StopCamera() {
  if (camera_source_) camera_source_->Stop();
  std::shared_ptr<rtc::PeerConnection> pc = client_ ? client_->GetPeerConnection() : nullptr;
  // The source is detached before the camera object it came from is destroyed. hasSource covers
  // the case where nothing was attached.
  if (primary_transceiver_ && pc && primary_transceiver_->hasSource()) pc->detachSource(primary_transceiver_);
  camera_source_.reset();
  local_camera_enabled_ = false;
}

void VideoTrackManager::DisableLocalCamera() {
  if (!local_camera_enabled_) return;
  StopCamera();
  LogUtils::i(log_tag_, "Local camera disabled");
}

void VideoTrackManager::Cleanup() {
  LogUtils::d(log_tag_, "Cleanup start");
  std::map<uint32_t, RemoteVideoTrackInfo> tracks;
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    // Swapped out so that the waits in removeSink happen without table_mutex_. A HandleAddTrack
    // attaching a stream at this moment then finds its entry gone and removes its own sink.
    tracks.swap(remote_tracks_);
  }
  // removeSink waits until the decode thread no longer calls the sink.
  for (auto& [ssrc, track] : tracks) {
    if (!track.stream || !track.sink) continue;
    track.stream->removeSink(track.sink.get());
    LogUtils::t(log_tag_, "Removed sink for track: " + track.instance_id + " (ssrc: " + std::to_string(ssrc) + ")");
  }
  {
    std::lock_guard<std::mutex> lock(observer_mutex_);
    frame_observer_.reset();
    first_frame_observer_.reset();
  }
  tracks.clear();
  // Must come before primary_transceiver_ is reset, because StopCamera needs it to detach the
  // source.
  if (camera_source_ || local_camera_enabled_) StopCamera();
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    transceivers_.clear();
  }
  primary_transceiver_.reset();
  initialized_ = false;
  LogUtils::d(log_tag_, "VideoTrackManager cleaned up");
}

}  // namespace velksdk
