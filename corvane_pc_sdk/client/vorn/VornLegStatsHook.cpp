// Where the leg reports to its statistics: the connect record offered to the
// edge until acknowledged, the periodic session report, the selected path,
// the first-frame probe, and the final client statistics the teardown carries.
#include <cstdlib>

#include "client/vorn/VornClock.h"
#include "client/vorn/VornRtcClient.h"
#include "vorn/stats/CamSendProbeCollector.h"
#include "core/engine/Log.h"
#include "vorn/probe/FirstFrameProbeCollector.h"
#include "rtc/TaskThread.h"
#include "vorn/stats/VornConnectReporter.h"
#include "vorn/stats/VornSessionStats.h"
#include "vorn/stats/VornStatsCollector.h"

namespace corvane {

// Makes the reporter on the first call and returns the same one afterwards. The hooks hold the leg
// weakly, because the leg owns the reporter and a strong pointer would keep both alive for good.
// create() runs with stateMutex_ held, so it must not call a hook that takes that mutex, such as
// iceReport or round.
std::shared_ptr<VornConnectReporter> VornRtcClient::reporter() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (reporter_) return reporter_;
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  VornConnectReporter::Hooks hooks;
  hooks.round = [weak] {
    auto leg = weak.lock();
    return leg ? leg->connectRound() : VornConnectStats::Round();
  };
  // The int64_t argument is ignored; observeIce() gets an empty detail and a value of 0.
  hooks.observeIce = [weak](const std::string& name, int64_t, bool sample) {
    if (auto leg = weak.lock()) leg->observeIce(name, std::string(), 0, sample);
  };
  hooks.iceReport = [weak] {
    auto leg = weak.lock();
    if (!leg) return Json::Value();
    // The pointer is copied under the lock and report() is called after it is released, so
    // building the report does not hold up other users of stateMutex_.
    std::shared_ptr<VornIceDiagnostics> diagnostics;
    {
      std::lock_guard<std::mutex> guard(leg->stateMutex_);
      diagnostics = leg->iceDiagnostics_;
    }
    return diagnostics ? diagnostics->report() : Json::Value();
  };
  hooks.signalingDiagnostics = [weak] {
    auto leg = weak.lock();
    return leg ? leg->signalingDiagnostics() : Json::Value();
  };
  hooks.edgeRttLatest = [weak] {
    auto leg = weak.lock();
    return leg ? leg->edgeRtt_.latest(leg->pcGeneration_) : int64_t(0);
  };
  hooks.channelOpen = [weak] {
    auto leg = weak.lock();
    return leg && leg->dataChannelOpen();
  };
  hooks.sendControl = [weak](const std::string& frame) {
    if (auto leg = weak.lock()) leg->sendControl(frame);
  };
  hooks.postDelayed = [weak](int delayMs, std::function<void()> task) {
    if (auto leg = weak.lock()) leg->post([task = std::move(task)](VornRtcClient&) { task(); }, delayMs);
  };
  hooks.closing = [weak] {
    auto leg = weak.lock();
    // A leg that is gone counts as closing, so the reporter sees the same answer as for an
    // inactive one.
    return !leg || leg->inactive();
  };
  hooks.steadyMs = [] { return vornSteadyMs(); };
  reporter_ = VornConnectReporter::create(std::move(hooks));
  return reporter_;
}

// Gathers the leg's marks for the current round into one value for the reporter. The lock is taken
// only for the last group of fields, so the caller must not already hold stateMutex_.
VornConnectStats::Round VornRtcClient::connectRound() const {
  VornConnectStats::Round round;
  round.padCode = pad();
  round.roundStartMs = roundStartWallMs_;
  round.accessNetwork = roundAccessNetwork_;
  round.reconnectCount = static_cast<uint32_t>(reconnectAttempts_.load());
  // Without an observed first frame, round.firstFrame keeps its default, which keeps "no frame
  // yet" apart from a frame with zero times.
  if (auto observation = firstFrameObservation()) {
    VornConnectStats::FirstFrame frame;
    frame.roundStartMs = observation->roundStartMs;
    frame.wallMs = observation->frameAtMs;
    frame.steadyMs = observation->frameSteadyMs;
    frame.previewDemandAtMs = observation->previewDemand;
    frame.tier = observation->source;
    round.firstFrame = frame;
  }
  round.offerSentAtMs = roundOfferSentWallMs_;
  round.answerAtMs = answerWallMs_;
  round.dcOpenAtMs = channelOpenWallMs_;
  round.firstPaintAtMs = firstPaintWallMs_;
  round.groupRoomLeg = dataOnly_;
  round.batchMode = preview_;
  round.previewDemandAtMs = previewDemand_;
  round.videoDemanded = videoDemand_;
  round.videoDemandSteadyMs = videoOpenSteadyMs_;
  std::lock_guard<std::mutex> lock(stateMutex_);
  round.firstFrameTimer.steadyStartMs = firstFrameTimerStartMs_;
  round.firstFrameTimer.budgetMs = firstFrameTimerBudgetMs_;
  round.firstFrameTimer.firedSteadyMs = firstFrameTimerFiredMs_;
  round.currentTier = streamTier_;
  round.previewSigning = previewSigning_;
  return round;
}

void VornRtcClient::setPreviewSigningTimes(int64_t startWallMs, int64_t endWallMs, bool preloaded) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // The last value is the time of this call, kept beside the start and end the caller measured.
  previewSigning_ = {startWallMs, endWallMs, preloaded, vornWallMs()};
}

void VornRtcClient::captureConnectStats(bool final) {
  reporter()->captureConnectStats(final);
}

void VornRtcClient::resendConnectStats(bool force, bool followUp) { reporter()->resendConnectStats(force, followUp); }

// One periodic tick. The connect record and the camera line are handled before tickReports() can
// end the tick, so they do not depend on a session observer being set. The statistics themselves
// arrive later through onStatsSample().
void VornRtcClient::reportStats() {
  auto peer = currentPeerConnection();
  if (!peer || closing_ || inactive()) return;
  auto stats = reporter();
  stats->captureVideoDemandTimeout(true);
  stats->resendConnectStats(false, true);
  reportCameraSend(peer);
  if (!VornSessionStats::tickReports(sessionObserver_.load() != nullptr, statsTicksWithoutObserver_)) return;
  auto collector = std::make_shared<VornStatsCollector>();
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    const auto tier = VornSessionStats::tierOf(streamTier_);
    // A tier other than weak or small reads the big transceiver. If the transceiver is absent or
    // has no mid yet, filterMid keeps its default.
    const auto& transceiver = tier == VornSessionStats::Tier::kWeak    ? weakVideoTransceiver_
                              : tier == VornSessionStats::Tier::kSmall ? smallVideoTransceiver_
                                                                       : bigVideoTransceiver_;
    if (transceiver)
      if (auto mid = transceiver->mid()) collector->filterMid = *mid;
  }
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  // Copied now, because the answer comes later and the leg may have moved to another round by
  // then; the callback compares them with the members.
  const int64_t roundStart = roundStartWallMs_;
  const int round = round_;
  // The lambda holds the peer strongly. That keeps the connection alive until the answer, so the
  // pointer comparison in onStatsSample() cannot match a newer connection at a reused address.
  collector->onSample = [weak, peer, roundStart, round](const VornStatsCollector::Sample& sample) {
    if (auto leg = weak.lock()) leg->onStatsSample(sample, peer, roundStart, round);
  };
  peer->getStats(collector->callback());
}

// While the camera goes to the phone: one log line of what it delivers, what
// the encoder makes of it and how the path treats it.
void VornRtcClient::reportCameraSend(const std::shared_ptr<rtc::PeerConnection>& peer) {
  {
    // The two mutexes are taken one after the other, not nested, so this adds no lock order
    // between captureMutex_ and stateMutex_.
    std::lock_guard<std::mutex> lock(captureMutex_);
    if (!cameraCaptured_) return;
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (!cameraTransceiver_) return;
  }
  auto collector = std::make_shared<CamSendProbeCollector>();
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  collector->onJson = [weak](const std::string& json) {
    if (auto leg = weak.lock()) info("VORN CAM SEND pad={} {}", leg->pad(), json);
  };
  peer->getStats(collector->callback());
}

// The statistics thread: the report goes out at once, the leg keeps it on its task thread.
void VornRtcClient::onStatsSample(const VornStatsCollector::Sample& sample,
                                  const std::shared_ptr<rtc::PeerConnection>& peer, int64_t roundStart, int round) {
  // Drops a sample whose round has ended; the check on peerConnection_ below does the same for a
  // connection that was replaced.
  if (roundStartWallMs_ != roundStart) return;
  std::shared_ptr<rtc::DataChannel> channel;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (peerConnection_ != peer) return;
    // Read under the same lock as the connection check, so the report goes to the channel that was
    // current with this connection.
    channel = controlChannel_;
  }
  // notePath() takes stateMutex_ itself, so it has to come after the block above has released it.
  notePath(sample.remoteAddress, sample.selectedRttMs, roundStart);
  // The address is passed on only for a direct UDP path; otherwise the probe is given an empty
  // one.
  const std::string remote = sample.directUdp ? sample.remoteAddress : std::string();
  // The probe knows the answer by its connection's generation, not the round number.
  const uint64_t generation = pcGeneration_;
  const int64_t edgeRtt = edgeRtt_.sample(generation, remote, sample.localHostAddress);
  // The service and the program hear the session's totals, not this connection's.
  const VornStatsCollector::Sample whole = sessionTotals_.noteSample(generation, sample);
  const Json::Value stats = VornSessionStats::build(whole, edgeRtt, publishOffered_);
  post([stats, roundStart, round](VornRtcClient& self) {
    // Checked again because a new round may start between the post and the run; without it, old
    // figures would land in the new round's record.
    if (self.roundStartWallMs_ == roundStart && self.round_ == round) self.reporter()->setSessionStats(stats);
  });
  if (channel) sendControl(VornSessionStats::reportFrame(stats), channel);
  if (auto* observer = sessionObserver_.load()) {
    // The round trip is taken from this connection's own sample, while the other figures come from
    // the session totals.
    const auto rtt = edgeRtt_.playbackRtt(generation, sample.rttMs, remote, sample.localHostAddress);
    observer->onNetworkQuality(VornSessionStats::networkQuality(whole, rtt));
  }
}

void VornRtcClient::notePath(const std::string& path, int64_t rttMs, int64_t roundStart) {
  // The round trip is stored before the round check, so a late sample still updates it while its
  // path is dropped. A zero or negative value leaves the last measured one in place.
  if (rttMs > 0) {
    mediaRttMs_ = rttMs;
    VornSessionStats::noteRecentRtt(rttMs);
  }
  if (roundStart != roundStartWallMs_ || path.empty()) return;
  std::lock_guard<std::mutex> lock(stateMutex_);
  selectedPath_ = path;
}

// Asks the connection for its selected path, outside the periodic report. startQuery() may refuse,
// and then nothing is sent. The answer is posted to the task thread, where onPathSample() uses it.
void VornRtcClient::refreshSelectedPath(bool followUp) {
  if (closing_ || inactive()) return;
  auto peer = currentPeerConnection();
  if (!peer || !pathQuery_.startQuery(followUp)) return;
  auto collector = std::make_shared<VornStatsCollector>();
  // No mid is set here, unlike in reportStats(), since only the path and its round trip are used.
  collector->filtered = false;
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  const int64_t roundStart = roundStartWallMs_;
  const int round = round_;
  collector->onSample = [weak, roundStart, round](const VornStatsCollector::Sample& sample) {
    if (auto leg = weak.lock())
      leg->post([sample, roundStart, round](VornRtcClient& self) { self.onPathSample(sample, roundStart, round); });
  };
  peer->getStats(collector->callback());
}

void VornRtcClient::onPathSample(const VornStatsCollector::Sample& sample, int64_t roundStart, int round) {
  if (roundStartWallMs_ != roundStart || round_ != round || closing_ || inactive()) return;
  const bool first = pathQuery_.finishQuery(sample.remoteAddress, sample.selectedRttMs, roundStart, roundStart);
  notePath(sample.remoteAddress, sample.selectedRttMs, roundStart);
  auto stats = reporter();
  // Set before lastRttMs() is read below, so a round trip from this very sample already triggers
  // the resend.
  if (sample.selectedRttMs > 0) stats->setLastRttMs(sample.selectedRttMs);
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  const uint64_t generation = pcGeneration_;
  if (sample.directUdp) {
    // The measured edge round trip arrives later through the callback, so the connect record is
    // offered again then, provided the round is unchanged and the leg is not closing.
    edgeRtt_.sample(generation, sample.remoteAddress, sample.localHostAddress,
                    [weak, roundStart, round](int64_t) {
                      if (auto leg = weak.lock())
                        leg->post([roundStart, round](VornRtcClient& self) {
                          if (self.roundStartWallMs_ == roundStart && self.round_ == round && !self.closing_)
                            self.resendConnectStats(false, false);
                        });
                    });
  } else if (!sample.remoteAddress.empty()) {
    edgeRtt_.sample(generation, std::string(), std::string());
  }
  const int64_t lastRtt = stats->lastRttMs();
  if (lastRtt > 0) resendConnectStats(false, false);
  const int64_t opened = channelOpenWallMs_;
  // Asks again after 100 ms when the round trip or the path is still unknown. The channel must
  // have opened in this round: with roundStart 5000, an opening at 5200 counts, while 4900 belongs
  // to an earlier round. finishQuery() must also have returned true.
  if ((lastRtt == 0 || !pathQuery_.known()) && opened != 0 && opened >= roundStart && first)
    post(
        [roundStart, round](VornRtcClient& self) {
          if (self.roundStartWallMs_ == roundStart && self.round_ == round) self.refreshSelectedPath(true);
        },
        100);
  info("VORN path pad={} remote={} rtt={}ms", pad(), sample.remoteAddress.empty() ? "-" : sample.remoteAddress,
       sample.selectedRttMs);
}

// Arms one timer per second in advance: 90 for the pad named in VORN_FRAME_HEALTH_PAD, else 12
// when VORN_FIRST_FRAME_PROBE is "1" and no frame has been seen. In other cases ticks stays 0 and
// the loop arms nothing.
void VornRtcClient::startFirstFrameProbe() {
  const char* healthPad = std::getenv("VORN_FRAME_HEALTH_PAD");
  const bool health = healthPad && pad() == healthPad;
  const char* general = std::getenv("VORN_FIRST_FRAME_PROBE");
  int ticks = 0;
  if (health)
    ticks = 90;
  else if (general && std::string(general) == "1" && !firstFrameSeen_)
    ticks = 12;
  for (int tick = 1; tick <= ticks; ++tick)
    addTimer(tick * 1000, 0, [tick, health](VornRtcClient& self) { self.firstFrameProbeTick(tick, health); });
}

void VornRtcClient::firstFrameProbeTick(int tick, bool healthPad) {
  // The timers are not cancelled here when a frame arrives; the remaining ticks simply return. The
  // health pad goes on probing after its first frame.
  if (!healthPad && (firstFrameDelivered_ || tick > 12)) return;
  if (stopped_ || terminated_) return;
  auto peer = currentPeerConnection();
  if (!peer) return;
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  auto collector = std::make_shared<FirstFrameProbeCollector>([weak, tick](const std::vector<std::string>& entries) {
    auto leg = weak.lock();
    if (!leg) return;
    // The time shown is the tick's nominal one, so tick 3 prints t=3000ms even if the answer came
    // later.
    for (const auto& entry : entries) warn("VORN first-frame probe t={}ms pad={} {}", tick * 1000, leg->pad(), entry);
  });
  peer->getStats(collector->callback());
}

VornSessionTotals::Figures VornRtcClient::sessionFigures() const { return sessionTotals_.figures(vornSteadyMs()); }

Json::Value VornRtcClient::finalClientStatsPayload(bool atClose) { return reporter()->finalClientStatsPayload(atClose); }

// Passes one connection event to the diagnostics with the states at that moment. The pointers are
// copied under the lock and used after it, so no call into the connection runs with stateMutex_
// held. Without diagnostics or a connection the event is dropped.
void VornRtcClient::observeIce(const std::string& event, const std::string& detail, int64_t value, bool flag) {
  std::shared_ptr<VornIceDiagnostics> diagnostics;
  std::shared_ptr<rtc::PeerConnection> peer;
  std::shared_ptr<rtc::DataChannel> channel;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    diagnostics = iceDiagnostics_;
    peer = peerConnection_;
    channel = controlChannel_;
  }
  if (!diagnostics || !peer) return;
  VornIceDiagnostics::Snapshot states;
  states.ice = peer->iceConnectionState();
  states.peer = peer->connectionState();
  states.gathering = peer->iceGatheringState();
  if (channel) states.channel = channel->state();
  // A transport failure is explained by its detail; other events use their own name as the reason.
  const std::string reason = event == "transport_failure" ? detail : event;
  // The lambda keeps the peer, so the statistics come from the connection whose states were just
  // read, even if the leg replaces it meanwhile. The reason text lives only until this function
  // returns.
  diagnostics->observe(event, vornSteadyMs(), states, reason.c_str(), value, flag,
                       [peer](rtc::StatsCallback done) { peer->getStats(std::move(done)); });
}

}  // namespace corvane
