// Keeping the Vorn previews alive and measured: the publisher heal, leg
// rebuild requests, the link probes and the first-frame monitors.
#include "batch/FirstFrameTrafficEvent.h"
#include "batch/vorn/BatchControlSessionVornImpl.h"
#include "batch/vorn/VornBatchTokens.h"
#include "client/ClientTime.h"
#include "core/engine/ConfigUtil.h"
#include "core/engine/JsonRead.h"
#include "core/engine/Log.h"
#include "core/http/AsyncCurlClient.h"
#include "rtc/TaskThread.h"

namespace corvane {

namespace {

constexpr int kTickMs = 5000;
constexpr int kRebuildGatherMs = 30;
// Limits the legs probed per tick, however many there are.
constexpr size_t kLegsPerProbe = 3;

bool reportsOn() { return ConfigUtil::instance()->is_public_stream_report_enabled(); }

}  // namespace

// ---- publisher heal ----

void BatchControlSessionVornImpl::schedulePublisherHeal() {
  // The timer task only posts, so the tick itself runs on the session thread. Each tick arms the
  // next one when it ends.
  addGuardedTask(kTickMs, 0, [this] { thread_->post([this] { publisherHealTick(); }); });
}

// The lifetime's mutex is a leaf lock (frame callbacks take it under the
// sinks' locks), so the tick checks the flag and runs without it: the thread
// it runs on ends before the object does.
void BatchControlSessionVornImpl::publisherHealTick() {
  // Returning before the rearm below ends the chain of ticks.
  if (stopping_) return;
  std::map<std::string, Leg> legs;
  std::string token;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied so that the legs can be queried after mutex_ is released; the copies keep them alive
    // meanwhile.
    legs = legs_;
    token = config_.token;
  }
  std::vector<VornPublisherHeal::Leg> snapshot;
  for (const auto& [pad, leg] : legs)
    snapshot.push_back({pad, leg->dataChannelOpen(), leg->videoEnabled(), leg->lastFrameMs(), leg->banned()});
  const std::vector<std::string> picked = VornPublisherHeal::tick(healState_, deps_.time->steadyMs(), snapshot);
  if (!picked.empty() && !token.empty()) {
    std::vector<std::string> kick;
    {
      // The maps may have changed while the mutex was free, so each picked pad is looked up again.
      // It must still have a leg that is not banned and an access info entry.
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& pad : picked) {
        auto leg = legs_.find(pad);
        if (leg != legs_.end() && !leg->second->banned() && accessInfo_.count(pad)) kick.push_back(pad);
      }
    }
    if (!kick.empty()) {
      warn("BatchControlSessionVornImpl no frames on {} subscribed legs, re-signing to re-trigger device publish "
           "(first={})",
           kick.size(), kick.front());
      for (const auto& chunk : vorn_batch::chunks(kick)) reqPublisherKick(chunk);
    }
  }
  // Reached whether or not anything was kicked, so the next check always follows unless the
  // session is stopping.
  schedulePublisherHeal();
}

// Asks the token endpoint to sign the pads again and stores the access info from the reply. The
// config is copied under mutex_, and the request is sent without the lock. Failures are only
// logged here; there is no retry in this method.
void BatchControlSessionVornImpl::reqPublisherKick(const std::vector<std::string>& pads) {
  BatchPhoneConfig config;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    config = config_;
  }
  auto done = [this, sent = pads.size()](bool ok, unsigned code, const std::string& body) {
    if (!ok || body.empty()) {
      error("BatchControlSessionVornImpl publish re-sign http failed ret={} pads={}", code, sent);
      return;
    }
    Json::Value reply;
    if (!parseJson(body, reply)) {
      error("BatchControlSessionVornImpl publish re-sign reply is not JSON ({} bytes)", body.size());
      return;
    }
    // Accepts a bare array or an object that wraps it, such as {"code":200,"data":[...]}. Any
    // other code turns the reply into a null value, which the array test below drops.
    if (reply.isObject()) reply = reply["code"].isInt() && reply["code"].asInt() == 200 ? reply["data"] : Json::Value();
    if (!reply.isArray()) return;
    int okCount = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& item : reply) {
      const Json::Value& data = item["data"];
      const std::string pad = item["padCode"].isString() ? item["padCode"].asString() : std::string();
      // The type tests come before the reads because jsoncpp can throw when a value cannot be
      // converted to the type asked for.
      const bool vorn = item["ok"].isBool() && item["ok"].asBool() && data.isObject() && data["streamType"].isInt() &&
                        data["streamType"].asInt() == 4 && data["accessInfo"].isString() &&
                        !data["accessInfo"].asString().empty();
      if (vorn) {
        ++okCount;
        // The leg may have been stopped while the request was under way; then the item still
        // counts as ok, but no entry is left behind for a pad without a leg.
        if (legs_.count(pad)) accessInfo_[pad] = data["accessInfo"].asString();
      } else {
        warn("BatchControlSessionVornImpl publish re-sign pad={} not vorn/failed errorCode={} errorMsg={}", pad,
             item["errorCode"].isInt() ? item["errorCode"].asInt() : 0,
             item["errorMsg"].isString() ? item["errorMsg"].asString() : std::string());
      }
    }
    info("BatchControlSessionVornImpl publish re-sign done ok={}/{}", okCount, sent);
  };
  deps_.http->post(deps_.sdkHost() + vorn_batch::kTokenPath, vorn_batch::requestHeaders(config.token),
                   vorn_batch::requestBody(config, pads), std::move(done), lifecycleToken_, thread_.get());
}

// ---- rebuild requests ----

void BatchControlSessionVornImpl::onRebuildRequest(const std::string& pad, const std::weak_ptr<VornPreviewLeg>& leg) {
  // The first request arms a 30 ms timer and later ones join its batch; a repeated pad keeps only
  // its latest leg. The map is used without mutex_ and flushed on the session thread, so calls
  // belong on that thread too.
  if (stopping_) return;
  const bool first = rebuildRequests_.empty();
  rebuildRequests_[pad] = leg;
  if (first) addGuardedTask(kRebuildGatherMs, 0, [this] { thread_->post([this] { flushPreviewRebuilds(); }); });
}

void BatchControlSessionVornImpl::flushPreviewRebuilds() {
  std::map<std::string, std::weak_ptr<VornPreviewLeg>> requests;
  // Emptied before any early return; otherwise the next request would not count as the first and
  // no timer would be armed.
  requests.swap(rebuildRequests_);
  if (stopping_) return;
  std::vector<std::string> pads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (config_.token.empty()) return;
    for (const auto& [pad, weak] : requests) {
      auto leg = weak.lock();
      auto live = legs_.find(pad);
      // The leg that asked must still be the pad's current one. A request from a leg that has
      // since been replaced or destroyed is dropped.
      if (leg && live != legs_.end() && live->second == leg && !leg->banned()) pads.push_back(pad);
    }
  }
  for (const auto& chunk : vorn_batch::chunks(pads)) reqPublisherKick(chunk);
}

// ---- link probes ----

void BatchControlSessionVornImpl::scheduleLinkProbe() {
  // The reply is ignored, and the next probe is armed without waiting for it.
  addGuardedTask(kTickMs, 0, [this] {
    deps_.http->get(deps_.sdkHost() + "/ping", {}, [](bool, unsigned, const std::string&) {}, lifecycleToken_);
    scheduleLinkProbe();
  });
}

// The legs are chosen and probed on the session thread, where the maps'
// mutex may be taken.
void BatchControlSessionVornImpl::scheduleLegLinkProbe() {
  addGuardedTask(kTickMs, 0, [this] { thread_->post([this] { probeLegLinks(); }); });
}

void BatchControlSessionVornImpl::probeLegLinks() {
  if (stopping_) return;
  {
    std::vector<Leg> chosen;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // With no legs the count is 0, so the modulo below never divides by zero. With two legs each
      // is chosen once per tick.
      const size_t count = std::min(legs_.size(), kLegsPerProbe);
      for (size_t i = 0; i < count; ++i) {
        auto it = legs_.begin();
        // The cursor carries on between ticks, so the probes go round the legs: with five legs and
        // a cursor of 0, one tick takes 0, 1, 2 and the next 3, 4, 0.
        std::advance(it, legProbeCursor_++ % legs_.size());
        chosen.push_back(it->second);
      }
    }
    // Probed from the copies, after mutex_ is released.
    for (auto& leg : chosen) leg->probeLinkQuality();
  }
  scheduleLegLinkProbe();
}

// ---- first-frame monitors ----

void BatchControlSessionVornImpl::openMonitorLocked(const std::string& pad, const Leg& leg) {
  // The caller holds mutex_. An existing entry is reused under a new generation, which makes
  // callbacks of the earlier monitor for this pad come to nothing.
  Monitor& monitor = monitors_[pad];
  monitor.generation = ++monitorGeneration_;
  monitor.start = deps_.time->wallMs();
  // With reports off the monitor counts as finished from the start, and neither the frame watch
  // nor the timer is set.
  monitor.done = !reportsOn();
  if (monitor.done) return;
  watchPublicStreamFrameLocked(pad, leg, monitor.generation);
  leg->setFirstFrameTimer(monitor.start, deps_.time->steadyMs(), first_frame_event::kTimeoutMs);
  const uint64_t generation = monitor.generation;
  monitor.timerId = addGuardedTask(first_frame_event::kTimeoutMs, 0, [this, pad, generation] {
    // Both clocks are read when the timer fires, so waiting in the thread's queue does not add to
    // the measured time.
    const int64_t wall = deps_.time->wallMs();
    const int64_t steady = deps_.time->steadyMs();
    thread_->post([this, pad, generation, wall, steady] {
      finishPublicStreamMonitor(pad, generation, false, wall, steady);
    });
  });
}

void BatchControlSessionVornImpl::watchPublicStreamFrameLocked(const std::string& pad, const Leg& leg,
                                                               uint64_t generation) {
  // Runs as a frame callback, so it only takes the lifetime's mutex, notes the time and posts.
  // Finishing needs mutex_ and is left to the session thread. The 0 marks that no timeout
  // happened.
  leg->setOnNextVideoFrame([this, life = timerLifetime_, pad, generation] {
    std::lock_guard<std::mutex> lock(life->mutex);
    if (!life->alive) return;
    const int64_t at = deps_.time->wallMs();
    thread_->post([this, pad, generation, at] { finishPublicStreamMonitor(pad, generation, true, at, 0); });
  });
}

void BatchControlSessionVornImpl::finishPublicStreamMonitor(const std::string& pad, uint64_t generation,
                                                            bool success, int64_t endMs, int64_t timeoutSteadyMs) {
  int64_t started = 0;
  std::string token;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = monitors_.find(pad);
    // The first frame and the timeout race; whichever is handled first sets done, and the other
    // returns here. A monitor that was cancelled or reopened is caught by the lookup or the
    // generation.
    if (found == monitors_.end() || found->second.generation != generation || found->second.done) return;
    Monitor& monitor = found->second;
    monitor.done = true;
    if (monitor.timerId > 0) deps_.time->removeTask(monitor.timerId);
    monitor.timerId = -1;
    if (timeoutSteadyMs > 0) {
      auto leg = legs_.find(pad);
      if (leg != legs_.end()) leg->second->noteFirstFrameTimerTimeout(timeoutSteadyMs);
    }
    started = monitor.start;
    token = config_.token;
  }
  // The setting is read again because it may have changed since the monitor was opened. The report
  // is sent after mutex_ is released.
  if (!reportsOn()) return;
  first_frame_event::Outcome outcome;
  outcome.padCode = pad;
  outcome.success = success;
  outcome.reason = success ? "first_frame" : "timeout";
  // Wall clock milliseconds: a start at 1000 and a first frame at 1850 give 850.
  outcome.costMs = endMs - started;
  outcome.eventTimeMs = deps_.time->wallMs();
  auto done = [](bool ok, unsigned code, const std::string&) {
    debug("BatchControlSessionVornImpl event/open/info/save success={} httpCode={}", ok, code);
  };
  deps_.http->post(deps_.sdkHost() + first_frame_event::kPath, first_frame_event::headers(token),
                   first_frame_event::body(outcome), std::move(done), lifecycleToken_, thread_.get());
}

// The caller holds mutex_. Once the entry is gone, a finish that is already queued finds nothing
// and sends no report.
void BatchControlSessionVornImpl::cancelPublicStreamMonitorLocked(const std::string& pad) {
  auto found = monitors_.find(pad);
  if (found == monitors_.end()) return;
  if (found->second.timerId > 0) deps_.time->removeTask(found->second.timerId);
  monitors_.erase(found);
}

}  // namespace corvane
