/*
 * Runs the ByteRTC previews of a batch: startWithToken joins one group control room, then each
 * subscribed pad gets a public engine and a first-frame watch. Work on the pads, watches and room
 * identity is moved to the object's own thread, which stands in for a lock. startWithToken has to
 * come first, as it supplies the room, user and token. A watch ends by frame, timeout or
 * cancellation, and only the first two lead to a traffic event. Timer and room callbacks can
 * outlive the object, so they hold a lifetime flag and a weak relay.
 */
#include "batch/bytertc/BatchControlSessionBytertcImpl.h"

#include "batch/BatchControlErrorRelay.h"
#include "batch/FirstFrameTrafficEvent.h"
#include "bytertc/VideoEngineManager.h"
#include "client/ClientTime.h"
#include "core/engine/ConfigUtil.h"
#include "core/engine/Log.h"
#include "core/http/AsyncCurlClient.h"
#include "rtc/TaskThread.h"

#include <utility>

namespace corvane {

namespace {

constexpr const char* kStartRefused = "ByteRTC token must be provided by MixedBatch";
constexpr const char* kInvalidGroup = "invalid ByteRTC token group";
constexpr const char* kIdentityChanged = "ByteRTC appId, roomCode or userId changed";

VideoEngineManager& engines() { return VideoEngineManager::getInstance(); }

// The user id comes from the batch config, not the group, so it is not checked here.
bool validGroup(const BatchRtcTokenGroup& group) {
  return group.streamType == 1 && !group.padCodes.empty() && !group.appId.empty() && !group.roomCode.empty() &&
         !group.roomToken.empty();
}

}  // namespace

BatchControlSessionBytertcImpl::BatchControlSessionBytertcImpl(std::string appId)
    : BatchControlSessionBytertcImpl(std::move(appId), Deps()) {}

BatchControlSessionBytertcImpl::BatchControlSessionBytertcImpl(std::string appId, Deps deps)
    : deps_(std::move(deps)),
      errorRelay_(std::make_shared<BatchControlErrorRelay>()),
      appId_(std::move(appId)),
      thread_(rtc::TaskThread::create("batch_control_video_thread")) {
  // Each dependency the caller left empty falls back to the process-wide instance.
  if (!deps_.http) deps_.http = AsyncCurlClient::instance();
  if (!deps_.sdkHost) deps_.sdkHost = [] { return ConfigUtil::instance()->getSdkHost(); };
  if (!deps_.time) deps_.time = SdkClientTime::instance();
  if (!deps_.joinRoom)
    deps_.joinRoom = [](const std::string& appId, const std::string& roomCode, const std::string& token,
                        const std::string& userId, const std::vector<std::string>& pads,
                        GroupControl::ErrorCallback onError) {
      GroupControl::instance()->createAndJoinGroupControlRoom(appId, roomCode, token, userId, pads,
                                                              std::move(onError));
    };
  if (!deps_.removePod) deps_.removePod = [](const std::string& pad) { GroupControl::instance()->removeGroupControlPod(pad); };
  if (!deps_.leaveRoom)
    deps_.leaveRoom = [](const std::string& appId, const std::string& roomCode, const std::string& userId) {
      GroupControl::instance()->leaveRoom(appId, roomCode, userId);
    };
  thread_->start();
  lifecycleToken_ = deps_.http->registerLifecycle();
  debug("BatchControlSessionBytertcImpl created");
}

BatchControlSessionBytertcImpl::~BatchControlSessionBytertcImpl() {
  debug("BatchControlSessionBytertcImpl destroying");
  // Done first, while thread_ still runs, because the setter waits on that thread; afterwards
  // neither reportError nor the relay calls the observer.
  setBatchControlObserver(nullptr);
  {
    // Taking the mutex waits for a timer callback that is already inside it; a later one sees
    // alive as false and leaves thread_ alone.
    std::lock_guard<std::mutex> lock(lifetime_->mutex);
    lifetime_->alive = false;
  }
  thread_->blockingCall([this] {
    for (auto& entry : monitors_) {
      if (entry.second.timerTaskId > 0) deps_.time->removeTask(entry.second.timerTaskId);
      entry.second.timerTaskId = -1;
    }
    // The engines hold this object as a raw observer pointer, so it must be taken out of each one
    // before the object goes.
    for (const auto& entry : subscribed_) {
      if (!entry.second) continue;
      if (auto engine = engines().getPublicEngineIfExists(appId_, entry.first))
        engine->setVideoEngineObserver(entry.first, nullptr);
    }
    // Frame and timeout tasks queued behind this one see the flag and return.
    closing_ = true;
  });
  // Comes before the thread stops, since the event posts were given thread_ as a raw pointer.
  deps_.http->unregisterLifecycle(lifecycleToken_);
  thread_->stop();
}

void BatchControlSessionBytertcImpl::reportError(int32_t code, const std::string& message) {
  if (observer_) observer_->onError(code, message);
}

void BatchControlSessionBytertcImpl::start(const BatchPhoneConfig& config) {
  thread_->post([this, requestId = config.requestId, pods = config.podIdList.size()] {
    error("[MixedBatch] ByteRTC start without token is unsupported, requestId={}, pods={}", requestId, pods);
    reportError(-1, kStartRefused);
  });
}

void BatchControlSessionBytertcImpl::startWithToken(const BatchPhoneConfig& config, const BatchRtcTokenGroup& group) {
  thread_->post([this, config, group] { handleStartWithToken(config, group); });
}

// May be called again with the same identity to add pads. A different room or user is refused
// until stopAll clears the old one, even if every pad was stopped singly.
void BatchControlSessionBytertcImpl::handleStartWithToken(const BatchPhoneConfig& config,
                                                          const BatchRtcTokenGroup& group) {
  info("[MixedBatch] ByteRTC start, requestId={}, roomId={}, pods={}, existingPods={}", config.requestId,
       group.roomCode, group.padCodes.size(), pods_.size());
  if (!validGroup(group)) {
    reportError(-1, kInvalidGroup);
    return;
  }
  // The app id counts as changed only while pads are held: an object made with "A" accepts a first
  // group with "B", but refuses "C" once pads of "B" are in.
  const bool appChanged = !appId_.empty() && appId_ != group.appId && !pods_.empty();
  const bool roomChanged = !roomCode_.empty() && roomCode_ != group.roomCode;
  const bool userChanged = !userId_.empty() && userId_ != config.userId;
  if (appChanged || roomChanged || userChanged) {
    reportError(-1, kIdentityChanged);
    return;
  }
  appId_ = group.appId;
  roomCode_ = group.roomCode;
  userId_ = config.userId;
  config_ = config;
  // The room callback captures only a weak relay, never this object, so a late error is dropped
  // instead of reaching freed memory.
  std::weak_ptr<BatchControlErrorRelay> relay = errorRelay_;
  auto onRoomError = [relay](int code, const std::string& message) {
    BatchControlErrorRelay::relay(relay, code, message);
  };
  deps_.joinRoom(group.appId, group.roomCode, group.roomToken, config.userId, group.padCodes, std::move(onRoomError));
  pods_.insert(group.padCodes.begin(), group.padCodes.end());
}

// A pad never seen and a pad marked false after unsubscribe both count as not subscribed.
bool BatchControlSessionBytertcImpl::isSubscribed(const std::string& pad) const {
  auto found = subscribed_.find(pad);
  return found != subscribed_.end() && found->second;
}

void BatchControlSessionBytertcImpl::subscribe(const std::string& pad) {
  thread_->post([this, pad] { handleSubscribe(pad); });
}

void BatchControlSessionBytertcImpl::handleSubscribe(const std::string& pad) {
  if (isSubscribed(pad)) return;
  // Marked before the watch begins, because the watch is refused for a pad that is not subscribed.
  subscribed_[pad] = true;
  auto engine = engines().getPublicEngine(appId_, pad);
  if (!engine) return;
  debug("BatchControlVideoImpl::subscribe {}", pad);
  // The observer goes in before the subscription so that no early frame is missed. A frame that
  // comes before the watch is set up does no harm: its callback only posts a task, which runs
  // after this one and finds the watch waiting.
  engine->setVideoEngineObserver(pad, this);
  engine->subscribePublic(pad);
  beginPublicStreamFirstFrameMonitor(pad);
}

void BatchControlSessionBytertcImpl::beginPublicStreamFirstFrameMonitor(const std::string& pad) {
  if (closing_ || !isSubscribed(pad) || !ConfigUtil::instance()->is_public_stream_report_enabled()) return;
  PublicFirstFrameMonitor& monitor = monitors_[pad];
  if (monitor.timerTaskId > 0) {
    deps_.time->removeTask(monitor.timerTaskId);
    monitor.timerTaskId = -1;
  }
  // Marks older timeout tasks as stale: if a watch began as generation 5 and is begun again as 6,
  // a queued check carrying 5 is ignored.
  ++monitor.generation;
  // States: 0 cancelled, 1 waiting, 2 first frame seen, 3 timed out. Only state 1 can lead to a
  // report.
  monitor.state = 1;
  monitor.startedAtMs = deps_.time->wallMs();
  if (auto engine = engines().getPublicEngineIfExists(appId_, pad)) engine->resetPublicFirstFrameGate(pad);
  // The task only posts the check, and only while this object lives.
  auto timeout = [this, lifetime = lifetime_, pad, generation = monitor.generation] {
    // Held across the post as well, so the destructor cannot go on to stop the thread between the
    // check and the post.
    std::lock_guard<std::mutex> lock(lifetime->mutex);
    if (!lifetime->alive) return;
    thread_->post([this, pad, generation] { onPublicStreamFirstFrameWatchTimeout(pad, generation); });
  };
  monitor.timerTaskId = deps_.time->addTask(first_frame_event::kTimeoutMs, std::move(timeout), 0);
}

// The entry stays in the map so that its generation keeps counting. Removing the timer is not
// enough, since its check may already be queued; the new generation disarms that one.
void BatchControlSessionBytertcImpl::cancelPublicStreamFirstFrameMonitor(const std::string& pad) {
  auto found = monitors_.find(pad);
  if (found == monitors_.end()) return;
  PublicFirstFrameMonitor& monitor = found->second;
  if (monitor.timerTaskId > 0) deps_.time->removeTask(monitor.timerTaskId);
  monitor.timerTaskId = -1;
  monitor.state = 0;
  ++monitor.generation;
}

void BatchControlSessionBytertcImpl::onPublicStreamFirstFrameWatchTimeout(const std::string& pad,
                                                                         int32_t generation) {
  if (closing_) return;
  auto found = monitors_.find(pad);
  if (found == monitors_.end() || found->second.generation != generation) return;
  PublicFirstFrameMonitor& monitor = found->second;
  if (!isSubscribed(pad) || monitor.state != 1) return;
  // Leaving state 1 means a frame that arrives later is not reported, so each watch yields one
  // outcome at most.
  monitor.state = 3;
  // The timer has fired, so there is no task left to remove.
  monitor.timerTaskId = -1;
  postTrafficEventPublicStreamFirstFrameResult(pad, false, "timeout", deps_.time->wallMs() - monitor.startedAtMs);
}

// Only posts, so that watch state is touched on thread_ alone, whichever thread the engine calls
// from.
void BatchControlSessionBytertcImpl::onFirstPublicStreamFrameReceived(std::string pad) {
  thread_->post([this, pad = std::move(pad)] { handleFirstPublicStreamFrameReceivedOnBatchThread(pad); });
}

void BatchControlSessionBytertcImpl::onFirstPublicStreamVideoFrameDecoded(std::string pad, int width, int height) {
  debug("BatchControlSessionBytertcImpl::onFirstPublicStreamVideoFrameDecoded {} {} {}", pad, width, height);
}

void BatchControlSessionBytertcImpl::handleFirstPublicStreamFrameReceivedOnBatchThread(const std::string& pad) {
  if (closing_) return;
  auto found = monitors_.find(pad);
  if (found == monitors_.end() || !isSubscribed(pad) || found->second.state != 1) return;
  PublicFirstFrameMonitor& monitor = found->second;
  monitor.state = 2;
  if (monitor.timerTaskId > 0) deps_.time->removeTask(monitor.timerTaskId);
  monitor.timerTaskId = -1;
  // Elapsed wall time since the watch began: started at 1000 ms and seen at 1850 ms gives a cost
  // of 850 ms.
  postTrafficEventPublicStreamFirstFrameResult(pad, true, "first_frame", deps_.time->wallMs() - monitor.startedAtMs);
}

void BatchControlSessionBytertcImpl::postTrafficEventPublicStreamFirstFrameResult(const std::string& pad,
                                                                                 bool success,
                                                                                 const std::string& reason,
                                                                                 int64_t elapsedMs) {
  // Checked again here because reporting may have been switched off since the watch began.
  if (!ConfigUtil::instance()->is_public_stream_report_enabled()) return;
  first_frame_event::Outcome outcome;
  outcome.padCode = pad;
  outcome.success = success;
  outcome.reason = reason;
  outcome.costMs = elapsedMs;
  outcome.eventTimeMs = deps_.time->wallMs();
  const std::string url = deps_.sdkHost() + first_frame_event::kPath;
  const std::string body = first_frame_event::body(outcome);
  debug("traffic event url {}", url);
  debug("traffic event body {}", body);
  // Captures just the URL, so the reply handler does not depend on this object.
  auto done = [url](bool ok, unsigned code, const std::string& reply) {
    debug("traffic event success={} code={} url={}", ok, code, url);
    if (!reply.empty()) debug("traffic event reply {}", reply);
  };
  // The token is the one from the latest accepted start.
  deps_.http->post(url, first_frame_event::headers(config_.token), body, std::move(done), lifecycleToken_,
                   thread_.get());
}

void BatchControlSessionBytertcImpl::setVideoSink(const std::string& pad, VideoRenderSink* sink) {
  // The blocking call makes the reference to pad valid for the whole task, and the sink change is
  // done when the method returns.
  thread_->blockingCall([this, &pad, sink] {
    // Clearing a sink looks up an existing engine only, so that it does not create one just to
    // detach from it.
    auto engine = sink ? engines().getPublicEngine(appId_, pad) : engines().getPublicEngineIfExists(appId_, pad);
    if (!engine) return;
    debug("BatchControlVideoImpl::setVideoSink {}", pad);
    engine->setPublicVideoSink(pad, sink);
  });
}

// Detaches the observer, and the sink if asked, before unsubscribing, and drops the engine from
// the manager last, while the local pointer is still in hand. A pad without an engine is left as
// it is.
void BatchControlSessionBytertcImpl::releaseEngine(const std::string& pad, bool detachSink) {
  auto engine = engines().getPublicEngineIfExists(appId_, pad);
  if (!engine) return;
  engine->setVideoEngineObserver(pad, nullptr);
  if (detachSink) engine->setPublicVideoSink(pad, nullptr);
  engine->unsubscribePublic(pad);
  engines().removePublicEngine(pad);
}

void BatchControlSessionBytertcImpl::unsubscribe(const std::string& pad) {
  thread_->post([this, pad] { handleUnsubscribe(pad); });
}

// The pad stays in pods_, so contains() still answers true and it can be subscribed again without
// a new token.
void BatchControlSessionBytertcImpl::handleUnsubscribe(const std::string& pad) {
  if (!isSubscribed(pad)) return;
  subscribed_[pad] = false;
  cancelPublicStreamFirstFrameMonitor(pad);
  if (engines().getPublicEngineIfExists(appId_, pad)) debug("BatchControlVideoImpl::unsubscribe {}", pad);
  // The sink stays attached: it is the caller's to clear.
  releaseEngine(pad, false);
}

void BatchControlSessionBytertcImpl::stop(const std::string& pad) {
  thread_->post([this, pad] { handleStop(pad); });
}

void BatchControlSessionBytertcImpl::stop(const std::vector<std::string>& pads) {
  for (const auto& pad : pads) stop(pad);
}

// Unlike unsubscribe this does not require a subscription, so it also releases an engine that was
// made only for a sink. The pad leaves the group control room too.
void BatchControlSessionBytertcImpl::handleStop(const std::string& pad) {
  cancelPublicStreamFirstFrameMonitor(pad);
  if (engines().getPublicEngineIfExists(appId_, pad)) debug("BatchControlVideoImpl::stop {}", pad);
  releaseEngine(pad, true);
  subscribed_.erase(pad);
  pods_.erase(pad);
  deps_.removePod(pad);
}

void BatchControlSessionBytertcImpl::stopAll() {
  // Waits, so the pads are released and the leave call has been made when this returns.
  thread_->blockingCall([this] { handleStopAll(); });
}

void BatchControlSessionBytertcImpl::handleStopAll() {
  for (const auto& pad : pods_) {
    cancelPublicStreamFirstFrameMonitor(pad);
    releaseEngine(pad, true);
  }
  pods_.clear();
  subscribed_.clear();
  monitors_.clear();
  // An empty room code means no room was joined, or it was already left, so a second stopAll does
  // not leave twice.
  if (!roomCode_.empty()) deps_.leaveRoom(appId_, roomCode_, userId_);
  // Clearing room and user lets the next start bring new ones; appId_ is kept, but with no pads
  // held it may change as well.
  roomCode_.clear();
  userId_.clear();
}

bool BatchControlSessionBytertcImpl::contains(const std::string& pad) {
  // Answers false if the call yields no value from the thread.
  return thread_->blockingCall([this, &pad] { return pods_.count(pad) > 0; }).value_or(false);
}

void BatchControlSessionBytertcImpl::setBatchControlObserver(BatchControlObserver* observer) {
  thread_->blockingCall([this, observer] {
    // Both copies change in one task: observer_ serves errors raised on thread_, the relay those
    // from the room callback. When this returns the old observer is no longer called through
    // either.
    observer_ = observer;
    errorRelay_->setObserver(observer);
  });
}

}  // namespace corvane
