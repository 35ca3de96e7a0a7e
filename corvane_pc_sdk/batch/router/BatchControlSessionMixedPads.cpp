// The mixed router's per-pad state: sinks, visibility, the Velk pool's
// subscription and the queries. Kept here whatever the pad's route, and handed
// to the route that serves the pad once it can take it.
#include "batch/router/BatchControlSessionMixedImpl.h"

#include "client/ClientTime.h"
#include "core/engine/Log.h"
#include "rtc/TaskThread.h"

#include <algorithm>

namespace corvane {

namespace {

// Null stands for both a pad never given a sink and one whose sink was cleared, since clearing
// erases the entry.
template <class Map>
typename Map::mapped_type valueOr(const Map& map, const std::string& key) {
  auto found = map.find(key);
  return found == map.end() ? nullptr : found->second;
}

// Keeps a log line short: with most = 2 the pads a, b, c give "a,b".
std::string joinFirst(const std::vector<std::string>& pads, size_t most) {
  std::string text;
  for (size_t i = 0; i < pads.size() && i < most; ++i) text += (i ? "," : "") + pads[i];
  return text;
}

}  // namespace

// Visibility is held twice and both forms must change together: the set answers membership, the
// vector keeps the order in which the Velk pool is given its pads.
void BatchControlSessionMixedImpl::removeVisible(const std::string& pad) {
  subscribedPods_.erase(pad);
  visiblePods_.erase(std::remove(visiblePods_.begin(), visiblePods_.end(), pad), visiblePods_.end());
}

// Hands a route what was set while it could not take it. The sink is passed even when null, so the
// route ends up matching the map rather than keeping an older one.
void BatchControlSessionMixedImpl::applyPendingState(const std::string& pad, Route route) {
  VideoRenderSink* sink = valueOr(videoSinks_, pad);
  const bool visible = subscribedPods_.count(pad) > 0;
  if (route == Route::ByteRtc) {
    bytertcSession_->setVideoSink(pad, sink);
    if (visible) bytertcSession_->subscribe(pad);
  } else if (route == Route::Velk) {
    // Velk gets no visibility here: the pool takes one list of all its visible pads, which
    // syncVelkSubscriptions sends.
    velkPool_->setVideoSink(pad, sink);
  } else if (BatchRoute* native = nativeProviderForRoute(route)) {
    // Too early for this route. Nothing is lost, because the sinks and visibility stay in the
    // members for a later call.
    if (isStarting(pad) || !native->contains(pad)) return;
    native->setVideoSink(pad, sink);
    native->setOverlaySink(pad, valueOr(overlaySinks_, pad));
    if (visible) native->subscribe(pad);
  }
}

void BatchControlSessionMixedImpl::setVideoSink(const std::string& pad, VideoRenderSink* sink) {
  // Read on the caller's thread, so the time the task waits in the queue does not make the demand
  // look younger than it is.
  const int64_t nowMs = deps_.time->wallMs();
  // A sink is posted; a null one returns only when no route can reach the old sink.
  if (sink)
    post([this, pad, sink, nowMs] { setVideoSinkOnControllerThread(pad, sink, nowMs); });
  else
    thread_->blockingCall([this, &pad, nowMs] { setVideoSinkOnControllerThread(pad, nullptr, nowMs); });
}

void BatchControlSessionMixedImpl::setVideoSinkOnControllerThread(const std::string& pad, VideoRenderSink* sink,
                                                                  int64_t nowMs) {
  auto held = videoSinks_.find(pad);
  if (sink) {
    // Only the first sink starts the demand; replacing it keeps the first time. Sink A at 1000 ms
    // and sink B at 5000 ms leave the demand at 1000. The Vorn route is told whatever the pad's
    // route, even before it has one.
    if (held == videoSinks_.end()) vornSession_->setPreviewDemand(pad, nowMs);
    if (held != videoSinks_.end() && held->second == sink) return;
    videoSinks_[pad] = sink;
  } else {
    // No sink is held, so there is no demand to withdraw and no route to tell.
    if (held == videoSinks_.end()) return;
    vornSession_->setPreviewDemand(pad, 0);
    videoSinks_.erase(held);
  }
  const Route* route = routeOf(pad);
  // Without a route the map entry is all there is; applyPendingState reads it once a route can
  // take the pad.
  if (!route) return;
  if (*route == Route::ByteRtc) bytertcSession_->setVideoSink(pad, sink);
  if (*route == Route::Velk) velkPool_->setVideoSink(pad, sink);
  BatchRoute* native = nativeProviderForRoute(*route);
  // While the pad is starting, the new sink stays in the map only and is left for
  // applyPendingState, which holds back under the same condition.
  if (native && !isStarting(pad)) native->setVideoSink(pad, sink);
}

void BatchControlSessionMixedImpl::setOverlaySink(const std::string& pad, VideoRenderSink* sink) {
  if (sink)
    post([this, pad, sink] { setOverlaySinkOnControllerThread(pad, sink); });
  else
    thread_->blockingCall([this, &pad] { setOverlaySinkOnControllerThread(pad, nullptr); });
}

// Only the Vorn and peer-to-peer routes are given overlay sinks; for a pad on another route the
// sink just stays in the map. Unlike the video sink, it is forwarded even while the pad is
// starting.
void BatchControlSessionMixedImpl::setOverlaySinkOnControllerThread(const std::string& pad, VideoRenderSink* sink) {
  if (sink)
    overlaySinks_[pad] = sink;
  else
    overlaySinks_.erase(pad);
  const Route* route = routeOf(pad);
  if (BatchRoute* native = route ? nativeProviderForRoute(*route) : nullptr) native->setOverlaySink(pad, sink);
}

void BatchControlSessionMixedImpl::subscribe(const std::string& pad) {
  post([this, pad] { subscribeOnControllerThread(pad); });
}

void BatchControlSessionMixedImpl::subscribeOnControllerThread(const std::string& pad) {
  // A pad already visible keeps its place and is not subscribed twice: with a, b visible,
  // subscribing a changes nothing.
  if (!subscribedPods_.insert(pad).second) return;
  visiblePods_.push_back(pad);
  const Route* route = routeOf(pad);
  if (!route) return;
  if (*route == Route::ByteRtc) bytertcSession_->subscribe(pad);
  // The pool is not told pad by pad; the change waits for the delayed sync, so scrolling through
  // many pads costs one call.
  if (*route == Route::Velk) scheduleVelkSubscriptionSync(false);
  BatchRoute* native = nativeProviderForRoute(*route);
  if (native && !isStarting(pad)) native->subscribe(pad);
}

void BatchControlSessionMixedImpl::unsubscribe(const std::string& pad) {
  post([this, pad] { unsubscribeOnControllerThread(pad); });
}

void BatchControlSessionMixedImpl::unsubscribeOnControllerThread(const std::string& pad) {
  // Must be read before removeVisible erases the pad; afterwards it would be false for every pad,
  // and neither ByteRTC nor the Velk sync would hear of the change.
  const bool wasVisible = subscribedPods_.count(pad) > 0;
  removeVisible(pad);
  const Route* route = routeOf(pad);
  if (!route) return;
  if (*route == Route::ByteRtc && wasVisible) bytertcSession_->unsubscribe(pad);
  if (*route == Route::Velk && wasVisible) scheduleVelkSubscriptionSync(false);
  // The native routes are told even if the pad was not visible or is still starting.
  if (BatchRoute* native = nativeProviderForRoute(*route)) native->unsubscribe(pad);
}

void BatchControlSessionMixedImpl::subscribe(const std::vector<std::string>& pads) {
  post([this, pads] { subscribeListOnControllerThread(pads); });
}

// Replaces the whole visible list, where the single-pad calls add or remove one entry.
void BatchControlSessionMixedImpl::subscribeListOnControllerThread(const std::vector<std::string>& pads) {
  std::vector<std::string> list;
  std::set<std::string> set;
  // Empty names and repeats are dropped and the first mention keeps its place: b, "", a, b becomes
  // b, a.
  for (const auto& pad : pads)
    if (!pad.empty() && set.insert(pad).second) list.push_back(pad);
  // The previous set is kept to find the pads that left. The member is assigned again at once, as
  // its content after a move is unspecified.
  const std::set<std::string> old = std::move(subscribedPods_);
  subscribedPods_ = set;
  visiblePods_ = list;
  // Sets are compared, so a mere change of order is not logged.
  if (old != set) {
    size_t byte = 0, velk = 0, unresolved = 0;
    for (const auto& pad : visiblePods_) {
      const Route* route = routeOf(pad);
      // Pads without a route count as unresolved along with pending ones. Vorn, peer-to-peer and
      // ignored pads show only in the total.
      if (!route || *route == Route::Pending) ++unresolved;
      else if (*route == Route::ByteRtc) ++byte;
      else if (*route == Route::Velk) ++velk;
    }
    info("[MixedBatch] visible subscription changed, total={}, byte={}, velk={}, unresolved={}", set.size(), byte,
         velk, unresolved);
  }
  // Vorn and peer-to-peer pads that leave are unsubscribed one by one by the program.
  for (const auto& pad : old) {
    const Route* route = routeOf(pad);
    if (!set.count(pad) && route && *route == Route::ByteRtc) bytertcSession_->unsubscribe(pad);
  }
  // Pads that were visible before are subscribed again too, unlike in subscribeOnControllerThread,
  // which stops at them.
  for (const auto& pad : list) {
    const Route* route = routeOf(pad);
    if (!route) continue;
    if (*route == Route::ByteRtc) bytertcSession_->subscribe(pad);
    BatchRoute* native = nativeProviderForRoute(*route);
    if (native && !isStarting(pad)) native->subscribe(pad);
  }
  // Scheduled even if no Velk pad changed; syncVelkSubscriptions drops a list equal to the last
  // one sent.
  scheduleVelkSubscriptionSync(false);
}

// Each call restarts the wait. With a delay of 1200 ms, changes at 0, 500 and 900 ms lead to one
// sync at about 2100 ms.
void BatchControlSessionMixedImpl::scheduleVelkSubscriptionSync(bool force) {
  // One forced request makes the whole burst forced, even if unforced ones follow it.
  velkSyncForce_ = velkSyncForce_ || force;
  const uint64_t generation = ++velkSyncGeneration_;
  const int delayMs = velkSubscriptionApplied_ ? deps_.velkSyncDelayMs : deps_.velkFirstSyncDelayMs;
  // Only the last task of a burst finds its generation unchanged; the earlier
  // one still waiting is dropped from the timer.
  deps_.time->removeTask(velkSyncTaskId_);
  auto sync = [this, generation] {
    // A task whose timer has already fired can no longer be removed and may be queued on the
    // router thread; the generation check stops it there.
    if (generation != velkSyncGeneration_) return;
    // Taken and cleared before the sync, so the next burst starts unforced.
    const bool forced = velkSyncForce_;
    velkSyncForce_ = false;
    syncVelkSubscriptions(forced);
  };
  velkSyncTaskId_ = deps_.time->addTask(
      delayMs,
      [this, life = timerLifetime_, sync = std::move(sync)] {
        // The flag is read and the task posted under one lock, so once alive is cleared under it
        // no further post can begin. The task owns a share of the lifetime object, so the mutex is
        // valid even when the router is gone.
        std::lock_guard<std::mutex> lock(life->mutex);
        if (life->alive) post(sync);
      },
      0);
}

// The result follows the order of visiblePods_, which the sync compares; pads without a route are
// left out.
std::vector<std::string> BatchControlSessionMixedImpl::visiblePodsForRoute(Route route) const {
  std::vector<std::string> pads;
  for (const auto& pad : visiblePods_) {
    const Route* known = routeOf(pad);
    if (known && *known == route) pads.push_back(pad);
  }
  return pads;
}

void BatchControlSessionMixedImpl::syncVelkSubscriptions(bool force) {
  // Outdates any sync still scheduled, since this call already works from the current list.
  ++velkSyncGeneration_;
  const auto visible = visiblePodsForRoute(Route::Velk);
  const std::set<std::string> visibleSet(visible.begin(), visible.end());
  // Order counts: a, b followed by b, a is sent again, though the sets are equal.
  if (velkSubscriptionApplied_ && !force && visibleSet == lastVelkSubscription_ &&
      visible == lastVelkSubscriptionList_)
    return;
  // Before the first subscription an empty list is not sent, even when forced, and the longer
  // first delay stays in force. After it, an empty list does go to the pool.
  if (!velkSubscriptionApplied_ && visible.empty()) return;
  info("[MixedBatch] apply VELK subscription, pods={}, previous={}, force={}", visible.size(),
       lastVelkSubscriptionList_.size(), force);
  velkPool_->subscribe(visible);
  lastVelkSubscription_ = visibleSet;
  lastVelkSubscriptionList_ = visible;
  velkSubscriptionApplied_ = true;
}

// True if at least one pad was on ByteRTC or ignored, or if the pool reports success. Vorn,
// peer-to-peer and pending pads are passed over and do not make it true.
bool BatchControlSessionMixedImpl::refresh(const std::vector<std::string>& pads) {
  return thread_
      ->blockingCall([this, &pads] {
        bool refreshed = false;
        std::vector<std::string> velk;
        for (const auto& pad : pads) {
          const Route* route = routeOf(pad);
          if (!route) continue;
          if (*route == Route::ByteRtc) {
            bytertcSession_->unsubscribe(pad);
            bytertcSession_->subscribe(pad);
            refreshed = true;
          }
          if (*route == Route::Ignored) refreshed = true;
          if (*route == Route::Velk) velk.push_back(pad);
        }
        // The pool call stands first in the || so that it runs even when an earlier pad has
        // already set refreshed.
        if (!velk.empty()) refreshed = velkPool_->refresh(velk) || refreshed;
        return refreshed;
      })
      .value_or(false);
}

// An ignored pad counts as contained although no back-end serves it; a pad that is pending or has
// no route does not.
bool BatchControlSessionMixedImpl::contains(const std::string& pad) {
  return thread_
      ->blockingCall([this, &pad] {
        const Route* route = routeOf(pad);
        if (!route) return false;
        switch (*route) {
          case Route::ByteRtc: return bytertcSession_->contains(pad);
          case Route::Velk: return velkPool_->contains(pad);
          case Route::Vorn:
          case Route::P2p: return nativeProviderForRoute(*route)->contains(pad);
          case Route::Ignored: return true;
          case Route::Pending: return false;
        }
        return false;
      })
      .value_or(false);
}

// Besides pads without a route, ByteRTC, pending and ignored pads give 0 as well, so 0 does not
// prove that no picture arrives.
int64_t BatchControlSessionMixedImpl::lastFrameMs(const std::string& pad) {
  return thread_
      ->blockingCall([this, &pad]() -> int64_t {
        const Route* route = routeOf(pad);
        if (!route) return 0;
        if (*route == Route::Velk) return velkPool_->lastFrameMs(pad);
        BatchRoute* native = nativeProviderForRoute(*route);
        return native ? native->lastFrameMs(pad) : 0;
      })
      .value_or(0);
}

// As with lastFrameMs, 0 also stands for routes that are not asked, ByteRTC among them.
uint64_t BatchControlSessionMixedImpl::decodedFrameCount(const std::string& pad) {
  return thread_
      ->blockingCall([this, &pad]() -> uint64_t {
        const Route* route = routeOf(pad);
        if (!route) return 0;
        if (*route == Route::Velk) return velkPool_->decodedFrameCount(pad);
        BatchRoute* native = nativeProviderForRoute(*route);
        return native ? native->decodedFrameCount(pad) : 0;
      })
      .value_or(0);
}

// The lists overlap: missing and pending pads are also unresolved. One missing and one pending pad
// give one entry in each list and two in unresolvedPods. A pad named twice is listed twice.
BatchRtcPodGroups BatchControlSessionMixedImpl::resolveRtcPodGroups(const std::vector<std::string>& pads) {
  return thread_
      ->blockingCall([this, &pads] {
        BatchRtcPodGroups groups;
        for (const auto& pad : pads) {
          const Route* route = routeOf(pad);
          if (!route) {
            groups.missingPods.push_back(pad);
            groups.unresolvedPods.push_back(pad);
            continue;
          }
          switch (*route) {
            case Route::Pending:
              groups.pendingPods.push_back(pad);
              groups.unresolvedPods.push_back(pad);
              break;
            case Route::ByteRtc: groups.bytePods.push_back(pad); break;
            case Route::Velk: groups.velkPods.push_back(pad); break;
            case Route::Vorn: groups.vornPods.push_back(pad); break;
            case Route::P2p: groups.p2pPods.push_back(pad); break;
            case Route::Ignored: groups.ignoredPods.push_back(pad); break;
          }
        }
        info("[GroupControl] RTC groups, requested={}, byte={}, velk={}, vorn={}, p2p={}, ignored={}, missing={}, "
             "pending={}, unresolvedSample=[{}]",
             pads.size(), groups.bytePods.size(), groups.velkPods.size(), groups.vornPods.size(),
             groups.p2pPods.size(), groups.ignoredPods.size(), groups.missingPods.size(), groups.pendingPods.size(),
             joinFirst(groups.unresolvedPods, 12));
        return groups;
      })
      .value_or(BatchRtcPodGroups());
}

}  // namespace corvane
