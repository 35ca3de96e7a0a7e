/*
 * Spreads one batch of pads over four routes, ByteRTC, Vorn, peer-to-peer and Velk, by the groups
 * of a token reply. A start records its pads as pending and asks for tokens for all pads wanted so
 * far; the reply is planned into routes, pads leave their old route, new ones are started and
 * results go to the observer. One request runs at a time: a change made meanwhile marks its reply
 * stale, and a fresh request follows. Starts, stops and route callbacks run on the session's own
 * thread, which owns this state.
 */
#include "batch/router/BatchControlSessionMixedImpl.h"

#include "client/ClientTime.h"
#include "core/engine/ConfigUtil.h"
#include "core/engine/Log.h"
#include "core/http/AsyncCurlClient.h"
#include "rtc/TaskThread.h"

#include <utility>

namespace corvane {

namespace {

// The copy keeps the requestId, so a route reports under the same id that startingPods_ holds for
// its pads.
BatchPhoneConfig withPads(const BatchPhoneConfig& request, std::vector<std::string> pads) {
  BatchPhoneConfig copy = request;
  copy.podIdList = std::move(pads);
  return copy;
}

}  // namespace

BatchControlSessionMixedImpl::BatchControlSessionMixedImpl(Routes routes, int streamTypeFilter)
    : BatchControlSessionMixedImpl(std::move(routes), streamTypeFilter, Deps()) {}

BatchControlSessionMixedImpl::BatchControlSessionMixedImpl(Routes routes, int streamTypeFilter, Deps deps)
    : deps_(std::move(deps)),
      thread_(rtc::TaskThread::create("mixed_batch_video_thread")),
      bytertcSession_(std::move(routes.bytertc)),
      vornSession_(std::move(routes.vorn)),
      p2pSession_(std::move(routes.p2p)),
      velkPool_(std::move(routes.velk)),
      streamTypeFilter_(streamTypeFilter) {
  if (!deps_.http) deps_.http = AsyncCurlClient::instance();
  if (!deps_.sdkHost) deps_.sdkHost = [] { return ConfigUtil::instance()->getSdkHost(); };
  if (!deps_.time) deps_.time = SdkClientTime::instance();
  thread_->start();
  lifecycleToken_ = deps_.http->registerLifecycle();
  // Comes after the thread has started, because a route's report is posted to it.
  bytertcSession_->setBatchControlObserver(this);
  vornSession_->setBatchControlObserver(this);
  p2pSession_->setBatchControlObserver(this);
  velkPool_->setBatchControlObserver(this);
}

BatchControlSessionMixedImpl::~BatchControlSessionMixedImpl() {
  // From here no start, reply, relay or Velk sync acts; the routes stop
  // reporting before they are stopped, and go before the thread that calls them.
  stopping_.exchange(true);
  {
    std::lock_guard<std::mutex> lock(timerLifetime_->mutex);
    timerLifetime_->alive = false;
  }
  deps_.http->unregisterLifecycle(lifecycleToken_);
  lifecycleToken_ = 0;
  for (auto* route : {bytertcSession_.get(), vornSession_.get(), p2pSession_.get(), velkPool_.get()})
    route->setBatchControlObserver(nullptr);
  // Goes to the thread directly: post() would drop the task now that stopping_ is set.
  thread_->blockingCall([this] {
    for (auto* route : {bytertcSession_.get(), vornSession_.get(), p2pSession_.get(), velkPool_.get()})
      route->stopAll();
    observer_ = nullptr;
    routes_.clear();
    videoSinks_.clear();
    subscribedPods_.clear();
    visiblePods_.clear();
    lastVelkSubscription_.clear();
    lastVelkSubscriptionList_.clear();
    velkSubscriptionApplied_ = false;
    velkSyncForce_ = false;
    ++velkSyncGeneration_;
    deps_.time->removeTask(velkSyncTaskId_);
    velkSyncTaskId_ = -1;
  });
  bytertcSession_.reset();
  vornSession_.reset();
  p2pSession_.reset();
  velkPool_.reset();
  thread_->stop();
}

// Tests stopping_ when the task runs, not when it is queued, so tasks still waiting at teardown
// are dropped.
void BatchControlSessionMixedImpl::post(std::function<void()> task) {
  thread_->post([this, task = std::move(task)] {
    if (!stopping_) task();
  });
}

const BatchControlSessionMixedImpl::Route* BatchControlSessionMixedImpl::routeOf(const std::string& pad) const {
  auto found = routes_.find(pad);
  return found == routes_.end() ? nullptr : &found->second;
}

// Vorn and peer-to-peer start from a plain config and report each start themselves. ByteRTC and
// Velk are started with a token group, so they give null here, as do pending pads.
BatchRoute* BatchControlSessionMixedImpl::nativeProviderForRoute(Route route) const {
  if (route == Route::Vorn) return vornSession_.get();
  if (route == Route::P2p) return p2pSession_.get();
  return nullptr;
}

void BatchControlSessionMixedImpl::start(const BatchPhoneConfig& config) {
  post([this, config] { startOnControllerThread(config); });
}

// Merges the start into what is already wanted and sends a request only if that can change
// something. With A and B routed, starting A again with the same settings sends nothing; starting
// it with another bitrate asks again for both A and B.
void BatchControlSessionMixedImpl::startOnControllerThread(const BatchPhoneConfig& config) {
  if (config.podIdList.empty()) return;
  bool newPad = false, pendingPad = false;
  for (const auto& pad : config.podIdList) {
    newPad = newPad || !requestedPods_.count(pad);
    const Route* route = routeOf(pad);
    pendingPad = pendingPad || (route && *route == Route::Pending);
  }
  // Has to be worked out before config_ is overwritten just below.
  const bool changed = !hasConfig_ || config.token != config_.token ||
                       config.pushPublicStream != config_.pushPublicStream || config.resolution != config_.resolution ||
                       config.fps != config_.fps || config.bitrate != config_.bitrate;
  config_ = config;
  hasConfig_ = true;
  for (const auto& pad : config.podIdList) {
    if (pad.empty()) continue;
    requestedPods_.insert(pad);
    // emplace leaves an existing route alone, so a running pad is not put back to pending.
    routes_.emplace(pad, Route::Pending);
  }
  // A pad left pending by an earlier failure is asked for again, unless a request is out that
  // already covers it.
  if (!(newPad || changed || (pendingPad && !requestInFlight_))) return;
  // No second request is sent beside the first; finishHttpRequest sends it once the stale reply is
  // in.
  if (requestInFlight_) {
    snapshotDirty_ = true;
    responseStale_ = true;
  } else {
    requestLatestSnapshot();
  }
}

// Asks for every wanted pad, not just those of the last start. If that start named B and A, and C
// is still wanted from before, the order is B, A, C. The id comes from this session's own counter,
// so results carry it in place of the id the caller set.
void BatchControlSessionMixedImpl::requestLatestSnapshot() {
  if (stopping_ || requestedPods_.empty()) return;
  BatchPhoneConfig request = config_;
  request.requestId = ++requestSequence_;
  // Every requested pad, routed or not: the start's order first, then the rest.
  std::set<std::string> named;
  request.podIdList.clear();
  for (const auto& pad : config_.podIdList)
    if (requestedPods_.count(pad) && named.insert(pad).second) request.podIdList.push_back(pad);
  for (const auto& pad : requestedPods_)
    if (named.insert(pad).second) request.podIdList.push_back(pad);

  requestInFlight_ = true;
  // Both flags describe changes made after this snapshot, so they start out clear.
  snapshotDirty_ = false;
  responseStale_ = false;
  const uint64_t id = request.requestId;
  info("[MixedBatch] request batchApplyToken, requestId={}, pods={}", id, request.podIdList.size());
  auto done = [this, id, request](bool ok, unsigned code, const std::string& body) {
    handleTokenResponse(id, request, ok, code, body);
  };
  requestHandle_ = deps_.http->post(deps_.sdkHost() + mixed_batch::kTokenPath,
                                    mixed_batch::requestHeaders(request.token), mixed_batch::requestBody(request),
                                    std::move(done), lifecycleToken_, thread_.get());
  if (requestHandle_ < 1) {
    // Clears the in-flight state, or later starts would wait for a reply that is not coming. The
    // pads stay pending, so the next start asks again.
    requestHandle_ = 0;
    requestInFlight_ = false;
    reportResult(id, -1, mixed_batch::kRequestRefused, request.podIdList);
  }
}

void BatchControlSessionMixedImpl::handleTokenResponse(uint64_t requestId, const BatchPhoneConfig& request, bool ok,
                                                       unsigned errorCode, const std::string& body) {
  // A reply already on its way when stopAll cancelled its request.
  if (!requestInFlight_ || requestId != requestSequence_) return;
  // The request is over, so a later stopAll has nothing to cancel.
  requestHandle_ = 0;
  const auto reply = mixed_batch::readTokenReply(ok, errorCode, body, request.podIdList);
  info("[MixedBatch] batchApplyToken response, requestId={}, success={}, errorCode={}, bytes={}, stale={}, "
       "teardown={}, jsonValid={}",
       requestId, ok, errorCode, body.size(), responseStale_, stopping_.load(), reply.jsonValid);
  if (stopping_) return;
  // A stale reply is neither applied nor reported, not even as an error; the request that follows
  // decides for its pads.
  if (responseStale_) {
    info("[MixedBatch] discard stale token response, requestId={}", requestId);
  } else if (reply.code != 0) {
    reportResult(requestId, reply.code, reply.message, request.podIdList);
  } else {
    info("[MixedBatch] token response parsed, requestId={}, traceId={}, groups={}", requestId, reply.traceId,
         reply.groups.size());
    dispatchTokenGroups(requestId, request, reply.groups);
  }
  finishHttpRequest();
}

// Sends the follow-up request for changes made while the last one was out. If all pads were
// stopped meanwhile, nothing is sent.
void BatchControlSessionMixedImpl::finishHttpRequest() {
  requestInFlight_ = false;
  if (snapshotDirty_ && !requestedPods_.empty()) requestLatestSnapshot();
}

// Stops the pad on its old route. For a native route the awaited start is forgotten too, so its
// late result is not relayed as the pad's. A pending pad has nothing to stop.
void BatchControlSessionMixedImpl::leaveRoute(const std::string& pad, Route old) {
  if (old == Route::ByteRtc) bytertcSession_->stop(pad);
  if (old == Route::Velk) velkPool_->stop(pad);
  if (BatchRoute* native = nativeProviderForRoute(old)) {
    native->stop(pad);
    startingPods_.erase(pad);
  }
}

// Applies a reply in a fixed order: plan, leave old routes, sort pads into ready and still
// starting, start the routes, then hand over pending state and report. Leaving comes before
// starting, so a pad is not started on a new route while its old one still holds it.
void BatchControlSessionMixedImpl::dispatchTokenGroups(uint64_t requestId, const BatchPhoneConfig& request,
                                                       const std::vector<BatchRtcTokenGroup>& groups) {
  const auto plan = mixed_batch::planRoutes(groups, streamTypeFilter_, byteRoom_, request.userId);
  // A pad that changes route leaves the old one first (a ByteRTC pad refused
  // for a room conflict too, so its old room stops serving it).
  for (size_t i = 0; i < groups.size(); ++i) {
    for (const auto& pad : groups[i].padCodes) {
      auto found = routes_.find(pad);
      // A pad whose route is unchanged is not stopped and goes on running.
      if (found != routes_.end() && found->second != plan.groupRoutes[i]) leaveRoute(pad, found->second);
      routes_[pad] = plan.groupRoutes[i];
    }
  }

  std::vector<std::string> ready = plan.velkGroup ? plan.velkGroup->padCodes : std::vector<std::string>();
  std::vector<std::string> vornStarts, p2pStarts;
  for (const auto& pad : request.podIdList) {
    const Route route = routes_[pad];
    BatchRoute* native = nativeProviderForRoute(route);
    // A pad whose earlier start is still awaited is neither started again nor called ready.
    if (!native || isStarting(pad)) continue;
    // Already running natively, so no further result needs to be awaited.
    if (native->contains(pad)) {
      ready.push_back(pad);
    } else {
      // Recorded before the routes start, because relayStartResult accepts a result only if its id
      // matches this entry.
      startingPods_[pad] = requestId;
      (route == Route::Vorn ? vornStarts : p2pStarts).push_back(pad);
    }
  }
  // Remembered so the next reply is planned against the room now in use.
  byteRoom_ = plan.room;
  if (plan.byteGroup) ready.insert(ready.end(), plan.byteGroup->padCodes.begin(), plan.byteGroup->padCodes.end());

  info("[MixedBatch] RTC routes, requestId={}, total={}, byte={}, velk={}, ignored={}, failed={}", requestId,
       request.podIdList.size(), plan.byteCount, plan.velkCount, plan.ignored.size(), plan.failed.size());
  if (!vornStarts.empty()) vornSession_->start(withPads(request, vornStarts));
  if (!p2pStarts.empty()) p2pSession_->start(withPads(request, p2pStarts));
  if (plan.byteGroup) bytertcSession_->startWithToken(withPads(request, plan.byteGroup->padCodes), *plan.byteGroup);
  if (plan.velkGroup) velkPool_->startWithToken(withPads(request, plan.velkGroup->padCodes), *plan.velkGroup);

  // Follows the starts because a route may ignore a pad it does not know yet, as the peer-to-peer
  // route does with sinks.
  for (const auto& group : groups)
    for (const auto& pad : group.padCodes) applyPendingState(pad, routes_[pad]);
  if (plan.velkGroup) scheduleVelkSubscriptionSync(true);

  if (!plan.ignored.empty()) info("[MixedBatch] ignored unsupported RTC pods={}", plan.ignored.size());
  // Ignored pads join the ready report only when no pad failed.
  if (plan.failed.empty())
    ready.insert(ready.end(), plan.ignored.begin(), plan.ignored.end());
  else
    reportResult(requestId, 10000, plan.failureMessage, plan.failed);
  // Pads just started natively are left out; relayStartResult reports them when their route
  // answers. With A already on Vorn, B new on Vorn and C on Velk, this reports C and A, and B
  // follows later.
  if (!ready.empty()) reportResult(requestId, 0, "batch token ready", ready);
}

void BatchControlSessionMixedImpl::reportResult(uint64_t requestId, int32_t code, const std::string& message,
                                                const std::vector<std::string>& pads) {
  if (code != 0) warn("[MixedBatch] start {} failed for {} pods: {} {}", requestId, pads.size(), code, message);
  if (observer_) observer_->onBatchPodStartResult(requestId, code, message, pads);
}

// Called by the routes, possibly on their own threads, so the result is copied into a task and
// judged on the session's thread.
void BatchControlSessionMixedImpl::onBatchPodStartResult(uint64_t requestId, int32_t code, const std::string& message,
                                                         const std::vector<std::string>& pads) {
  if (stopping_) return;
  post([this, requestId, code, message, pads] { relayStartResult(requestId, code, message, pads); });
}

// Passes on only results that are awaited. ByteRTC and Velk pads are skipped, since
// dispatchTokenGroups has already reported them.
void BatchControlSessionMixedImpl::relayStartResult(uint64_t requestId, int32_t code, const std::string& message,
                                                    const std::vector<std::string>& pads) {
  std::vector<std::string> relayed;
  for (const auto& pad : pads) {
    const Route* known = routeOf(pad);
    if (!known) continue;
    // Copied because the failure branch below overwrites the entry that known points to.
    const Route route = *known;
    BatchRoute* native = nativeProviderForRoute(route);
    if (!native) continue;
    auto starting = startingPods_.find(pad);
    // No start is awaited: a success only brings the pad's state up to date, and the observer is
    // not told.
    if (starting == startingPods_.end()) {
      if (code == 0) applyPendingState(pad, route);
      continue;
    }
    if (starting->second != requestId) continue;  // a later start of the pad is awaited
    startingPods_.erase(starting);
    // Back to pending, so that a later start of the pad asks for a new token.
    if (code != 0) {
      native->stop(pad);
      routes_[pad] = Route::Pending;
    } else {
      applyPendingState(pad, route);
    }
    relayed.push_back(pad);
  }
  if (!relayed.empty() && observer_) observer_->onBatchPodStartResult(requestId, code, message, relayed);
}

// Passed on unfiltered, since an error names no pads.
void BatchControlSessionMixedImpl::onError(int32_t code, const std::string& message) {
  if (stopping_) return;
  post([this, code, message] {
    if (observer_) observer_->onError(code, message);
  });
}

void BatchControlSessionMixedImpl::setBatchControlObserver(BatchControlObserver* observer) {
  // Waits, so the previous observer gets no more calls from this thread once this returns.
  thread_->blockingCall([this, observer] { observer_ = observer; });
}

// stop and teardown

void BatchControlSessionMixedImpl::stop(const std::string& pad) {
  post([this, pad] { stopOnControllerThread(pad); });
}

void BatchControlSessionMixedImpl::stop(const std::vector<std::string>& pads) {
  // One task for the whole list, so no other task runs between two of its pads.
  post([this, pads] {
    for (const auto& pad : pads) stopOnControllerThread(pad);
  });
}

// Forgets the pad in all the bookkeeping before stopping it on its route. An unknown pad ends at
// the route lookup and leaves a running request valid.
void BatchControlSessionMixedImpl::stopOnControllerThread(const std::string& pad) {
  requestedPods_.erase(pad);
  // Read before removeVisible, as the Velk branch below still needs it.
  const bool wasVisible = subscribedPods_.count(pad) > 0;
  if (wasVisible) removeVisible(pad);
  if (videoSinks_.erase(pad)) vornSession_->setPreviewDemand(pad, 0);
  overlaySinks_.erase(pad);
  startingPods_.erase(pad);
  auto found = routes_.find(pad);
  if (found == routes_.end()) return;
  const Route route = found->second;
  if (route == Route::ByteRtc) bytertcSession_->stop(pad);
  if (BatchRoute* native = nativeProviderForRoute(route)) native->stop(pad);
  if (route == Route::Velk) {
    velkPool_->stop(pad);
    if (wasVisible) scheduleVelkSubscriptionSync(false);
  }
  routes_.erase(found);
  if (requestInFlight_) {
    // The running reply still names this pad: ask again for the others.
    snapshotDirty_ = true;
    responseStale_ = true;
  }
}

// Blocks until the routes have been told to stop, unlike stop(), which only posts.
void BatchControlSessionMixedImpl::stopAll() {
  thread_->blockingCall([this] { stopAllOnControllerThread(); });
}

void BatchControlSessionMixedImpl::stopAllOnControllerThread() {
  info("[MixedBatch] stop all, pods={}, routes={}, requestInFlight={}", requestedPods_.size(), routes_.size(),
       requestInFlight_);
  // A reply that can no longer be cancelled is dropped by handleTokenResponse. requestSequence_ is
  // not reset, so such a reply cannot match a newer request either.
  if (requestHandle_ > 0) deps_.http->cancelRequest(requestHandle_);
  requestHandle_ = 0;
  requestInFlight_ = snapshotDirty_ = responseStale_ = false;
  requestedPods_.clear();
  routes_.clear();
  videoSinks_.clear();
  overlaySinks_.clear();
  startingPods_.clear();
  subscribedPods_.clear();
  visiblePods_.clear();
  lastVelkSubscription_.clear();
  lastVelkSubscriptionList_.clear();
  velkSubscriptionApplied_ = false;
  ++velkSyncGeneration_;
  // Makes the next start count as changed, whatever its settings.
  hasConfig_ = false;
  // Forgets the room, so the next batch is not held to it.
  byteRoom_ = mixed_batch::ByteRoom();
  for (auto* route : {bytertcSession_.get(), vornSession_.get(), p2pSession_.get(), velkPool_.get()})
    route->stopAll();
}

// forwarded to the Vorn route on the caller's thread

void BatchControlSessionMixedImpl::setRetainPreviewFrames(bool retain) { vornSession_->setRetainPreviewFrames(retain); }

// Neither posted nor checked against stopping_, so it must not overlap the destructor, which frees
// the Vorn route.
int32_t BatchControlSessionMixedImpl::buildingLegs() { return vornSession_->buildingLegs(); }

// The pad's route is not looked up, as routes_ belongs to the session's thread; Vorn gets the call
// whichever route the pad is on.
void BatchControlSessionMixedImpl::dumpLegStats(const std::string& pad) { vornSession_->dumpLegStats(pad); }

}  // namespace corvane
