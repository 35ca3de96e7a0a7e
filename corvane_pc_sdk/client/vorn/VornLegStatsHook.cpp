// Where the leg reports to its statistics: the connect record offered to the
// edge until acknowledged, the periodic session report, and the final client
// statistics the teardown carries.
#include "client/vorn/VornClock.h"
#include "client/vorn/VornRtcClient.h"
#include "core/engine/Log.h"
#include "rtc/TaskThread.h"
#include "vorn/stats/VornConnectReporter.h"
#include "vorn/stats/VornSessionStats.h"
#include "vorn/stats/VornStatsCollector.h"

namespace corvane {

std::shared_ptr<VornConnectReporter> VornRtcClient::reporter() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (reporter_) return reporter_;
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  VornConnectReporter::Hooks hooks;
  hooks.round = [weak] {
    auto leg = weak.lock();
    return leg ? leg->connectRound() : VornConnectStats::Round();
  };
  hooks.observeIce = [weak](const std::string& name, int64_t, bool sample) {
    if (auto leg = weak.lock()) leg->observeIce(name, std::string(), 0, sample);
  };
  hooks.iceReport = [weak] {
    auto leg = weak.lock();
    if (!leg) return Json::Value();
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
    return !leg || leg->inactive();
  };
  hooks.steadyMs = [] { return vornSteadyMs(); };
  reporter_ = VornConnectReporter::create(std::move(hooks));
  return reporter_;
}

VornConnectStats::Round VornRtcClient::connectRound() const {
  VornConnectStats::Round round;
  round.padCode = pad();
  round.roundStartMs = roundStartWallMs_;
  round.reconnectCount = static_cast<uint32_t>(reconnectAttempts_.load());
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
  round.videoDemanded = videoDemand_;
  round.videoDemandSteadyMs = videoOpenSteadyMs_;
  std::lock_guard<std::mutex> lock(stateMutex_);
  round.firstFrameTimer.steadyStartMs = firstFrameTimerStartMs_;
  round.firstFrameTimer.budgetMs = firstFrameTimerBudgetMs_;
  round.firstFrameTimer.firedSteadyMs = firstFrameTimerFiredMs_;
  round.currentTier = streamTier_;
  return round;
}

void VornRtcClient::captureConnectStats(bool final) {
  reporter()->captureConnectStats(final);
}

void VornRtcClient::resendConnectStats(bool force, bool followUp) { reporter()->resendConnectStats(force, followUp); }

void VornRtcClient::reportStats() {
  if (inactive()) return;
  auto peer = currentPeerConnection();
  if (!peer) return;
  auto collector = std::make_shared<VornStatsCollector>();
  collector->filtered = false;
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  const int64_t round = roundStartWallMs_;
  collector->onSample = [weak, round](const VornStatsCollector::Sample& sample) {
    auto leg = weak.lock();
    if (!leg) return;
    leg->post([sample, round](VornRtcClient& self) {
      if (self.roundStartWallMs_ != round || self.inactive()) return;
      const Json::Value stats =
          VornSessionStats::build(sample, self.edgeRtt_.latest(self.pcGeneration_), self.publishOffered_);
      if (sample.selectedRttMs >= 0) VornSessionStats::noteRecentRtt(sample.selectedRttMs);
      auto statsReporter = self.reporter();
      statsReporter->setSessionStats(stats);
      if (sample.rttMs >= 0) statsReporter->setLastRttMs(sample.rttMs);
      self.sendControl(VornSessionStats::reportFrame(stats));
      statsReporter->resendConnectStats(false, true);
    });
  };
  peer->getStats(collector->callback());
}

void VornRtcClient::refreshSelectedPath(bool followUp) { (void)followUp; }

void VornRtcClient::startFirstFrameProbe() {}

Json::Value VornRtcClient::finalClientStatsPayload(bool atClose) { return reporter()->finalClientStatsPayload(atClose); }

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
  const std::string reason = event == "transport_failure" ? detail : event;
  diagnostics->observe(event, vornSteadyMs(), states, reason.c_str(), value, flag,
                       [peer](rtc::StatsCallback done) { peer->getStats(std::move(done)); });
}

}  // namespace corvane
