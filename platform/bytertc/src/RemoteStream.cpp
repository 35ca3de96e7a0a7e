/*
 * Receives a remote user's media over one connection and delivers decoded pictures to a video
 * slot. The far side offers: remoteOffer() applies the offer and sends the answer, onTrack()
 * registers this object as the video's sink, and onFrame() then gets each picture. Connection
 * states are reduced to silent, back and dead reports. The mutex guards the closed flag and the
 * list of video transceivers, which close() needs to detach the sinks.
 */
#include "RemoteStream.h"

#include <algorithm>
#include <optional>

#include <utility>

#include "Signalling.h"

#include "I420Frame.h"
#include "rtc/VideoReceiveStream.h"

namespace bytertc {

std::shared_ptr<RemoteStream> RemoteStream::create(rtc::PeerConnectionFactory& factory,
                                                   std::shared_ptr<RemoteVideoSlot> slot, Send send,
                                                   FirstFrame firstFrame, PathChanged pathChanged) {
  std::shared_ptr<RemoteStream> stream(
      new RemoteStream(std::move(slot), std::move(send), std::move(firstFrame), std::move(pathChanged)));
  // Silent past the far side's longest RTCP gap (7.5 s), so a user who
  // pauses its picture is not taken for gone; failed after 15 s.
  rtc::Configuration config;
  config.iceConnectionReceivingTimeoutMs = 8000;
  config.iceInactiveTimeoutMs = 15000;
  stream->connection_ = factory.createPeerConnection(config, stream.get());
  return stream->connection_ ? stream : nullptr;
}

RemoteStream::RemoteStream(std::shared_ptr<RemoteVideoSlot> slot, Send send, FirstFrame firstFrame,
                           PathChanged pathChanged)
    : slot_(std::move(slot)),
      send_(std::move(send)),
      firstFrame_(std::move(firstFrame)),
      pathChanged_(std::move(pathChanged)) {}

RemoteStream::~RemoteStream() { close(); }

void RemoteStream::remoteOffer(const std::string& sdp) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
  }
  std::weak_ptr<RemoteStream> weak = weak_from_this();
  // Completions run on the signalling thread, where close() also runs its
  // part, so a closed connection answers nothing.
  connection_->setRemoteDescription({rtc::SdpType::kOffer, sdp}, [weak](const rtc::RtcError& result) {
    auto self = weak.lock();
    if (!self || !result.ok()) return;
    // The inner callback takes the weak pointer again, so a pending answer does not keep the
    // stream alive.
    self->connection_->createAnswer([weak](const rtc::RtcError& result, const rtc::SessionDescription& answer) {
      auto self = weak.lock();
      if (!self || !result.ok()) return;
      self->connection_->setLocalDescription(answer, [](const rtc::RtcError&) {});
      if (!self->connection_->isClosed()) self->send_("answer", answer.sdp, 0);
    });
  });
}

void RemoteStream::remoteCandidate(int mlineIndex, const std::string& candidate) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
  }
  addRemoteCandidate(*connection_, mlineIndex, candidate);
}

void RemoteStream::onIceCandidate(const rtc::IceCandidate& candidate) {
  if (!candidate.candidate.empty()) send_("candidate", candidate.candidate, candidate.mlineIndex);
}

void RemoteStream::onTrack(std::shared_ptr<rtc::RtpTransceiver> transceiver) {
  // Sound tracks get no sink here; the slot takes pictures alone.
  if (transceiver->kind() != rtc::MediaKind::kVideo) return;
  auto stream = transceiver->videoReceiveStream();
  if (!stream) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  // Adding the sink and listing the transceiver share one locked section with the closed check:
  // close() either finds the entry and removes its sink, or has come first and none is added.
  stream->addOrUpdateSink(this);
  video_.push_back(std::move(transceiver));
}

void RemoteStream::onConnectionChange(rtc::PeerConnectionState state) {
  // Reports changes, not states. The first connect reports nothing, as silent_ is still false; a
  // disconnect then gives kSilent, a second one nothing, and a reconnect kBack.
  std::optional<Path> change;
  if (state == rtc::PeerConnectionState::kFailed)
    change = Path::kDead;
  else if (state == rtc::PeerConnectionState::kDisconnected && !silent_)
    change = Path::kSilent;
  else if (state == rtc::PeerConnectionState::kConnected && silent_)
    change = Path::kBack;
  if (!change || !pathChanged_) return;
  silent_ = *change != Path::kBack;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
  }
  // Called after the lock is released, because close() takes the same non-recursive mutex.
  pathChanged_(*change);
}

void RemoteStream::onFrame(const rtc::VideoFrame& frame) {
  if (!frame.buffer) return;
  // The exchange lets a single frame through, even if frames arrive on several threads, and the
  // event precedes that frame's delivery.
  if (!sawFirst_.exchange(true) && firstFrame_) firstFrame_(frame.width(), frame.height());
  // Wraps the decoded buffer without copying pixels. The wrapper lives on this stack, so a pointer
  // to it is valid only until deliver() returns.
  I420Frame picture(frame.buffer);
  if (slot_->deliver(picture)) ++delivered_;
}

void RemoteStream::sampleQuality(Quality done) {
  connection_->getStats([done = std::move(done)](std::shared_ptr<const rtc::StatsReport> report) {
    std::optional<double> rtt;
    double lost = 0, received = 0;
    for (const rtc::Stats* transport : report->ofType("transport")) {
      auto id = transport->text("selectedCandidatePairId");
      const rtc::Stats* pair = id ? report->get(*id) : nullptr;
      // The round trip comes from the candidate pair in use; the first transport that has a value
      // decides.
      if (pair && !rtt) rtt = pair->number("currentRoundTripTime");
    }
    for (const rtc::Stats* inbound : report->ofType("inbound-rtp")) {
      // RTP's loss count can go negative when duplicates arrive, so it is held at zero to keep the
      // fraction from 0 to 1.
      lost += std::max(0.0, inbound->number("packetsLost").value_or(0));
      received += inbound->number("packetsReceived").value_or(0);
    }
    // A round trip of 0.25 s with 5 packets lost and 95 received reports 250 ms and 0.05. No
    // packets at all give 0 instead of a division by zero, and without a round trip done is not
    // called.
    if (rtt) done(static_cast<int>(*rtt * 1000), lost + received > 0 ? lost / (lost + received) : 0);
  });
}

void RemoteStream::close() {
  std::vector<std::shared_ptr<rtc::RtpTransceiver>> video;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    // Set before the teardown, so a second close(), such as the destructor's, returns at once.
    closed_ = true;
    video.swap(video_);
  }
  // The sinks first: once removed, the decode threads send nothing here.
  for (auto& transceiver : video)
    if (auto stream = transceiver->videoReceiveStream()) stream->removeSink(this);
  if (connection_) connection_->close();
}

}  // namespace bytertc
