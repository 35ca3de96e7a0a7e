/*
 * Runs one Velk batch session for a set of pads, from the token to the destroyed handle. Public
 * calls go through onApiThread and library events are posted to the same thread, while state
 * shared with the frame callback is guarded by frameMutex_. A start reuses the live session when
 * it already covers the pads; otherwise it releases it, then initialises the client, creates a
 * session, sets observers and submits access. Subscriptions wait for the CONNECTED event. Setting
 * observers and releasing both raise callbackGeneration_, which shuts out events of earlier
 * sessions.
 */
#include "batch/velk/BatchControlSessionVelksdkImpl.h"

#include "core/engine/Log.h"
#include "core/media/VideoLevelTables.h"
#include "core/media/WebrtcEngine.h"
#include "corvane/Diagnostics.h"
#include "velk_bridge/VelksdkManager.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace corvane {

namespace {

// Counters for the logs and diagnostics, shared by all batch objects of the process. They are
// atomic since objects can be made and destroyed on different threads.
std::atomic<uint64_t> g_batchObjectSequence{0};
std::atomic<uint64_t> g_liveBatchObjects{0};
std::atomic<uint64_t> g_batchCreateAttempts{0};
std::atomic<uint64_t> g_batchCreatedTotal{0};
std::atomic<uint64_t> g_batchDestroyedTotal{0};
std::atomic<uint64_t> g_liveBatchSessions{0};

// 0 and negative values become 1, and 900 becomes 500.
int32_t clampCapacity(int capacity) { return std::clamp(capacity, 1, 500); }

// A code missing from the table gives the fallback, whose type is also the result type.
template <class Map, class Value>
Value levelOr(const Map& map, int32_t code, Value fallback) {
  auto found = map.find(code);
  return found == map.end() ? fallback : found->second;
}

}  // namespace

BatchControlSessionVelksdkImpl::BatchControlSessionVelksdkImpl(bool cacheCredentials, int capacity)
    : BatchControlSessionVelksdkImpl(cacheCredentials, capacity, Deps()) {}

// The thread and library come from deps_ when given there, else from the engine's signaling thread
// and the real library. Both read the member, since the parameter has been moved from, and so rely
// on deps_ being declared before them.
BatchControlSessionVelksdkImpl::BatchControlSessionVelksdkImpl(bool cacheCredentials, int capacity, Deps deps)
    : deps_(std::move(deps)),
      apiThread_(deps_.apiThread ? deps_.apiThread : WebrtcEngine::getInstance()->signaling_thread()),
      library_(deps_.library ? *deps_.library : VelkBatchLibrary::real()),
      objectNumber_(++g_batchObjectSequence),
      cacheCredentials_(cacheCredentials),
      capacity_(clampCapacity(capacity)),
      alive_(std::make_shared<std::atomic<bool>>(true)) {
  diagnostics::resourceAcquired(diagnostics::RtcResource::VelkBatchObject, this);
  const uint64_t live = ++g_liveBatchObjects;
  info("[BatchControlSessionVelksdkImpl] 构造函数");
  info("[VELKSession] object_created object={} address={} liveObjects={}", objectNumber_,
       static_cast<const void*>(this), live);
}

BatchControlSessionVelksdkImpl::~BatchControlSessionVelksdkImpl() {
  diagnostics::record("velk_batch_destructor", this, callbackGeneration_.load(), 0);
  info("[BatchControlSessionVelksdkImpl] 开始析构");
  // Cleared before the teardown, so that event tasks still queued on the api thread return without
  // touching this object.
  alive_->store(false);
  // A lambda, because it can run in two places: on the api thread through blockingCall, or right
  // here when there is no such thread, when this is that thread, or when the call reports failure.
  auto teardown = [this] {
    // Dropped first, so that nothing in the teardown can reach the observer.
    observer_ = nullptr;
    stopAllOnApiThread();
    client_ = nullptr;
    clientInitialized_ = false;
  };
  // An api thread that has already ended runs nothing: the library must still
  // let go of this object's observers.
  if (!apiThread_ || apiThread_->isCurrent() || !apiThread_->blockingCall(teardown)) teardown();
  const uint64_t live = --g_liveBatchObjects;
  info("[VELKSession] object_destroyed object={} objectCreates={} liveObjects={} liveSessions={}", objectNumber_,
       objectCreates_, live, g_liveBatchSessions.load());
  info("[BatchControlSessionVelksdkImpl] 析构完成");
  diagnostics::resourceReleased(diagnostics::RtcResource::VelkBatchObject, this, 0);
}

// Starts nothing, since a Velk session needs a token: the observer gets error -1 and the current
// state stays as it is.
void BatchControlSessionVelksdkImpl::start(const BatchPhoneConfig& config) {
  error("[MixedBatch] VELK start without token is unsupported, requestId={}, pods={}", config.requestId,
        config.podIdList.size());
  onApiThread([this] { reportError(-1, "VELK token must be provided by MixedBatch"); });
}

void BatchControlSessionVelksdkImpl::startWithToken(const BatchPhoneConfig& config, const std::string& roomToken,
                                                    const std::string& accessInfo) {
  onApiThread([&] { startWithTokenOnApiThread(config, roomToken, accessInfo); });
}

void BatchControlSessionVelksdkImpl::stop(const std::string& pad) {
  onApiThread([&] { stopOnApiThread(pad); });
}

void BatchControlSessionVelksdkImpl::stop(const std::vector<std::string>& pads) {
  // One task for the whole list, so no other task of that thread runs between two of the stops.
  onApiThread([&] {
    info("[stop] 批量停止 {} 个实例", pads.size());
    for (const auto& pad : pads) stopOnApiThread(pad);
  });
}

void BatchControlSessionVelksdkImpl::stopAll() {
  onApiThread([this] { stopAllOnApiThread(); });
}

bool BatchControlSessionVelksdkImpl::contains(const std::string& pad) {
  return onApiThread([&] { return pods_.count(pad) > 0; });
}

void BatchControlSessionVelksdkImpl::setBatchControlObserver(BatchControlObserver* observer) {
  onApiThread([&] {
    debug("[setBatchControlObserver] 设置观察者: {}", observer != nullptr);
    observer_ = observer;
  });
}

// Called on the api thread, where observer_ is also set, so the pointer needs no lock.
void BatchControlSessionVelksdkImpl::reportError(int32_t code, const std::string& message) {
  if (observer_) observer_->onError(code, message);
}

// The steady clock does not jump when the wall clock is changed. Its values are good for
// differences, not as dates; deps_ can supply another clock.
int64_t BatchControlSessionVelksdkImpl::nowMs() const {
  if (deps_.monotonicMs) return deps_.monotonicMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Takes podIdList as the whole new set of pads. The pad state is brought to that set first, and
// only then does the code choose between reuse and rebuild.
void BatchControlSessionVelksdkImpl::startWithTokenOnApiThread(const BatchPhoneConfig& config,
                                                               const std::string& roomToken,
                                                               const std::string& accessInfo) {
  // Refused before any state changes, so a session that is running goes on as before.
  if (config.podIdList.empty() || roomToken.empty() || accessInfo.empty()) {
    info("[MixedBatch] invalid VELK token group, requestId={}, pods={}, roomTokenEmpty={}, roomTokenLength={}, "
         "accessInfoEmpty={}, accessInfoLength={}",
         config.requestId, config.podIdList.size(), roomToken.empty(), roomToken.size(), accessInfo.empty(),
         accessInfo.size());
    reportError(-1, "invalid VELK token group");
    return;
  }
  info("[MixedBatch] VELK start, requestId={}, pods={}, existingPods={}, authorizedPods={}, session={}, "
       "connected={}, unhealthy={}",
       config.requestId, config.podIdList.size(), pods_.size(), authorizedPods_.size(),
       static_cast<const void*>(info_.handle), info_.connected, unhealthy_);
  const std::set<std::string> newPods(config.podIdList.begin(), config.podIdList.end());
  size_t newUnauthorized = 0;
  for (const auto& pad : newPods) newUnauthorized += authorizedPods_.count(pad) == 0 ? 1 : 0;
  // authorizedPods_ is the set the live session was created for, and a stop does not shrink it.
  // After {a, b, c}, a start with {a, c} reuses the session, while {a, d} has one unauthorized pad
  // and rebuilds. On reuse the new token is not passed to the library.
  const bool reuse = info_.handle && !unhealthy_ && newUnauthorized == 0;

  // Pads that were visible and are in the new list stay visible in their old order; sinks and
  // pictures of the departing ones are dropped. All of this is under the lock because frames may
  // be arriving.
  std::vector<std::string> keptVisible;
  {
    std::lock_guard<std::mutex> lock(frameMutex_);
    if (viewportPreview_ && !config.viewportPreview) renderFrames_.clear();
    viewportPreview_ = config.viewportPreview;
    for (const auto& pad : visibleList_)
      if (newPods.count(pad)) keptVisible.push_back(pad);
    visibleList_ = keptVisible;
    for (auto it = sinks_.begin(); it != sinks_.end();) {
      if (newPods.count(it->first)) {
        ++it;
        continue;
      }
      renderFrames_.erase(it->first);
      it = sinks_.erase(it);
    }
    // Rebuilt from the list so that the set and the ordered list name the same pads.
    visible_ = std::set<std::string>(visibleList_.begin(), visibleList_.end());
  }
  pods_ = newPods;
  config_ = config;

  if (reuse) {
    pendingSubscribe_.clear();
    hasPendingSubscribe_ = false;
    info("[MixedBatch] reuse VELK Session, requestId={}, pods={}, authorizedPods={}, connected={}",
         config.requestId, pods_.size(), authorizedPods_.size(), info_.connected);
    if (!accessSubmitted_ && !pods_.empty()) {
      info("[MixedBatch] resume access on reused VELK Session, requestId={}, pods={}", config.requestId,
           pods_.size());
      accessPods("reuse_resume", config.requestId);
    }
    return;
  }

  // Parks the visible pads for the new session, whose CONNECTED event subscribes them again.
  // releaseSession leaves the pending list alone, so setting it before that call is fine.
  pendingSubscribe_ = keptVisible;
  hasPendingSubscribe_ = !keptVisible.empty();
  const char* reason = unhealthy_ ? "session unhealthy" : info_.handle ? "new VELK pods" : "no session";
  info("[MixedBatch] rebuild VELK Session, requestId={}, reason={}, newAuthorizedPods={}", config.requestId, reason,
       newUnauthorized);
  releaseSession();
  if (!client_) initVelkClient();
  // Holds bare pointers into the two strings, which must stay alive through clientInit.
  VelkConfig velkConfig{roomToken.c_str(), accessInfo.c_str(), static_cast<VelkSdkType>(1), false, false, nullptr};
  const int32_t result = library_.clientInit(client_, &velkConfig);
  // A failure here leaves no session handle, so the next start takes the rebuild path again.
  if (result != 0) {
    error("[startWithToken] VelkClient init failed: {}", result);
    reportError(result, "VelkClient init failed");
    return;
  }
  clientInitialized_ = true;
  createAndAccessSession(config, roomToken, accessInfo);
}

// Fetches the client once and keeps it across rebuilds. The destructor just forgets the pointer
// and does not destroy the client.
void BatchControlSessionVelksdkImpl::initVelkClient() {
  if (client_) return;
  VelkClientHandle client = library_.clientGetInstance();
  if (!client) {
    error("[initVelkClient] 获取 VelkClient 实例失败");
    return;
  }
  client_ = client;
  VelksdkManager::getInstance().registerClient(client_);
  library_.clientPrepare(client_, false);
  info("[initVelkClient] VelkClient 实例获取并完成网络预初始化");
}

void BatchControlSessionVelksdkImpl::createAndAccessSession(const BatchPhoneConfig& config,
                                                            const std::string& roomToken,
                                                            const std::string& accessInfo) {
  info("[createAndAccessSession] start, instances: {}", config.podIdList.size());
  // Sessions of the pool are made with this off, as the pool caches the credentials of the whole
  // group itself.
  if (cacheCredentials_) VelksdkManager::getInstance().cacheBatchCredentials(roomToken, accessInfo, config.podIdList);
  if (!clientInitialized_) {
    error("[createAndAccessSession] VelkClient is not initialized");
    reportError(-1, "VelkClient is not initialized");
    return;
  }
  if (pods_.empty()) {
    error("[createAndAccessSession] empty instance list");
    reportError(-1, "empty instance list");
    return;
  }
  // The handle and the reset flags are stored before the observers are set, since
  // setupSessionObservers reads the handle. Access is submitted after that, so its CONNECTED event
  // finds an observer in place.
  if (!info_.handle) {
    VelkSessionHandle handle = createSession("start", config.requestId);
    if (!handle) {
      error("[createAndAccessSession] create Session failed");
      reportError(-1, "create session failed");
      return;
    }
    info_.handle = handle;
    info_.roomToken = roomToken;
    info_.accessInfo = accessInfo;
    info_.connected = false;
    unhealthy_ = false;
    accessSubmitted_ = false;
    // A snapshot of the pads this session is given access to; later starts are compared with it.
    authorizedPods_ = pods_;
    setupSessionObservers(config.requestId);
    info("[createAndAccessSession] Session created");
  }
  info("[createAndAccessSession] access {} instances", pods_.size());
  accessPods("start", config.requestId);
  info("[createAndAccessSession] access submitted; waiting for CONNECTED");
}

// Submits the pads and returns without waiting for the connection, which is reported later as an
// event. Needs a handle and a non-empty pods_.
void BatchControlSessionVelksdkImpl::accessPods(const char* reason, uint64_t requestId) {
  ++accessCount_;
  std::string ids;
  for (const auto& pad : pods_) ids += (ids.empty() ? "" : ",") + pad;  // a set: already in byte order
  info("[VELKSession] access_multi_stream object={} session={} handle={} reason={} requestId={} generation={} "
       "accessCount={} pods={} ids={}",
       objectNumber_, sessionNumber_, static_cast<const void*>(info_.handle), reason, requestId,
       callbackGeneration_.load(), accessCount_, pods_.size(), ids);
  // The pointers lead into the strings of pods_, which must not change until the call returns.
  std::vector<const char*> list;
  for (const auto& pad : pods_) list.push_back(pad.c_str());
  library_.sessionAccessMultiStream(info_.handle, list.data(), static_cast<int>(list.size()));
  accessSubmitted_ = true;
}

// Takes its video settings from config_, so the start must have stored the new config before.
// Returns null on failure and leaves info_ to the caller.
VelkSessionHandle BatchControlSessionVelksdkImpl::createSession(const char* reason, uint64_t requestId) {
  if (!client_) {
    error("[createSession] VelkClient 未初始化");
    return nullptr;
  }
  const auto resolution = g_resolutionMap.find(config_.resolution);
  VelkSessionConfig sessionConfig{};
  // Codes missing from the tables do not fail the start: the width becomes 288, the frame rate 1
  // and the maximum bitrate 200.
  sessionConfig.video_width = resolution == g_resolutionMap.end() ? 288 : resolution->second.first;
  sessionConfig.video_height = -1;
  sessionConfig.fps = levelOr(g_fpsMap, config_.fps, 1);
  sessionConfig.max_bitrate = levelOr(g_bitrateMap, config_.bitrate, 200);
  sessionConfig.min_bitrate = 60;
  sessionConfig.statsInterval = 1;
  sessionConfig.user_id = nullptr;
  sessionConfig.enable_audio = false;
  // The same number doSubscribe cuts its list to, so a switch does not ask for more streams than
  // the session was made for.
  sessionConfig.concurrentStreamingInstances = capacity_;
  sessionConfig.preferred_domain = nullptr;
  sessionConfig.enable_passive_probe = true;
  sessionConfig.session_mode = 0;
  sessionConfig.shared_decoder_count = 0;
  info("[createSession] 设置拉流数量: {}", capacity_);
  // Counts failed attempts too, so it can run ahead of the created total.
  const uint64_t attempt = ++g_batchCreateAttempts;
  diagnostics::record("velk_batch_create_begin", this, attempt, g_liveBatchSessions.load());
  info("[VELKSession] create_begin object={} attempt={} reason={} requestId={} existingHandle={} pods={} "
       "capacity={} liveSessions={}",
       objectNumber_, attempt, reason, requestId, static_cast<const void*>(info_.handle), pods_.size(), capacity_,
       g_liveBatchSessions.load());
  VelkSessionHandle handle = library_.clientCreateSession(client_, &sessionConfig);
  if (!handle) {
    diagnostics::record("velk_batch_create_failed", this, attempt, 0);
    error("[VELKSession] create_failed object={} attempt={} reason={} requestId={}", objectNumber_, attempt, reason,
          requestId);
    error("[createSession] 会话创建失败");
    return nullptr;
  }
  sessionNumber_ = ++g_batchCreatedTotal;
  diagnostics::resourceAcquired(diagnostics::RtcResource::VelkBatchSession, handle);
  ++objectCreates_;
  // accessCount_ and sdkRequestId_ belong to one session and start afresh; objectCreates_ goes on
  // counting over the life of the object.
  accessCount_ = 0;
  sdkRequestId_.clear();
  const uint64_t live = ++g_liveBatchSessions;
  info("[VELKSession] created object={} session={} handle={} reason={} requestId={} objectCreates={} "
       "createdTotal={} destroyedTotal={} liveSessions={}",
       objectNumber_, sessionNumber_, static_cast<const void*>(handle), reason, requestId, objectCreates_,
       g_batchCreatedTotal.load(), g_batchDestroyedTotal.load(), live);
  diagnostics::record("velk_batch_created", this, sessionNumber_, live);
  info("[createSession] 会话创建成功");
  return handle;
}

void BatchControlSessionVelksdkImpl::destroySessionWithDiagnostics(const char* reason) {
  info("[VELKSession] destroy_begin object={} session={} handle={} reason={} sdkRequestId={} accessCount={}",
       objectNumber_, sessionNumber_, static_cast<const void*>(info_.handle), reason, sdkRequestId_, accessCount_);
  // Copied because info_.handle is cleared below, while the last log line still prints the old
  // value to match it with the created line.
  VelkSessionHandle handle = info_.handle;
  library_.clientDestroySession(client_, handle);
  diagnostics::resourceReleased(diagnostics::RtcResource::VelkBatchSession, handle, 0);
  info_.handle = nullptr;
  const uint64_t destroyed = ++g_batchDestroyedTotal;
  const uint64_t live = --g_liveBatchSessions;
  diagnostics::record("velk_batch_destroyed", this, sessionNumber_, live);
  info("[VELKSession] destroyed object={} session={} handle={} reason={} sdkRequestId={} createdTotal={} "
       "destroyedTotal={} liveSessions={}",
       objectNumber_, sessionNumber_, static_cast<const void*>(handle), reason, sdkRequestId_,
       g_batchCreatedTotal.load(), destroyed, live);
  sdkRequestId_.clear();
}

void BatchControlSessionVelksdkImpl::setupSessionObservers(uint64_t requestId) {
  diagnostics::record("velk_batch_observers", this, callbackGeneration_.load(), 0);
  if (!info_.handle) {
    error("[setupSessionObservers] Session无效");
    return;
  }
  // Raised for the new session and stored in its context; events bring the number back for
  // handleEvent to compare.
  const uint64_t generation = ++callbackGeneration_;
  // Contexts are not removed when a session is released, so a late callback still finds its own.
  // Holding them by pointer keeps their addresses fixed while the vector grows.
  callbackContexts_.push_back(std::make_unique<SessionCallbackContext>(SessionCallbackContext{this, generation, requestId}));
  // Both observer structs are kept in info_ and not on the stack, because the library is given
  // their addresses.
  info_.observer = VelkSessionObserver{callbackContexts_.back().get(), &SessionEventCallback, nullptr};
  info_.frameObserver = VelkVideoFrameObserver{this, &VideoFrameCallback};
  library_.sessionSetObserver(info_.handle, &info_.observer);
  library_.sessionSetVideoFrameObserver(info_.handle, &info_.frameObserver);
  info("[setupSessionObservers] Session观察者设置完成");
}

// Ends the session but keeps pods_, sinks_, the visible pads and the pending list, which a rebuild
// goes on to use. With no handle it just resets the state.
void BatchControlSessionVelksdkImpl::releaseSession() {
  diagnostics::record("velk_batch_release_begin", this, callbackGeneration_.load(), 0);
  const uint64_t generation = callbackGeneration_.load();
  const bool wasConnected = info_.connected;
  const size_t allPods = pods_.size();
  // Raised before the session is destroyed, so that its events already queued fail the check in
  // handleEvent.
  ++callbackGeneration_;
  if (info_.handle) {
    // Both observers are detached while the handle is still valid, ahead of the destroy call.
    library_.sessionSetObserver(info_.handle, nullptr);
    library_.sessionSetVideoFrameObserver(info_.handle, nullptr);
  }
  if (client_ && info_.handle) {
    destroySessionWithDiagnostics("release");
    diagnostics::record("velk_batch_sdk_destroyed", this, callbackGeneration_.load(), 0);
  }
  uint64_t received = 0, delivered = 0, invalid = 0, unsupported = 0;
  {
    std::lock_guard<std::mutex> lock(frameMutex_);
    renderFrames_.clear();
    // exchange reads and clears in one step, so a frame counted meanwhile by the callback is not
    // lost between the two.
    received = framesReceived_.exchange(0);
    delivered = framesDelivered_.exchange(0);
    invalid = invalidFrames_.exchange(0);
    unsupported = unsupportedFrames_.exchange(0);
  }
  info_.connected = false;
  unhealthy_ = false;
  accessSubmitted_ = false;
  // A new session has had no switch call yet, so the next doSubscribe must go through even for an
  // unchanged set.
  subscriptionApplied_ = false;
  info_.roomToken.clear();
  info_.accessInfo.clear();
  authorizedPods_.clear();
  ++subscriptionGeneration_;
  recoveryInProgress_ = false;
  lastRecoveryAt_ = lastSwitchAt_ = 0;
  info("[releaseSession] Session已释放 generation={} connected={} allPods={} frameReceived={} frameDelivered={} "
       "invalidFrames={} unsupportedFrames={}",
       generation, wasConnected, allPods, received, delivered, invalid, unsupported);
}

void BatchControlSessionVelksdkImpl::stopOnApiThread(const std::string& pad) {
  info("[stop] 停止实例: {}", pad);
  if (!pods_.count(pad)) {
    warn("[stop] 实例 {} 不在列表中", pad);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(frameMutex_);
    sinks_.erase(pad);
    // No switch is sent here; frames of the pad are dropped by handleFrame from now on. With {a,
    // b} visible, stopping a leaves {b}, and a following subscribe of {b} would look unchanged if
    // this flag were not cleared.
    if (visible_.erase(pad)) subscriptionApplied_ = false;
    visibleList_.erase(std::remove(visibleList_.begin(), visibleList_.end(), pad), visibleList_.end());
    renderFrames_.erase(pad);
    frameHealth_.erase(pad);
  }
  // The pad leaves pods_ but stays in authorizedPods_, so a later start that names it again can
  // reuse the session.
  pods_.erase(pad);
  auto& list = config_.podIdList;
  list.erase(std::remove(list.begin(), list.end(), pad), list.end());
  if (pods_.empty() && info_.handle)
    info("[stop] 当前无活动实例，保留Session等待复用，authorizedPods={}", authorizedPods_.size());
  debug("[stop] 实例 {} 已停止", pad);
}

// Unlike stopping the last pad, which keeps the session for reuse, this destroys it, and the next
// start has to create another.
void BatchControlSessionVelksdkImpl::stopAllOnApiThread() {
  info("[stopAll] 停止所有实例");
  {
    std::lock_guard<std::mutex> lock(frameMutex_);
    sinks_.clear();
    visible_.clear();
    visibleList_.clear();
    renderFrames_.clear();
    frameHealth_.clear();
  }
  pods_.clear();
  config_.podIdList.clear();
  pendingSubscribe_.clear();
  hasPendingSubscribe_ = false;
  ++subscriptionGeneration_;
  recoveryInProgress_ = false;
  lastRecoveryAt_ = lastSwitchAt_ = 0;
  if (info_.handle) releaseSession();
  debug("[stopAll] 所有实例已停止");
}

// Copies what it needs and hands the event to the api thread. The text is copied because data is
// not relied on after the return; null becomes an empty string.
void BatchControlSessionVelksdkImpl::SessionEventCallback(void* userData, VelkSessionEvent event, const char* data) {
  auto* context = static_cast<SessionCallbackContext*>(userData);
  if (!context || !context->owner) return;
  BatchControlSessionVelksdkImpl* owner = context->owner;
  if (event != VELK_EVENT_CLIENT_STATS)
    diagnostics::record("velk_batch_event_queued", owner, context->generation, static_cast<uint64_t>(event));
  auto task = [owner, alive = owner->alive_, generation = context->generation, requestId = context->requestId,
               event = static_cast<int>(event), text = std::string(data ? data : "")] {
    // The task has its own share of the flag, so it can be read after the owner is gone. The owner
    // itself is touched only when the flag is still set.
    if (!alive->load()) return;
    owner->handleEvent(generation, requestId, event, text);
  };
  // Without an api thread the event is handled at once, on the thread that made the callback.
  if (owner->apiThread_)
    owner->apiThread_->post(std::move(task));
  else
    task();
}

void BatchControlSessionVelksdkImpl::handleEvent(uint64_t generation, uint64_t requestId, int event,
                                                 const std::string& data) {
  // If a session was set up at generation 2, its release makes the counter 3 and the next setup 4,
  // so late events that still carry 2 end here.
  if (generation != callbackGeneration_.load()) {
    debug("[SessionEventCallback] 忽略旧 Session 事件，generation: {}", generation);
    return;
  }
  if (event == VELK_EVENT_CLIENT_STATS) return;
  info("[SessionEventCallback] Session事件: {} - {}", event, data);
  switch (event) {
    case VELK_EVENT_STATE_CONNECTED: {
      info("[SessionEventCallback] Session连接成功，可以开始订阅视频流");
      // Set before executePendingSubscribe, because doSubscribe refuses to work on a session that
      // is not connected.
      info_.connected = true;
      unhealthy_ = false;
      // Zeroed, and used just when the library reports success; otherwise the id is left empty.
      char buffer[256] = {};
      sdkRequestId_ = library_.sessionGetRequestId(info_.handle, buffer, sizeof(buffer)) ? std::string(buffer) : "";
      info("[VELKSession] connected object={} session={} handle={} requestId={} sdkRequestId={}", objectNumber_,
           sessionNumber_, static_cast<const void*>(info_.handle), requestId, sdkRequestId_);
      executePendingSubscribe();
      break;
    }
    case VELK_EVENT_STATE_CLOSED:
      info("[VELKSession] closed object={} session={} handle={} requestId={} sdkRequestId={} generation={}",
           objectNumber_, sessionNumber_, static_cast<const void*>(info_.handle), requestId, sdkRequestId_,
           generation);
      error("[SessionEventCallback] Session断开: {}", data);
      // The handle is not released here. Subscriptions are parked from now on, and unhealthy_
      // makes the next start rebuild even for pads already authorized.
      info_.connected = false;
      unhealthy_ = true;
      break;
    // Concerns one instance and is only logged: the session stays connected and healthy.
    case VELK_EVENT_STREAMING_DISCONNECT:
      error("[VELKStream] instance disconnected: {}", data);
      break;
    default: {
      // The library may have no name for the event, so null is replaced before logging.
      const char* name = library_.sessionEventToString(event);
      debug("[SessionEventCallback] Session事件: {}", name ? name : "");
    }
  }
}

}  // namespace corvane
