// How a leg ends, rebuilds and gives up: stop and teardown, connection state,
// the one reconnect schedule, the statistics timer.
#include "client/vorn/SinkReaper.h"
#include "client/vorn/VornClock.h"
#include "client/vorn/VornLegMath.h"
#include "client/vorn/VornLegShared.h"
#include "client/vorn/VornRtcClient.h"
#include "client/vorn/WeakEvidenceObserver.h"
#include "client/vorn/WeakTrackSink.h"
#include "core/engine/Log.h"
#include "core/engine/Timer.h"
#include "core/http/AsyncCurlClient.h"
#include "core/media/WebrtcEngine.h"
#include "vorn/VornJson.h"
#include "vorn/weaknet/Runtime.h"

namespace corvane {

// Ends a leg or rebuilds it after a fault. stop() may be called on another thread, so it hands the
// work to stopInternal() on the task thread. A failed or lingering disconnected state leads
// through reconnectForFault() to scheduleReconnect(), which keeps one rebuild pending; its timer
// runs reconnect(), which tears the old session down before the next round starts. When the
// attempts run out, a leg with a failure callback ends and one without goes on at a slow pace.
// Statistics and the delete path must be taken before the session ids are cleared.
void VornRtcClient::stop() {
  if (stopped_.exchange(true)) return;
  info("VornRtcClient::stop");
  if (taskThread()->isCurrent()) {
    stopInternal();
    return;
  }
  if (auto self = weak_from_this().lock()) {
    if (taskThread()->post([self] { self->stopInternal(); })) return;
  }
  // The last owner is gone (inside the destructor) or the thread is: shut down here.
  stopInternal();
}

void VornRtcClient::stopInternal() {
  if (internalStopped_.exchange(true)) return;
  closing_ = true;
  if (firstFrameObservation()) captureConnectStats(true);
  for (auto* task : {&tokenRefreshTask_, &reconnectTask_, &disconnectGraceTask_, &silenceWatchdogTask_,
                     &connectTimeoutTask_, &statsReportTask_})
    removeTimer(*task);
  stopWeakNetwork();
  clearWeakSinks();
  removeTimer(heartbeatTask_);
  if (recordingHeld_.exchange(false)) WebrtcEngine::getInstance()->releaseVornRecording();
  microphoneCaptured_ = false;
  stopCameraCaptureInternal(false);
  Json::Value stats = finalClientStatsPayload(true);
  std::shared_ptr<rtc::DataChannel> channel;
  std::shared_ptr<rtc::PeerConnection> peer;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    channel = std::move(controlChannel_);
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    peer = std::move(peerConnection_);
  }
  std::vector<std::shared_ptr<rtc::VideoReceiveStream>> tracks;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    for (const auto& transceiver : {bigVideoTransceiver_, smallVideoTransceiver_, weakVideoTransceiver_})
      if (transceiver)
        if (auto stream = transceiver->videoReceiveStream()) tracks.push_back(stream);
  }
  if (!tracks.empty()) SinkReaper::instance().post(std::move(tracks), frameSink_);
  for (auto* slot : {&audioTransceiver_, &bigVideoTransceiver_, &smallVideoTransceiver_, &weakVideoTransceiver_,
                     &cameraTransceiver_, &microphoneTransceiver_}) {
    // Declared before the lock so that it is destroyed after it: a transceiver whose last
    // reference ends here is released with stateMutex_ free.
    std::shared_ptr<rtc::RtpTransceiver> released;
    std::lock_guard<std::mutex> lock(stateMutex_);
    released = std::move(*slot);
  }
  // Both are copied before the ids are cleared, because the delete path is built from the session
  // id and location.
  const std::string path = deletePath();
  const std::string token = accessInfo_.token;
  sessionLocation_.clear();
  sessionId_.clear();
  std::shared_ptr<VornRtcClient> self = weak_from_this().lock();
  // The delayed close needs a strong reference to the leg. Inside the destructor there is none, so
  // the connection is closed at once, as it is when there is no session to delete or no statistics
  // to send.
  if (!path.empty() && !stats.isNull() && self) {
    // The connection closes when the teardown ends or after 1,200 ms, whichever is first, and once.
    // The first to run takes the leg and its connection along: a delete answered later, even after
    // the engine is gone, holds nothing of them. The engine's teardown waits for this close.
    struct Held {
      std::shared_ptr<VornRtcClient> leg;
      std::shared_ptr<rtc::PeerConnection> peer;
    };
    // One count up is matched by one count down. If a close step runs, it empties held->leg and
    // counts down itself, and the deleter finds null; if neither copy ever runs, the deleter still
    // sees the leg and counts down in its place.
    countPendingClose(1);
    std::shared_ptr<Held> held(new Held{self, peer}, [](Held* gone) {
      if (gone->leg) countPendingClose(-1);  // both steps dropped: the engine's threads are gone
      delete gone;
    });
    auto closeStep = [held] {
      // Moving a shared_ptr out leaves null behind, so the second of the two steps to run finds no
      // leg and returns.
      std::shared_ptr<VornRtcClient> leg = std::move(held->leg);
      std::shared_ptr<rtc::PeerConnection> connection = std::move(held->peer);
      if (!leg) return;
      leg->closePcGated(connection);
      // Both references are dropped before the count falls, so whoever waits on it does not go on
      // while this step still holds the connection or the leg.
      connection.reset();
      leg.reset();
      countPendingClose(-1);
    };
    taskThread()->postDelayed(closeStep, 1200);
    teardownWithClientStats(path, token, stats, closeStep);
  } else {
    teardownWithClientStats(path, token, stats, nullptr);
    closePcGated(peer);
  }
  if (curlLifecycle_) {
    AsyncCurlClient::instance()->unregisterLifecycle(curlLifecycle_);
    curlLifecycle_ = 0;
  }
}

void VornRtcClient::closePcGated(std::shared_ptr<rtc::PeerConnection> peer) {
  if (!peer) return;
  if (closingPeerConnection_.exchange(peer.get()) == peer.get()) {
    warn("VORN double PC Close suppressed pad={} gen-ptr={}", pad(), static_cast<const void*>(peer.get()));
    return;
  }
  std::shared_ptr<rtc::DataChannel> evidence;
  std::shared_ptr<WeakEvidenceObserver> observer;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // The evidence channel is tied to one connection: closing an older one must leave the channel
    // of its successor alone.
    if (weakEvidencePeerConnection_ == peer.get()) {
      evidence = std::move(weakEvidenceChannel_);
      observer = std::move(weakEvidenceObserver_);
      weakEvidencePeerConnection_ = nullptr;
    }
  }
  if (evidence) {
    evidence->unregisterObserver();
    evidence->close();
  }
  peer->close();
}

void VornRtcClient::closeCurrentConnection() {
  // The channel goes first: the connection's close takes it along.
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    controlChannel_.reset();
  }
  std::shared_ptr<rtc::PeerConnection> peer;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    peer = std::move(peerConnection_);
  }
  // Closed with the lock released: closePcGated() takes stateMutex_ itself, and one thread must
  // not lock a std::mutex twice.
  closePcGated(std::move(peer));
}

bool VornRtcClient::isWeakEvidenceChannel(const rtc::DataChannel* channel) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return weakEvidenceChannel_ && weakEvidenceChannel_.get() == channel;
}

// Deletes the session but leaves the connection open; the callers here follow it with
// closeCurrentConnection(). The delete path is worked out as an argument, before the ids are
// cleared.
void VornRtcClient::teardownSession(const VornAccessInfo& owner) {
  if (firstFrameObservation()) captureConnectStats(true);
  stopWeakNetwork();
  clearWeakSinks();
  teardownWithClientStats(deletePath(owner), owner.token, finalClientStatsPayload(false), nullptr);
  sessionLocation_.clear();
  sessionId_.clear();
}

std::string VornRtcClient::deletePath(const VornAccessInfo& owner) const {
  return VornSignaling::sessionDeleteUrl(owner.base_url, owner.room_id, sessionId_, sessionLocation_);
}

void VornRtcClient::teardownWithClientStats(const std::string& path, const std::string& token, Json::Value stats,
                                            std::function<void()> onDone) {
  const std::string body = stats.isNull() ? std::string() : vornWriteCompact(stats);
  if (pendingCloseReport_) pendingCloseReport_->save(body);
  std::shared_ptr<VornIceDiagnostics> diagnostics;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    diagnostics = iceDiagnostics_;
  }
  rtc::TaskThread* thread = onDone ? taskThread() : nullptr;
  // ICE samples still on their way get 100 ms to arrive before the report is written into the
  // statistics. The lambda captures copies and no pointer to the leg, so the delete does not
  // depend on the leg's lifetime.
  if (!path.empty() && stats.isMember("__rtc_connect_stats") && diagnostics && diagnostics->samplesPending()) {
    taskThread()->postDelayed(
        [path, token, stats, thread, onDone, diagnostics]() mutable {
          stats["__rtc_connect_stats"]["ice"] = diagnostics->report();
          VornSignaling::teardown(path, token, vornWriteCompact(stats), thread, onDone);
        },
        100);
    return;
  }
  VornSignaling::teardown(path, token, body, thread, onDone);
}

// --- connection state ----------------------------------------------------------------------

void VornRtcClient::onConnectionChange(rtc::PeerConnectionState state) {
  static const char* const kNames[] = {"none", "connecting", "connected", "disconnected", "fail", "close"};
  const int value = static_cast<int>(state);
  debug("VornRtcClient::OnConnectionChange {} {}", pad(), kNames[value % 6]);
  peerConnectionState_ = value;
  if (state != rtc::PeerConnectionState::kDisconnected) removeTimer(disconnectGraceTask_);
  if (state == rtc::PeerConnectionState::kFailed) {
    // Posted on its own because reconnectForFault() returns before its own report when a rebuild
    // is already pending.
    post([](VornRtcClient& self) { self.reportPathLost(); });
    observeIce("transport_failure", "peer_connection_failed", 0, false);
    warn("VORN pc failed pad={} — rebuilding", pad());
    post([](VornRtcClient& self) { self.reconnectForFault("pc failed", true, false); });
  } else if (state == rtc::PeerConnectionState::kDisconnected && disconnectGraceTask_ == 0) {
    const int64_t grace = vornmath::disconnectGraceMs(mediaRttMs_, signalRttMs_, g_recentRttMs, g_recentSignalRttMs);
    info("VORN pc disconnected pad={} — waiting {}ms before rebuilding", pad(), grace);
    post([](VornRtcClient& self) { self.reportPathLost(); });
    disconnectGraceTask_ = addTimer(static_cast<int>(grace), 0, [grace](VornRtcClient& self) {
      // Cleared first, so that a later disconnect can start a new grace period. The state is read
      // again because a return to connected may have come in meanwhile.
      self.disconnectGraceTask_ = 0;
      if (self.peerConnectionState_ == static_cast<int>(rtc::PeerConnectionState::kConnected)) return;
      warn("VORN pc still not connected after {}ms pad={} — rebuilding", grace, self.pad());
      self.reconnectForFault("pc disconnected", true, false);
    });
  } else if (state == rtc::PeerConnectionState::kConnected) {
    int64_t unset = 0;
    // Written while the value is still 0: a later return to connected keeps the first time.
    connectedWallMs_.compare_exchange_strong(unset, vornWallMs());
    // The fault path removes this timer, so each return to connected asks for it again.
    startStatsReport();
    post([](VornRtcClient& self) {
      self.refreshSelectedPath(false);
      // Back within the grace on the same channel: no channel open will say so.
      // A rebuilt channel that is open but not yet announced says it itself.
      auto channel = self.controlChannelRef();
      bool announced = false;
      {
        std::lock_guard<std::mutex> lock(self.stateMutex_);
        announced = channel && self.announcedChannel_.lock() == channel;
      }
      if (!self.reconnectPending_ && announced && channel->state() == rtc::DataChannelState::kOpen)
        self.reportPathBack();
    });
  }
}

// --- faults, reconnect, giving up ----------------------------------------------------------

void VornRtcClient::reconnectForFault(const std::string& why, bool markFailedVia, bool jitter) {
  if (inactive() || destroying_) return;
  std::string header;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    const int64_t now = vornWallMs();
    // The fault is charged to the selected path or, if none was selected, to each address of the
    // answer. This comes before the pending check, so a fault reported during a wait still counts
    // against its path.
    if (markFailedVia) {
      if (!selectedPath_.empty())
        failedVia_.note(selectedPath_, now);
      else
        for (const auto& address : answerCandidateAddrs_) failedVia_.note(address, now);
    }
    header = failedVia_.header(now);
  }
  if (reconnectPending_) {
    debug("VORN fault pad={} why={} — rebuild already pending", pad(), why);
    return;
  }
  warn("VORN fault pad={} why={} attempts={} failedVia={}", pad(), why, reconnectAttempts_.load(),
       header.empty() ? "-" : header);
  reportPathLost();
  removeTimer(statsReportTask_);
  // Jitter applies to the first attempt: a random 0.5 gives 250 ms, which spreads out legs that
  // fail together. -1 leaves the delay to the back-off.
  scheduleReconnect(jitter && reconnectAttempts_ == 0 ? static_cast<int64_t>(vornRandomUnit() * 500) : -1);
}

void VornRtcClient::scheduleReconnect(int64_t delayMs) {
  if (inactive() || destroying_) return;
  removeTimer(disconnectGraceTask_);
  // The flag admits one schedule at a time; later calls return until the timer or the give-up
  // branch clears it.
  if (reconnectPending_.exchange(true)) return;
  const int attempts = reconnectAttempts_;
  if (attempts >= 15) {
    if (failureCallback_) {
      error("VornRtcClient reconnect exhausted, giving up pad={}", pad());
      // No timer will follow, so the pending flag must not stay set.
      reconnectPending_ = false;
      terminated_ = true;
      stopMicCaptureInternal(false);
      for (auto* task : {&silenceWatchdogTask_, &tokenRefreshTask_, &reconnectTask_, &connectTimeoutTask_})
        removeTimer(*task);
      stopStatsReport();
      stopHeartbeat();
      teardownSession();
      closeCurrentConnection();
      reportError(-1, "vorn reconnect exhausted");
      failureCallback_(-1, "vorn reconnect exhausted");
      return;
    }
    if (attempts == 15) {
      error("VornRtcClient reconnect exhausted pad={}, slow retry every ~{}s", pad(), 30);
      reportError(-1, "vorn reconnect exhausted");
    }
    // The slow pace replaces the caller's delay: a random 0.5 gives 15,000 + 15,000 = 30,000 ms.
    delayMs = 15000 + static_cast<int64_t>(vornRandomUnit() * 30000);
  } else if (delayMs < 0) {
    delayMs = vornmath::reconnectDelayMs(attempts, vornRandomUnit());
  }
  ++reconnectAttempts_;
  removeTimer(reconnectTask_);
  // A timer that was already firing when it was replaced carries an older number and does nothing.
  const int64_t generation = ++reconnectGeneration_;
  info("VORN reconnect scheduled pad={} attempt={} delay={}ms", pad(), attempts, delayMs);
  reconnectTask_ = addTimer(static_cast<int>(std::max<int64_t>(delayMs, 1)), 0, [generation](VornRtcClient& self) {
    if (generation != self.reconnectGeneration_) return;
    // Both are cleared before reconnect(), which may call scheduleReconnect() again for the token
    // and would be turned away by a flag still set.
    self.reconnectTask_ = 0;
    self.reconnectPending_ = false;
    self.reconnect();
  });
}

void VornRtcClient::reconnect() {
  if (inactive() || destroying_) return;
  info("VornRtcClient::reconnect pad={} attempt={} round={}", pad(), reconnectAttempts_.load(), round_ + 1);
  // Only a token that runs out waits for its refresh: one without an expiry
  // never gets a better one. A refresh already on its way keeps its back-off;
  // only a refresh that ended (the owner was asked) starts again.
  if (accessInfo_.expires_at > 0 && accessInfo_.needsRefresh(vornWallMs(), 300000)) {
    if (tokenRefreshTask_ == 0) scheduleTokenRefresh();
    scheduleReconnect(-1);
    return;
  }
  if (reconnectCallback_ && !publisherStopped_) reconnectCallback_();
  teardownSession();
  closeCurrentConnection();
  answerTracks_.clear();
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    ++round_;
    // The new channel has been told nothing yet. An old entry left here would make
    // applyVideoDemand() take the demand as announced and stay silent.
    announcedDemand_.clear();
  }
  beginConnectRound();
  if (!inactive()) {
    createPeerConnection();
    if (!dataOnly_) restartWeakNetwork(false);
    startOffer();
  }
  scheduleConnectTimeout(3000);
}

void VornRtcClient::terminate(int code, const std::string& reason) {
  if (terminated_.exchange(true)) return;
  error("VornRtcClient terminated: {}", reason);
  stopMicCaptureInternal(false);
  for (auto* task : {&reconnectTask_, &statsReportTask_, &heartbeatTask_}) removeTimer(*task);
  teardownSession();
  closeCurrentConnection();
  reportError(code, reason);
  // Called through a copy, so the callback may clear or replace the member while it runs.
  if (auto callback = failureCallback_) callback(code, reason);
}

void VornRtcClient::startStatsReport() {
  if (statsReportTask_ != 0) return;
  const int period = static_cast<int>(vornmath::statsPeriodMs(pad()));
  statsReportTask_ = addTimer(period, period, [](VornRtcClient& self) { self.reportStats(); });
}

void VornRtcClient::stopStatsReport() { removeTimer(statsReportTask_); }

}  // namespace corvane
