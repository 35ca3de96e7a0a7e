// The weak-network runtime on a leg: its periods and tick, the five host
// callbacks, the candidate frames that commit a switch, and the statistics
// sample of each tick.
#include <json/json.h>

#include "client/vorn/VornClock.h"
#include "client/vorn/VornOfferText.h"
#include "client/vorn/VornRtcClient.h"
#include "client/vorn/WeakTrackSink.h"
#include "core/engine/Log.h"
#include "core/engine/Timer.h"
#include "vorn/VornJson.h"
#include "vorn/VornMessages.h"
#include "vorn/stats/StatsValues.h"
#include "vorn/weaknet/Runtime.h"

namespace corvane {

using weaknet::LocalStats;

namespace {

// Runs the weak-network runtime on a leg and acts on its decisions. weakNetworkTick() asks the
// connection for statistics, acceptWeakStats() turns them into a sample, and the runtime answers
// through the host callbacks. A switch starts in beginWeakSwitch(), which makes a tier the
// candidate; its frames pass through holdCandidate() to acceptWeakCandidate(), and once the
// runtime commits, frames of that tier are delivered. weakHold_ keeps the silence watchdog waiting
// meanwhile. The connection generation, the round mark and the switch id let late answers be
// recognised and dropped.
std::string stateWire(const weaknet::Runtime* runtime) {
  if (!runtime || !runtime->policy()) return "inactive";
  return weaknet::wire(runtime->policy()->state());
}

// A missing or negative number gives nothing, since a negative value has no place in an unsigned
// counter.
std::optional<uint64_t> counter(const rtc::Stats& stats, const char* name) {
  auto value = stats.number(name);
  if (!value || *value < 0) return std::nullopt;
  return static_cast<uint64_t>(*value);
}

}  // namespace

// The runtime object is made once and afterwards stopped and started again under a new generation.
// Its callbacks hold the leg weakly: the leg owns the runtime, so a strong reference would keep
// both alive for ever.
void VornRtcClient::restartWeakNetwork(bool pathChanged) {
  if (!weakAutomatic_) {
    stopWeakNetwork();
    return;
  }
  if (inactive() || dataOnly_ || !started_) return;
  if (weakDiagnostics_)
    info("VORN weak monitor restart pad={} generation={} path_changed={} state={} effective={}", pad(),
         weakGeneration_, pathChanged, stateWire(weakRuntime_.get()), weakRuntime_ ? weakRuntime_->effective() : "");
  if (weakRuntime_) {
    weakRuntime_->stop();
  } else {
    std::weak_ptr<VornRtcClient> weak = weak_from_this();
    weaknet::RuntimeHost host;
    host.send = [weak](const Json::Value& object) {
      auto leg = weak.lock();
      return leg && leg->sendControl(VornBuildUser("sfu", vornWriteCompact(object), leg->senderId()));
    };
    host.beginSwitch = [weak](const std::string& track, uint64_t id, uint64_t) {
      if (auto leg = weak.lock()) leg->beginWeakSwitch(track, id);
    };
    host.commitSwitch = [weak](const std::string& track, uint64_t id) {
      auto leg = weak.lock();
      if (!leg) return;
      std::lock_guard<std::mutex> lock(leg->weakSinkMutex_);
      // Track and id must both match the pending switch, so a commit for one that has been
      // replaced changes nothing.
      if (!leg->stopped_ && leg->candidatePending_ && leg->candidateTier_ == track && leg->candidateId_ == id) {
        leg->deliveringTier_ = track;
        leg->candidatePending_ = false;
      }
    };
    host.applyTier = [weak](const std::string& track, uint64_t id) {
      auto leg = weak.lock();
      if (!leg || leg->inactive()) return;
      {
        std::lock_guard<std::mutex> lock(leg->weakSinkMutex_);
        // An id of 0 applies without a pending switch; other ids must match it. The lock ends
        // before changeWeakDemand(), which takes stateMutex_ and sends.
        if (id != 0 && (!leg->candidatePending_ || leg->candidateId_ != id)) return;
        leg->deliveringTier_ = track;
        leg->candidatePending_ = false;
      }
      leg->changeWeakDemand(track);
    };
    host.report = [weak](const Json::Value& event) {
      auto leg = weak.lock();
      if (!leg) return;
      Json::Value copy = event;
      copy["at_ms"] = Json::Int64(vornSteadyMs());
      info("VORN weakNetwork pad={} {}", leg->pad(), vornWriteCompact(copy));
    };
    weakRuntime_ = std::make_unique<weaknet::Runtime>(std::move(host));
  }
  std::string requested;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    requested = requestedStreamTier_;
  }
  const bool hasRenderer = videoDemand_ && frameSink_ && frameSink_->hasRenderer();
  ++weakGeneration_;
  weakRuntime_->start(weakGeneration_, requested, tierSnap(), hasRenderer, 1, static_cast<uint64_t>(vornSteadyMs()),
                      VornGenerateUuidV4(), pathChanged);
  // The timer is started when big was asked for; weakNetworkTick() collects no statistics for the
  // other tiers.
  if (weakTickTask_ == 0 && requested == "big")
    weakTickTask_ = addTimer(1000, 1000, [](VornRtcClient& self) { self.weakNetworkTick(); });
}

void VornRtcClient::stopWeakNetwork() {
  removeTimer(weakTickTask_);
  if (weakRuntime_) weakRuntime_->stop();
  ++weakGeneration_;
  // A request still under way may never clear this flag, so it is cleared here; otherwise the next
  // tick would wait for it.
  weakStatsPending_ = false;
  weakPathId_.clear();
  weakHold_ = false;
  weakWatchdog_.reset();
}

void VornRtcClient::weakNetworkTick() {
  if (!weakAutomatic_ || inactive() || dataOnly_ || !started_) return;
  std::string requested;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    requested = requestedStreamTier_;
  }
  if (requested == "big" && videoDemand_ && frameSink_ && frameSink_->hasRenderer()) {
    if (!weakRuntime_ || !weakRuntime_->monitoring()) restartWeakNetwork(false);
    auto peer = currentPeerConnection();
    if (peer && !weakStatsPending_) {
      weakStatsPending_ = true;
      const uint64_t generation = pcGeneration_;
      const int64_t round = roundStartWallMs_;
      std::weak_ptr<VornRtcClient> weak = weak_from_this();
      peer->getStats([weak, generation, round](std::shared_ptr<const rtc::StatsReport> report) {
        auto leg = weak.lock();
        if (!leg) return;
        leg->post([report, generation, round](VornRtcClient& self) {
          // An answer from an earlier connection must not clear the flag, which by now may stand
          // for a newer request.
          if (self.stopped_ || self.pcGeneration_ != generation) return;
          self.weakStatsPending_ = false;
          if (report) self.acceptWeakStats(*report, round);
        });
      });
    }
    return;
  }
  // Without demand or a renderer the runtime stops but the timer goes on, so a later tick can
  // start it again.
  if (weakRuntime_ && weakRuntime_->monitoring()) weakRuntime_->stop();
  weakHold_ = false;
}

// The candidate is recorded before the demand changes, so the first frames of the new tier already
// find the switch pending. Its delivery mark is reset, or the time the tier stood unused would
// count as a freeze.
void VornRtcClient::beginWeakSwitch(const std::string& track, uint64_t id) {
  if (stopped_ || !videoDemand_) return;
  {
    std::lock_guard<std::mutex> lock(weakSinkMutex_);
    candidateTier_ = track;
    candidateId_ = id;
    candidatePending_ = true;
    auto found = trackSinks_.find(track);
    if (found != trackSinks_.end() && found->second) {
      found->second->lastDeliveryAt.reset();
      found->second->freezeMs = 0;
    }
  }
  changeWeakDemand(track);
  weakHold_ = true;
}

// Sends the other tiers off first and then this one with the current demand, so a paused picture
// stays paused. The silence clock starts anew for the new tier.
void VornRtcClient::changeWeakDemand(const std::string& track) {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    streamTier_ = track;
  }
  for (const char* tier : {"big", "small", "weak"}) {
    if (tier == track || (dataOnly_ && std::string(tier) == "weak")) continue;
    sendTrackState("recv", tier, false);
  }
  sendTrackState("recv", track, videoDemand_);
  videoOpenSteadyMs_ = vornSteadyMs();
}

void VornRtcClient::holdCandidate(WeakTrackSink& sink, const rtc::VideoFrame& frame) {
  std::lock_guard<std::mutex> lock(sink.mutex);
  if (sink.detached) return;
  // A newer frame replaces the one waiting, and a single posted step serves those that came before
  // it runs, so a fast stream cannot pile up work on the task thread.
  sink.heldFrame = frame;
  if (sink.heldPosted) return;
  sink.heldPosted = true;
  std::shared_ptr<WeakTrackSink> held = sink.shared_from_this();
  post([held](VornRtcClient& self) {
    std::optional<rtc::VideoFrame> taken;
    {
      std::lock_guard<std::mutex> lock(held->mutex);
      taken = std::move(held->heldFrame);
      // A moved-from optional still counts as holding a value. Clearing heldPosted under the same
      // lock lets the next frame post its own step.
      held->heldFrame.reset();
      held->heldPosted = false;
    }
    if (taken && !held->detached) self.acceptWeakCandidate(held, *taken);
  });
}

void VornRtcClient::acceptWeakCandidate(const std::shared_ptr<WeakTrackSink>& sink, const rtc::VideoFrame& frame) {
  if (stopped_ || sink->roundMark != roundStartWallMs_ || !weakRuntime_) return;
  if (frame.width() < 1 || frame.width() > 4096 || frame.height() < 1 || frame.height() > 4096) return;
  {
    std::lock_guard<std::mutex> lock(weakSinkMutex_);
    auto found = trackSinks_.find(sink->tier);
    if (found == trackSinks_.end() || found->second != sink || !candidatePending_ || candidateTier_ != sink->tier)
      return;
  }
  // Called with weakSinkMutex_ released, because commitSwitch takes it. If the call commits the
  // switch, the test below sees it and this same frame goes to the picture instead of being lost.
  weakRuntime_->frame(sink->tier, weakGeneration_, static_cast<uint64_t>(vornSteadyMs()));
  std::lock_guard<std::mutex> lock(weakSinkMutex_);
  if (!candidatePending_ && deliveringTier_ == sink->tier && videoDemand_ && frameSink_) deliverOnSink(*sink, frame);
}

// Under weakSinkMutex_: hands the frame to the picture and keeps the sink's account.
void VornRtcClient::deliverOnSink(WeakTrackSink& sink, const rtc::VideoFrame& frame) {
  if (!frameSink_->deliverFrame(frame, sink.tier)) {
    if (weakDiagnostics_) ++sink.rendererDrops;
    return;
  }
  const auto now = static_cast<uint64_t>(vornSteadyMs());
  sessionTotals_.notePicture(static_cast<int64_t>(now));
  ++sink.deliveredFrames;
  sink.lastFrameAt = now;
  // Gaps above 500 ms count in full: 700 ms adds 700, 500 ms adds nothing.
  if (sink.lastDeliveryAt && now > *sink.lastDeliveryAt + 500) sink.freezeMs += now - *sink.lastDeliveryAt;
  sink.lastDeliveryAt = now;
}

void VornRtcClient::acceptWeakStats(const rtc::StatsReport& report, int64_t round) {
  if (round != roundStartWallMs_ || !weakRuntime_ || !weakRuntime_->monitoring()) return;
  const std::string tier = tierSnap();
  std::shared_ptr<rtc::RtpTransceiver> transceiver;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    transceiver = tier == "weak" ? weakVideoTransceiver_ : tier == "small" ? smallVideoTransceiver_ : bigVideoTransceiver_;
  }
  const std::string mid = transceiver ? transceiver->mid().value_or("") : "";
  std::shared_ptr<WeakTrackSink> sink;
  {
    std::lock_guard<std::mutex> lock(weakSinkMutex_);
    auto found = trackSinks_.find(tier);
    if (found != trackSinks_.end()) sink = found->second;
  }
  std::optional<LocalStats> local;
  for (const rtc::Stats* stats : report.ofType("inbound-rtp")) {
    // Without a mid no report can be matched to the tier.
    if (stats->text("kind").value_or("") != "video" || mid.empty() || stats->text("mid").value_or("") != mid) continue;
    if (!stats->has("bytesReceived") || !stats->has("packetsReceived")) continue;
    LocalStats made;
    made.track = tier;
    made.mid = stats->text("mid").value_or(mid);
    if (auto ssrc = counter(*stats, "ssrc")) made.ssrc = std::to_string(*ssrc);
    made.bytesReceived = counter(*stats, "bytesReceived");
    made.packetsReceived = counter(*stats, "packetsReceived");
    made.framesReceived = counter(*stats, "framesReceived");
    made.framesDecoded = counter(*stats, "framesDecoded");
    made.totalDecodeTime = stats->number("totalDecodeTime");
    made.totalFreezesDuration = vornstats::freezeSeconds(*stats);
    if (sink) made.renderedFrames = sink->deliveredFrames.load();
    local = made;
    break;
  }
  // With no matching report the sample still carries the rendered count.
  if (!local && sink) {
    LocalStats made;
    made.track = tier;
    made.mid = mid;
    made.renderedFrames = sink->deliveredFrames.load();
    local = made;
  }
  for (const rtc::Stats* transport : report.ofType("transport")) {
    auto pair = transport->text("selectedCandidatePairId");
    if (!pair) continue;
    if (!weakPathId_.empty() && weakPathId_ != *pair) {
      if (weakDiagnostics_) info("VORN weak path changed pad={} old={} new={}", pad(), weakPathId_, *pair);
      // Stored before the restart, so the next sample compares with the new path. This one is
      // given up, as it was taken across the change.
      weakPathId_ = *pair;
      restartWeakNetwork(true);
      return;
    }
    weakPathId_ = *pair;
    break;
  }
  const auto now = static_cast<uint64_t>(vornSteadyMs());
  uint64_t lastFrameAt = 0;
  {
    std::lock_guard<std::mutex> lock(weakSinkMutex_);
    if (sink) {
      lastFrameAt = sink->lastFrameAt;
      if (local) {
        local->renderedFrames = sink->deliveredFrames.load();
        uint64_t freeze = sink->freezeMs;
        // Adds the gap still running: 1,200 ms recorded and 800 ms since the last frame give 2.0
        // s.
        if (sink->lastDeliveryAt && now > *sink->lastDeliveryAt + 500) freeze += now - *sink->lastDeliveryAt;
        local->renderFreezeSeconds = static_cast<double>(freeze) / 1000.0;
      }
    }
  }
  const bool rendererActive = videoDemand_ && frameSink_ && frameSink_->hasRenderer() && !reconnectPending_;
  weakRuntime_->sample(local, now, lastFrameAt, rendererActive);
  bool pending;
  {
    std::lock_guard<std::mutex> lock(weakSinkMutex_);
    // Read after sample(), because the runtime's callbacks can begin or settle a switch.
    pending = candidatePending_;
  }
  const auto& classified = weakRuntime_->lastClassified();
  const bool recent = weakRuntime_->hasRecentEvidence(now);
  // The watchdog is armed when a renderer is active and a classification at most 2,500 ms old
  // blames neither the network nor the decoder, so missing pictures then point to the receive
  // side.
  const bool watch = !pending && local && sink && rendererActive && classified && recent && classified->eligible &&
                     classified->at <= now && now - classified->at <= 2500 && !classified->networkBad &&
                     !classified->decoderLimited;
  const std::string key = tier + "/" + (local ? local->mid : "") + "/" + (local ? local->ssrc : "");
  if (weakWatchdog_.observe(key, now, local ? local->framesDecoded : std::nullopt, sink ? sink->arrivals.load() : 0,
                            watch)) {
    warn("VORN decoded frames not dispatched pad={} tier={} — rebuilding receive pipeline", pad(), tier);
    // The path is not blamed, and a first attempt gets jitter.
    reconnectForFault("decoded output stalled", false, true);
    return;
  }
  bool hold = false;
  if (pending) {
    hold = true;
  } else if (local) {
    const auto& evidence = weakRuntime_->lastEvidence();
    // Two round trips plus a second, at least 3,000 ms: 1,500 ms gives 4,000, 400 ms gives 3,000.
    const uint64_t window = evidence ? std::max<uint64_t>(3000, 2 * evidence->rtt_ms + 1000) : 3000;
    const std::string state = stateWire(weakRuntime_.get());
    const bool fresh = lastFrameAt > 0 && lastFrameAt <= now && now - lastFrameAt < window;
    // Outside a pending switch the hold needs recent evidence; without it livenessTick() may act
    // on silence again.
    if (state == "probing" || state == "trying_big" || fresh) hold = recent;
  }
  weakHold_ = hold;
  if (weakDiagnostics_) logWeakSample(tier, local, sink, now, lastFrameAt);
}

}  // namespace corvane
