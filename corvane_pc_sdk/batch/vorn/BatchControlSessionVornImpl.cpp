/*
 * Keeps one preview leg per requested pad and carries it from creation through a queued start to
 * its stop or rebuild. A start is posted to the session thread, which builds the legs and asks for
 * their tokens; settled tokens become entries in pendingStarts_, and the pump starts them in order
 * while fewer legs are connecting than the window allows. A leg that dies is dropped in
 * onClientTerminated, which may ask for credentials for a successor. Callers on other threads
 * change the same maps under mutex_, so session-thread steps look a leg up again after letting go
 * of the lock.
 */
#include "batch/vorn/BatchControlSessionVornImpl.h"

#include "batch/PadPhoneConfig.h"
#include "batch/vorn/VornRtcPreviewLeg.h"
#include "client/ClientTime.h"
#include "core/engine/ConfigUtil.h"
#include "core/engine/Log.h"
#include "core/http/AsyncCurlClient.h"
#include "core/media/WebrtcEngine.h"
#include "corvane/GroupControl.h"
#include "group_control/VornGroupControl.h"
#include "rtc/TaskThread.h"
#include "vorn/VornSessionBatcher.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace corvane {

namespace {

constexpr int kPumpRearmMs = 200;
constexpr int kMaxStartsPerPump = 64;

// On unless VORN_SHARD_MODE is exactly "off": unset, empty or "OFF" all leave it on. The static
// reads the environment at the first call, so later changes have no effect.
bool shardModeOn() {
  static const bool on = [] {
    const char* mode = std::getenv("VORN_SHARD_MODE");
    return !(mode && std::strcmp(mode, "off") == 0);
  }();
  return on;
}

}  // namespace

BatchControlSessionVornImpl::BatchControlSessionVornImpl(bool standalone)
    : BatchControlSessionVornImpl(standalone, Deps()) {}

BatchControlSessionVornImpl::BatchControlSessionVornImpl(bool standalone, Deps deps)
    : deps_(std::move(deps)), standalone_(standalone), thread_(rtc::TaskThread::create("batch_control_vorn_thread")) {
  // Only dependencies left empty are filled in, so a caller can replace one and keep the rest.
  // This has to come before the calls further down, which use deps_ without checking it.
  if (!deps_.http) deps_.http = AsyncCurlClient::instance();
  if (!deps_.sdkHost) deps_.sdkHost = [] { return ConfigUtil::instance()->getSdkHost(); };
  if (!deps_.time) deps_.time = SdkClientTime::instance();
  if (!deps_.makeLeg)
    deps_.makeLeg = [](const PhoneConfig& config) -> std::shared_ptr<VornPreviewLeg> {
      return std::make_shared<VornRtcPreviewLeg>(config, shardModeOn());
    };
  if (!deps_.setGroupStreamType)
    deps_.setGroupStreamType = [](int type) { GroupControl::instance()->setStreamType(type); };
  if (!deps_.setExpectedLegs)
    deps_.setExpectedLegs = [](size_t total) { VornSessionBatcher::instance()->setExpectedTotal(total); };
  if (!deps_.groupControl) deps_.groupControl = GroupControl::instance();
  thread_->start();
  if (standalone_) deps_.setGroupStreamType(4);
  group_ = std::make_shared<VornGroupControl>(deps_.groupControl);
  deps_.groupControl->registerVornGroupControl(group_);
  lifecycleToken_ = deps_.http->registerLifecycle();
  const char* probe = std::getenv("VORN_LINK_PROBE");
  // Only the exact value "1" schedules the probes; unset, "0" or "true" does not.
  if (probe && std::strcmp(probe, "1") == 0) {
    scheduleLinkProbe();
    scheduleLegLinkProbe();
  }
  schedulePublisherHeal();
}

BatchControlSessionVornImpl::~BatchControlSessionVornImpl() {
  {
    // Taking this mutex waits for a guarded timer task or a postIfAlive that is already running,
    // and later ones see alive as false. It must come first, because those callbacks use the
    // session through a raw pointer. thread_ is stopped last, after stopAll has emptied the maps.
    std::lock_guard<std::mutex> lock(timerLifetime_->mutex);
    timerLifetime_->alive = false;
  }
  stopping_ = true;
  deps_.groupControl->unregisterVornGroupControl(group_);
  deps_.http->unregisterLifecycle(lifecycleToken_);
  stopAll();
  thread_->stop();
}

// Legs outlive the session: their callbacks hold the lifetime, not the
// session, and touch the session only while the lifetime says it lives.
bool BatchControlSessionVornImpl::postIfAlive(const std::shared_ptr<TimerLifetime>& life,
                                              BatchControlSessionVornImpl* self, std::function<void()> task) {
  // The post happens under the lock, not after it: otherwise the destructor could run between the
  // check and the use of self.
  std::lock_guard<std::mutex> lock(life->mutex);
  return life->alive && self->thread_->post(std::move(task));
}

// The task runs with the lifetime mutex held, which keeps the destructor waiting until it returns.
// It should therefore be short and must not call postIfAlive, which would lock the same
// non-recursive mutex again.
int BatchControlSessionVornImpl::addGuardedTask(int delayMs, int repeatMs, std::function<void()> task) {
  auto guarded = [this, life = timerLifetime_, task = std::move(task)] {
    std::lock_guard<std::mutex> lock(life->mutex);
    if (!life->alive || stopping_) return;
    task();
  };
  return deps_.time->addTask(delayMs, std::move(guarded), repeatMs);
}

void BatchControlSessionVornImpl::releaseOnLegThread(std::vector<Leg> legs, bool stopThem) {
  if (legs.empty()) return;
  rtc::TaskThread* target = deps_.legThread ? deps_.legThread : WebrtcEngine::getInstance()->signaling_thread();
  auto task = [legs = std::move(legs), stopThem]() mutable {
    if (stopThem)
      for (auto& leg : legs) leg->stop();
    legs.clear();
  };
  // The task is not moved into post, so it can still be called if there is no target thread or the
  // post is refused. The legs are then stopped and dropped on the calling thread.
  if (target && target->post(task)) return;
  task();
}

// ---- start and legs ----

void BatchControlSessionVornImpl::start(const BatchPhoneConfig& config) {
  thread_->post([this, config] { handleStart(config); });
}

void BatchControlSessionVornImpl::handleStart(const BatchPhoneConfig& config) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = config;
  }
  for (const auto& pad : config.podIdList) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A ban outlasts start rounds: the pad is passed over here until stopAll clears bannedPads_.
      // For other pads a new start also forgets earlier rebuild attempts, giving them the full
      // budget again.
      if (bannedPads_.count(pad)) continue;
      requestedPads_.insert(pad);
      rebuildAttempts_.erase(pad);
    }
    ensureVornClient(pad);
  }
  reqBatchStart(config);
}

// Does nothing if the pad is no longer requested or already has a leg, so it can be called
// repeatedly. The leg is made without the mutex, which is why both conditions are tested a second
// time before it is stored.
void BatchControlSessionVornImpl::ensureVornClient(const std::string& pad) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!requestedPads_.count(pad) || legs_.count(pad)) return;
  }
  Leg leg = deps_.makeLeg(padPhoneConfig(config_, pad));
  if (!leg) return;
  // The callbacks are stored in the leg itself; a shared pointer captured there would be a cycle
  // that keeps the leg alive for good.
  std::weak_ptr<VornPreviewLeg> weak = leg;
  leg->setTerminateCallback([this, life = timerLifetime_, pad, weak](int code, const std::string& reason) {
    postIfAlive(life, this, [this, pad, weak, code, reason] {
      if (auto current = weak.lock()) onClientTerminated(pad, current, code, reason);
    });
  });
  leg->setRebuildCallback([this, life = timerLifetime_, pad, weak] {
    postIfAlive(life, this, [this, pad, weak] { onRebuildRequest(pad, weak); });
  });
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (requestedPads_.count(pad) && !legs_.count(pad)) {
      // Settings given while the pad had no leg were only remembered, so a new or rebuilt leg
      // receives them here, before it becomes visible in legs_.
      leg->setRetainLastVideoFrame(retainPreviewFrames_);
      auto demand = previewDemand_.find(pad);
      if (demand != previewDemand_.end()) leg->setPreviewDemand(demand->second);
      legs_[pad] = leg;
      auto monitor = monitors_.find(pad);
      // A first-frame watch that is still open moves to the new leg under its old generation, so a
      // rebuild continues the watch instead of opening another.
      if (monitor != monitors_.end() && !monitor->second.done)
        watchPublicStreamFrameLocked(pad, leg, monitor->second.generation);
      return;
    }
  }
  // Lost the race: never started, released where legs go.
  releaseOnLegThread({std::move(leg)}, false);
}

// At most one pump is outstanding. While a delayed one is armed, a call with now set changes
// nothing, so a fresh entry may wait up to 200 ms. An empty queue arms nothing.
void BatchControlSessionVornImpl::schedulePump(bool now) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pumpScheduled_ || pendingStarts_.empty()) return;
    pumpScheduled_ = true;
  }
  if (now) {
    thread_->post([this] { pumpStartQueue(); });
    return;
  }
  addGuardedTask(kPumpRearmMs, 0, [this] { thread_->post([this] { pumpStartQueue(); }); });
}

// Adjusts the window from how quickly answered legs opened their data channel, then starts queued
// legs until the window is full. The flag is cleared first so that the schedulePump call at the
// end can arm the next pass.
void BatchControlSessionVornImpl::pumpStartQueue() {
  int building = 0;
  int window = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pumpScheduled_ = false;
    int fast = 0, slow = 0;
    const int64_t now = deps_.time->wallMs();
    for (const auto& [pad, leg] : legs_) {
      const bool open = leg->dataChannelOpen();
      const bool started = leg->started();
      const bool closing = leg->closing();
      if (started && !open && !closing) ++building;
      const int64_t answer = leg->answerWallMs();
      if (answer <= 0) continue;
      // Each answer counts once: the stored answer time marks it as seen, and a rebuilt leg with a
      // new answer time is counted afresh.
      auto classified = classifiedAnswers_.find(pad);
      if (classified != classifiedAnswers_.end() && classified->second == answer) continue;
      if (open) {
        // With an answer at 10000, a channel open at 10800 is fast and one at 12300 is slow. One
        // at 11500 is neither, but is still marked as counted.
        const int64_t took = leg->channelOpenWallMs() - answer;
        if (took <= 1000)
          ++fast;
        else if (took >= 2000)
          ++slow;
        classifiedAnswers_[pad] = answer;
      } else if (started && !closing && answer <= now - 2000) {
        // A channel that is still shut 2000 ms after the answer counts as slow now, without
        // waiting for it to open.
        ++slow;
        classifiedAnswers_[pad] = answer;
      }
    }
    const int old = legWindow_;
    int unclamped = old;
    // One slow leg outweighs any number of fast ones. The window halves, 64 to 32 to 16 and no
    // lower; without slow legs it grows by the number of fast ones, so 32 with 5 fast becomes 37,
    // up to 64.
    if (slow > 0) {
      legWindow_ = std::max(old / 2, kMinWindow);
    } else {
      unclamped = old > kMaxWindow - 1 ? kMaxWindow : old + fast;
      legWindow_ = std::min(unclamped, kMaxWindow);
    }
    if (legWindow_ != old && (slow > 0 || unclamped >= kMaxWindow))
      info("BatchControlSessionVornImpl leg window {} -> {} (fast={} slow={})", old, legWindow_, fast, slow);
    window = legWindow_;
  }
  for (int taken = 0; building < window && taken < kMaxStartsPerPump; ++taken) {
    PendingStart entry;
    std::string pad;
    Leg leg;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (pendingStarts_.empty()) break;
      // The lowest order wins; on a tie the strict comparison keeps the pad that comes first in
      // the map.
      auto first = pendingStarts_.begin();
      for (auto it = pendingStarts_.begin(); it != pendingStarts_.end(); ++it)
        if (it->second.order < first->second.order) first = it;
      pad = first->first;
      entry = std::move(first->second);
      pendingStarts_.erase(first);
      auto found = legs_.find(pad);
      if (found != legs_.end()) leg = found->second;
    }
    // The pad lost its leg while queued. Its entry is already gone and uses up one of the 64
    // turns, but no place in the window.
    if (!leg) continue;
    debug("BatchControlSessionVornImpl queued start pad={} order={}", pad, entry.order);
    leg->start(entry.appId, entry.roomCode, entry.roomToken, entry.token, entry.accessInfo);
    ++building;
  }
  schedulePump(false);
}

void BatchControlSessionVornImpl::onClientTerminated(const std::string& pad, const Leg& leg, int code,
                                                     const std::string& reason) {
  error("BatchControlSessionVornImpl client terminated pad={} code={} reason={}", pad, code, reason);
  bool banned = false;
  int attempt = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = legs_.find(pad);
    // A termination can arrive after the pad was stopped or given a new leg. Comparing the leg
    // itself, not just the pad, keeps a late report from removing the successor.
    if (!requestedPads_.count(pad) || found == legs_.end() || found->second != leg) return;
    banned = leg->banned();
    if (banned) {
      cancelPublicStreamMonitorLocked(pad);
      bannedPads_.insert(pad);
      requestedPads_.erase(pad);
      pendingStarts_.erase(pad);
    }
    // A leg whose channel once opened clears the count, so the budget limits failures in a row
    // rather than over the pad's lifetime.
    if (leg->channelOpenWallMs() > 0) rebuildAttempts_.erase(pad);
    legs_.erase(found);
    accessInfo_.erase(pad);
    if (!banned && code != -2) {
      int& attempts = rebuildAttempts_[pad];
      // Three failures in a row give attempts 1, 2 and 3; on the fourth, attempt stays 0, which
      // below means the budget is spent.
      if (attempts < kRebuildBudget) attempt = ++attempts;
    }
  }
  releaseOnLegThread({leg}, false);
  if (banned) return;
  // Unlike a leg that reports banned(), this code leaves the pad requested and out of bannedPads_,
  // so the next start may try it again.
  if (code == -2) {
    warn("BatchControlSessionVornImpl pad={} banned, not rebuilding", pad);
    return;
  }
  if (attempt == 0) {
    error("BatchControlSessionVornImpl pad={} rebuild budget exhausted, wait for next start round", pad);
    return;
  }
  info("BatchControlSessionVornImpl rebuilding leg pad={} attempt={}", pad, attempt);
  reqPadStart(pad);
}

// ---- pad operations on the caller's thread ----

void BatchControlSessionVornImpl::stop(const std::string& pad) {
  Leg leg;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelPublicStreamMonitorLocked(pad);
    // Withdrawing the request also stops ensureVornClient from storing a leg it is building at
    // this moment.
    requestedPads_.erase(pad);
    previewDemand_.erase(pad);
    pendingStarts_.erase(pad);
    auto found = legs_.find(pad);
    if (found != legs_.end()) {
      leg = std::move(found->second);
      legs_.erase(found);
    }
  }
  if (!leg) return;
  // The leg's stop is only posted to another thread, so the sinks are detached here; otherwise the
  // leg could still hold them after this call returns.
  leg->setVideoSink(nullptr);
  leg->setOverlayVideoSink(nullptr);
  releaseOnLegThread({std::move(leg)}, true);
}

void BatchControlSessionVornImpl::stop(const std::vector<std::string>& pads) {
  for (const auto& pad : pads) stop(pad);
}

void BatchControlSessionVornImpl::stopAll() {
  std::vector<Leg> legs;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!monitors_.empty()) cancelPublicStreamMonitorLocked(monitors_.begin()->first);
    requestedPads_.clear();
    // Only this call lifts bans; stopping a single pad leaves its ban in place.
    bannedPads_.clear();
    pendingStarts_.clear();
    previewDemand_.clear();
    for (auto& entry : legs_) legs.push_back(std::move(entry.second));
    legs_.clear();
  }
  for (auto& leg : legs) {
    leg->setVideoSink(nullptr);
    leg->setOverlayVideoSink(nullptr);
  }
  releaseOnLegThread(std::move(legs), true);
}

bool BatchControlSessionVornImpl::contains(const std::string& pad) {
  std::lock_guard<std::mutex> lock(mutex_);
  return legs_.count(pad) > 0;
}

int64_t BatchControlSessionVornImpl::lastFrameMs(const std::string& pad) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = legs_.find(pad);
  return found == legs_.end() ? 0 : found->second->lastFrameMs();
}

uint64_t BatchControlSessionVornImpl::decodedFrameCount(const std::string& pad) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = legs_.find(pad);
  return found == legs_.end() ? 0 : found->second->decodedFrames();
}

void BatchControlSessionVornImpl::dumpLegStats(const std::string& pad) {
  Leg leg;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = legs_.find(pad);
    if (found != legs_.end()) leg = found->second;
  }
  if (leg) leg->logSubStats();
}

void BatchControlSessionVornImpl::subscribe(const std::string& pad) {
  Leg leg;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = legs_.find(pad);
    if (found == legs_.end()) return;
    leg = found->second;
    if (!monitors_.count(pad)) openMonitorLocked(pad, leg);
  }
  if (leg->enableVideoChecked(true)) return;
  if (leg->closing()) {
    warn("BatchControlSessionVornImpl subscribe hit terminated leg pad={}", pad);
    // Sent through the ordinary termination path, so a dead leg is rebuilt within the same budget.
    // If its own report got there first, the identity check drops this one.
    thread_->post([this, pad, leg] { onClientTerminated(pad, leg, -1, "subscribe on terminated leg"); });
    return;
  }
  warn("BatchControlSessionVornImpl subscribe deferred (leg connecting) pad={}", pad);
}

void BatchControlSessionVornImpl::subscribe(const std::vector<std::string>& pads) {
  for (const auto& pad : pads) subscribe(pad);
}

void BatchControlSessionVornImpl::unsubscribe(const std::string& pad) {
  Leg leg;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelPublicStreamMonitorLocked(pad);
    auto found = legs_.find(pad);
    if (found != legs_.end()) leg = found->second;
  }
  if (leg) leg->enableVideoChecked(false);
}

void BatchControlSessionVornImpl::setVideoSink(const std::string& pad, VideoRenderSink* sink) {
  Leg leg;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = legs_.find(pad);
    if (found == legs_.end()) return;
    leg = found->second;
  }
  info("BATCH SINK ATTACH pad={} sink={}", pad, sink ? "set" : "null");
  leg->setVideoSink(sink);
}

void BatchControlSessionVornImpl::setOverlaySink(const std::string& pad, VideoRenderSink* sink) {
  Leg leg;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = legs_.find(pad);
    if (found == legs_.end()) return;
    leg = found->second;
  }
  info("BATCH OVERLAY SINK pad={} sink={}", pad, sink ? "set" : "null");
  leg->setOverlayVideoSink(sink);
}

void BatchControlSessionVornImpl::setBatchControlObserver(BatchControlObserver* observer) {
  // observer_ belongs to the session thread. Waiting for that thread means no result call to the
  // previous observer is still running there when this returns.
  thread_->blockingCall([this, observer] { observer_ = observer; });
}

int32_t BatchControlSessionVornImpl::buildingLegs() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counts queued starts plus started legs whose channel is not open yet. A leg still waiting for
  // its token is in neither group.
  int32_t building = static_cast<int32_t>(pendingStarts_.size());
  for (const auto& entry : legs_)
    if (entry.second->started() && !entry.second->dataChannelOpen() && !entry.second->closing()) ++building;
  return building;
}

void BatchControlSessionVornImpl::setRetainPreviewFrames(bool retain) {
  std::lock_guard<std::mutex> lock(mutex_);
  retainPreviewFrames_ = retain;
  for (const auto& entry : legs_) entry.second->setRetainLastVideoFrame(retain);
}

void BatchControlSessionVornImpl::setPreviewDemand(const std::string& pad, int64_t demand) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Zero or less forgets the remembered value, so later legs start without one, but it is still
  // passed on to the live leg.
  if (demand > 0)
    previewDemand_[pad] = demand;
  else
    previewDemand_.erase(pad);
  auto found = legs_.find(pad);
  if (found != legs_.end()) found->second->setPreviewDemand(demand);
}

int BatchControlSessionVornImpl::legWindow() {
  std::lock_guard<std::mutex> lock(mutex_);
  return legWindow_;
}

std::string BatchControlSessionVornImpl::accessInfoOf(const std::string& pad) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = accessInfo_.find(pad);
  return found == accessInfo_.end() ? std::string() : found->second;
}

}  // namespace corvane
