// Stream tiers and video demand, the tier sinks and the one picture they feed.
#include "client/vorn/SinkReaper.h"
#include "rtc/TaskThread.h"
#include "client/vorn/VornClock.h"
#include "client/vorn/VornOfferText.h"
#include "client/vorn/VornRtcClient.h"
#include "client/vorn/WeakTrackSink.h"
#include "core/engine/Log.h"
#include "vorn/VornMessages.h"
#include "vorn/weaknet/Runtime.h"

namespace corvane {
namespace {

// Decides which stream tier is asked for and which one reaches the picture. setStreamTier()
// records the caller's wish and moves the effective tier on the task thread; applyVideoDemand()
// announces the demand over the control channel and retries a failed send. attachVideoSink() keeps
// one sink per tier track, and arriving frames go through onTierFrame(), where they are dropped,
// held as a switch candidate or delivered. weakSinkMutex_ guards the sinks and the delivering
// tier, stateMutex_ the tier names and the announced demand.
constexpr const char* kTiers[] = {"big", "small", "weak"};

bool isTier(const std::string& tier) { return tier == "big" || tier == "small" || tier == "weak"; }

}  // namespace

// Sets the wish and the effective tier together and sends nothing, unlike setStreamTier().
void VornRtcClient::setInitialStreamTier(const std::string& tier) {
  if (!isTier(tier)) {
    warn("VornRtcClient::setInitialStreamTier unknown tier={}", tier);
    return;
  }
  std::lock_guard<std::mutex> lock(stateMutex_);
  streamTier_ = tier;
  requestedStreamTier_ = tier;
}

void VornRtcClient::setStreamTier(const std::string& tier) {
  if (!isTier(tier)) {
    warn("VornRtcClient::setStreamTier unknown tier={}", tier);
    return;
  }
  if (tier == "weak" && dataOnly_) {
    warn("VornRtcClient weak tier was not negotiated");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Compared with the wish and not with streamTier_, which the weak-network runtime may have
    // moved on its own.
    if (requestedStreamTier_ == tier) return;
    requestedStreamTier_ = tier;
  }
  post([tier](VornRtcClient& self) {
    if (self.inactive()) return;
    // The runtime is stopped before the tier moves and started after it, since
    // restartWeakNetwork() reads the wish and the effective tier as its starting point.
    self.stopWeakNetwork();
    self.setEffectiveStreamTier(tier);
    self.restartWeakNetwork(false);
  });
}

void VornRtcClient::setEffectiveStreamTier(const std::string& tier) {
  std::string old;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (streamTier_ == tier) return;
    old = std::exchange(streamTier_, tier);
  }
  sendTrackState("recv", tier, true);
  attachVideoSink();
  // Restarts the wait that livenessTick() measures, so the new tier is not judged by the old one's
  // silence.
  videoOpenSteadyMs_ = vornSteadyMs();
  for (const char* other : kTiers) {
    if (other == tier || (dataOnly_ && std::string(other) == "weak")) continue;
    sendTrackState("recv", other, false);
  }
  enableAudio(tier != "small");
  info("VornRtcClient stream tier {} -> {}", old, tier);
}

bool VornRtcClient::enableVideoChecked(bool enable) {
  if (dataOnly_ || stopped_ || terminated_ || destroying_) return false;
  // Noted in all cases but one: demand that was on and stays on.
  if (!videoDemand_.exchange(enable) || !enable) sessionTotals_.notePictureOff();
  auto channel = controlChannelRef();
  if (channel && channel->state() == rtc::DataChannelState::kOpen) {
    // Two retries left means up to three sends, 250 ms apart. The true returned below says that
    // the demand was posted, not that it was sent.
    post([channel](VornRtcClient& self) { self.applyVideoDemand(channel, 2); });
    return true;
  }
  debug("VORN video demand deferred pad={} enable={}", pad(), enable);
  return false;
}

void VornRtcClient::applyVideoDemand(const std::shared_ptr<rtc::DataChannel>& channel, int attemptsLeft) {
  if (inactive() || destroying_) return;
  if (controlChannelRef() != channel || !channel || channel->state() != rtc::DataChannelState::kOpen) return;
  // Read now and not when posted, so that after quick on and off calls the latest wish is sent.
  const bool wanted = videoDemand_;
  const std::string track = tierSnap();
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    auto found = announcedDemand_.find(track);
    if (found != announcedDemand_.end() && found->second == wanted) return;
  }
  if (wanted && (!weakRuntime_ || !weakRuntime_->monitoring())) restartWeakNetwork(false);
  if (!wanted) stopWeakNetwork();
  info("VornRtcClient subscribe request pad={} track={} enable={}", pad(), track, wanted);
  if (wanted) {
    const int64_t now = vornWallMs();
    int64_t unset = 0;
    subscribeWallMs_.compare_exchange_strong(unset, now);
    // A failed compare_exchange writes the stored time into unset, so it must be 0 again before
    // the second call.
    unset = 0;
    roundSubscribeWallMs_.compare_exchange_strong(unset, now);
    videoOpenSteadyMs_ = vornSteadyMs();
    if (firstFrameSeen_ && videoPaused_) {
      reopenWallMs_ = now;
      frameSink_->clearFirstFrameMark();
    }
  }
  const bool sent =
      sendControl(VornBuildTrackState("recv", vornoffer::streamTypeOf(track), track, wanted, senderId()), channel);
  if (sent) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Recorded if this channel is still the current one; after a rebuild the entry would suppress
    // the announcement the new channel needs.
    if (controlChannel_ == channel) {
      announcedDemand_[track] = wanted;
      videoPaused_ = !wanted;
      if (!wanted)
        tierGrantedSteadyMs_ = 0;
      else if (tierGrantedSteadyMs_ == 0)
        tierGrantedSteadyMs_ = vornSteadyMs();
    }
    return;
  }
  // One retry chain per channel. The posted step clears the mark before it calls again, so that
  // the next failure can continue the chain.
  if (attemptsLeft > 0 && demandRetryChannel_ != channel.get()) {
    demandRetryChannel_ = channel.get();
    post(
        [channel, attemptsLeft](VornRtcClient& self) {
          if (self.demandRetryChannel_ != channel.get()) return;
          self.demandRetryChannel_ = nullptr;
          self.applyVideoDemand(channel, attemptsLeft - 1);
        },
        250);
  }
}

void VornRtcClient::enableAudio(bool enable) {
  if (dataOnly_) return;
  sendTrackState("recv", "audio", enable);
}

bool VornRtcClient::dataChannelOpen() const {
  if (terminated_ || destroying_) return false;
  auto channel = controlChannelRef();
  return channel && channel->state() == rtc::DataChannelState::kOpen;
}

// --- sinks ---------------------------------------------------------------------------------

void VornRtcClient::attachVideoSink() {
  if (!taskThread()->isCurrent()) {
    post([](VornRtcClient& self) { self.attachVideoSink(); });
    return;
  }
  if (inactive() || !frameSink_) return;
  const std::string tier = tierSnap();
  std::vector<std::shared_ptr<WeakTrackSink>> retire, attach;
  for (const char* name : kTiers) {
    std::shared_ptr<rtc::RtpTransceiver> transceiver;
    {
      std::lock_guard<std::mutex> lock(stateMutex_);
      transceiver = name == std::string("big")     ? bigVideoTransceiver_
                    : name == std::string("small") ? smallVideoTransceiver_
                                                   : weakVideoTransceiver_;
    }
    if (!transceiver) continue;
    auto track = transceiver->videoReceiveStream();
    if (!track) continue;
    std::lock_guard<std::mutex> lock(weakSinkMutex_);
    auto& entry = trackSinks_[name];
    // The same track keeps its sink. A new track gets a fresh sink stamped with the round start,
    // by which onTierFrame() drops frames of an earlier round.
    if (entry && entry->track == track) continue;
    if (entry) retire.push_back(entry);
    entry = std::make_shared<WeakTrackSink>(weak_from_this(), name, roundStartWallMs_.load(), track);
    attach.push_back(entry);
  }
  {
    std::lock_guard<std::mutex> lock(weakSinkMutex_);
    if (!candidatePending_) deliveringTier_ = tier;
  }
  for (const auto& sink : retire) retireSink(sink);
  for (const auto& sink : attach) sink->track->addOrUpdateSink(sink.get());
}

void VornRtcClient::retireSink(const std::shared_ptr<WeakTrackSink>& sink) {
  // detached is set before the held frame goes: holdCandidate() tests it under the same mutex, so
  // no frame can be held again afterwards.
  sink->detached = true;
  {
    std::lock_guard<std::mutex> lock(sink->mutex);
    sink->heldFrame.reset();
  }
  SinkReaper::instance().post({sink->track}, sink);
}

void VornRtcClient::clearWeakSinks() {
  std::map<std::string, std::shared_ptr<WeakTrackSink>> local;
  {
    std::lock_guard<std::mutex> lock(weakSinkMutex_);
    // Swapped out so that the sinks are retired without weakSinkMutex_ held. An unfinished switch
    // is dropped along with them.
    local.swap(trackSinks_);
    candidatePending_ = false;
  }
  for (const auto& [tier, sink] : local) retireSink(sink);
}

void WeakTrackSink::onFrame(const rtc::VideoFrame& frame) {
  if (auto owner = leg.lock()) owner->onTierFrame(*this, frame);
}

void VornRtcClient::onTierFrame(WeakTrackSink& sink, const rtc::VideoFrame& frame) {
  ++sink.arrivals;
  if (sink.detached || stopped_ || roundStartWallMs_ != sink.roundMark) {
    if (weakDiagnostics_) ++sink.invalidDrops;
    return;
  }
  std::unique_lock<std::mutex> lock(weakSinkMutex_);
  auto found = trackSinks_.find(sink.tier);
  // A retired sink may still deliver: the entry for its tier is then missing or another object.
  if (found == trackSinks_.end() || found->second.get() != &sink) {
    if (weakDiagnostics_) ++sink.selectionDrops;
    return;
  }
  if (candidatePending_ && candidateTier_ == sink.tier) {
    // The first frames of a switch's tier are tested on the task thread; only the newest waits.
    lock.unlock();
    holdCandidate(sink, frame);
    return;
  }
  if (candidatePending_ || deliveringTier_ != sink.tier || !videoDemand_ || !frameSink_) {
    if (weakDiagnostics_) ++sink.selectionDrops;
    return;
  }
  // Delivered with the lock held, so a switch cannot change the delivering tier halfway.
  deliverOnSink(sink, frame);
}

void VornRtcClient::setVideoSink(VideoRenderSink* sink) {
  // Nothing shown until the next renderer: the wait for it is no freeze.
  if (!sink) sessionTotals_.notePictureOff();
  frameSink_->setVideoRenderSink(sink);
  // Runs a tick now: whether there is a renderer decides if the runtime monitors.
  post([](VornRtcClient& self) { self.weakNetworkTick(); });
}

void VornRtcClient::setOverlayVideoSink(VideoRenderSink* sink) {
  frameSink_->setOverlayRenderSink(sink);
  post([](VornRtcClient& self) { self.weakNetworkTick(); });
}

void VornRtcClient::setOnNextVideoFrame(std::function<void()> callback) {
  if (frameSink_) frameSink_->setOnNextFrame(std::move(callback));
}

}  // namespace corvane
