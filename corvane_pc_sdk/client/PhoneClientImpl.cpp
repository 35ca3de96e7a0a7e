/*
 * Runs the life of a phone client: construction, start, stop, deferred deletion and the handover
 * of its session. start() posts its work to the signalling thread, which stores the configuration
 * and then asks for a token. stop() cuts off timers and the observer first, then takes the session
 * out of the shared pointer and stops it. Configuration, session and observer have a mutex each,
 * while a shared flag tells work of an older attempt that it is out of date.
 */
#include "client/PhoneClientImpl.h"

#include "core/engine/Log.h"
#include "core/engine/utils.h"
#include "core/media/WebrtcEngine.h"
#include "corvane/Diagnostics.h"

#include <rtc/TaskThread.h>

namespace corvane {
namespace {

std::atomic<int> liveClientCount{0};

// A value out of range becomes the default rather than the nearest limit: 0 and 90000 both give
// 300, while 86400 is kept.
int clampIdleExpire(int seconds) { return seconds < 1 || seconds > 86400 ? 300 : seconds; }

bool stopsOnSignalingThread(int streamType) { return streamType >= 1 && streamType <= 3; }

}  // namespace

int PhoneClientImpl::liveClients() { return liveClientCount.load(); }

PhoneClientImpl::PhoneClientImpl(PhoneClientDeps deps)
    : diagnosticsSeq_(diagnostics::resourceAcquired(diagnostics::RtcResource::PhoneClient, this)),
      signaling_(deps.signalingThread ? deps.signalingThread : WebrtcEngine::getInstance()->signaling_thread()),
      time_(deps.time ? deps.time : SdkClientTime::instance()),
      http_(deps.http ? deps.http : AsyncCurlClient::instance()),
      sessions_(std::move(deps.sessions)),
      draw_(deps.draw ? std::move(deps.draw) : input::Draw([] { return utils::random(); })),
      isEventSyncMaster_(std::move(deps.isEventSyncMaster)),
      attemptToken_(std::make_shared<std::atomic<bool>>(true)),
      httpOwner_(http_) {
  lastActivitySec_ = time_->wallMs() / 1000;
  const int live = ++liveClientCount;
  info("[detail] PhoneClientImpl live={} (+)", live);
}

// Teardown order: no callback may reach the program or the client once this
// starts, so the flag comes first, then queued tasks and HTTP replies are
// voided, and only then is the session stopped and released.
PhoneClientImpl::~PhoneClientImpl() {
  const int live = --liveClientCount;
  info("[detail] PhoneClientImpl live={} (-) pad={}", live, configCopy().padCode);
  destroying_ = true;
  attemptToken()->store(false);
  diagnostics::record("phone_destroy_begin", this, 0, 0);
  clientScope_.clear();
  httpOwner_.release();
  // A task of this client may be running on the signalling thread right now;
  // let it end before the members go.
  if (!onSignalingThread()) signaling_->blockingCall([] {});
  PhoneClientImpl::stop();
  diagnostics::record("phone_destroy_return", this, 0, 0);
  diagnostics::resourceReleased(diagnostics::RtcResource::PhoneClient, this, diagnosticsSeq_);
}

// ---- threads and scopes ----

void PhoneClientImpl::postClientTask(Task fn) { signaling_->post(clientScope_.guard(std::move(fn))); }

// The returned callback does no more than post, so the timer thread runs no client code. It
// captures the thread and the guarded task but not this; both scopes are checked around fn, so
// clearing either one voids a timer that has already fired.
PhoneClientImpl::Task PhoneClientImpl::timerCallback(const CallbackScope& scope, Task fn) {
  rtc::TaskThread* thread = signaling_;
  Task guarded = clientScope_.guard(scope.guard(std::move(fn)));
  return [thread, guarded] { thread->post(guarded); };
}

bool PhoneClientImpl::onSignalingThread() const { return signaling_->isCurrent(); }

bool PhoneClientImpl::ignoredWhileDestroying(const char* callback) const {
  if (!destroying_) return false;
  debug("PhoneClientImpl: callback ignored, object is destroying ({})", callback);
  return true;
}

PhoneConfig PhoneClientImpl::configCopy() const {
  std::lock_guard<std::mutex> lock(configMutex_);
  return config_;
}

// The returned pointer keeps the session alive for the caller even if stopHere takes it out
// meanwhile. The lock is released before the caller uses the session.
std::shared_ptr<PhoneSession> PhoneClientImpl::currentSession() const {
  std::lock_guard<std::mutex> lock(sessionMutex_);
  return session_;
}

std::shared_ptr<std::atomic<bool>> PhoneClientImpl::attemptToken() const { return std::atomic_load(&attemptToken_); }

// The observer runs with the mutex held, so replacing or clearing it from another thread waits
// until the running callback ends. The mutex is recursive because a callback may call back into
// the client, for example setSessionObserver, on the same thread.
void PhoneClientImpl::forward(const std::function<void(SessionObserver&)>& call) {
  std::lock_guard<std::recursive_mutex> lock(observerMutex_);
  if (observer_) call(*observer_);
}

// ---- life cycle ----

void PhoneClientImpl::destroyDeferred() {
  // The task owns the client; it is deleted when the signalling thread is done
  // with the task, after everything the client posted before.
  std::shared_ptr<PhoneClientImpl> owner(this);
  signaling_->post([owner] {});
}

// The configuration is copied before posting, so the caller may change or drop its own once this
// returns.
void PhoneClientImpl::start(PhoneConfig& config) {
  PhoneConfig copy = config;
  postClientTask([this, copy]() mutable {
    // This has to precede the token request, since storeSession refuses a session while stopped_
    // is set.
    stopped_ = false;
    // The new attempt gets a fresh flag and the old one is set to false, so whoever still holds
    // the old flag can tell that its attempt is over.
    std::atomic_exchange(&attemptToken_, std::make_shared<std::atomic<bool>>(true))->store(false);
    copy.idleExpireTime = clampIdleExpire(copy.idleExpireTime);
    {
      std::lock_guard<std::mutex> lock(configMutex_);
      config_ = copy;
    }
    info("[detail] PhoneClientImpl live={} (+) pad={}", liveClientCount.load(), copy.padCode);
    reqRepplyToken();
  });
}

// For types 1 to 3 the caller waits until stopHere has finished on the signalling thread. For
// other types stopHere runs on the calling thread and just the session's own stop is posted.
void PhoneClientImpl::stop() {
  const int type = streamType_.load();
  // When the signalling thread no longer runs (the engine is gone), the stop
  // runs here rather than not at all.
  if (stopsOnSignalingThread(type) && !onSignalingThread() && signaling_->blockingCall([this] { stopHere(); }))
    return;
  stopHere();
}

void PhoneClientImpl::stopHere() {
  const int type = streamType_.load();
  const int64_t begin = time_->steadyMs();
  std::shared_ptr<PhoneSession> session = currentSession();
  diagnostics::record("phone_stop_begin", this, reinterpret_cast<uintptr_t>(session.get()),
                      static_cast<uint64_t>(type));
  // This is set before the session is taken. A session being stored at the same time then either
  // lands before the take and is stopped below, or is refused by storeSession.
  stopped_ = true;
  idleScope_.clear();
  firstFrameScope_.clear();
  {
    std::lock_guard<std::recursive_mutex> lock(observerMutex_);
    // From here on forward reaches nobody, so events raised while the session stops are not passed
    // on. start() itself does not put the observer back.
    observer_ = nullptr;
  }
  attemptToken()->store(false);
  removeTimerTask(idleTimerId_);
  removeTimerTask(firstFrameTimerId_);
  {
    std::lock_guard<std::mutex> lock(sessionMutex_);
    // The session is moved out under the lock but stopped after it, because session calls that
    // lead back to currentSession() would block on this mutex. A second stop finds null and skips
    // both branches.
    session = std::move(session_);
    session_.reset();
  }
  if (session && stopsOnSignalingThread(type)) {
    session->setVideoSink(nullptr);
    diagnostics::record("rtc_stop_begin", session.get(), reinterpret_cast<uintptr_t>(this),
                        static_cast<uint64_t>(type));
    session->stop();
    diagnostics::record("rtc_stop_return", session.get(), reinterpret_cast<uintptr_t>(this),
                        static_cast<uint64_t>(type));
    session.reset();
    diagnostics::record("rtc_ref_released", this, 0, 0);
  } else if (session) {
    // Here the session stops later, perhaps after the client is deleted, so its pointers to the
    // sink and the observer are cleared before the task is posted.
    session->setVideoSink(nullptr);
    session->setSessionObserver(nullptr);
    postSessionStop(std::move(session));
  }
  info("[detail] stop pad={} took={}ms", configCopy().padCode, time_->steadyMs() - begin);
  diagnostics::record("phone_stop_return", this, 0, 0);
}

void PhoneClientImpl::releaseSessionLater(std::shared_ptr<PhoneSession> session) {
  session->setSessionObserver(nullptr);
  session->setVideoSink(nullptr);
  postSessionStop(std::move(session));
}

// The task owns the session and does not capture the client. It bypasses clientScope_ on purpose
// of that ownership: the destructor voids the scope, yet the session still has to be stopped.
void PhoneClientImpl::postSessionStop(std::shared_ptr<PhoneSession> session) {
  auto task = [session]() mutable {
    session->stop();
    session.reset();
  };
  // The lambda holds a copy of the pointer, so session is still valid here when the post fails.
  if (!signaling_->post(task)) session->stop();  // the signalling thread is gone: stop it here
}

bool PhoneClientImpl::storeSession(const std::shared_ptr<PhoneSession>& session) {
  // stop() on another thread may have begun meanwhile; a session stored after
  // its take would outlive the stop.
  std::lock_guard<std::mutex> lock(sessionMutex_);
  if (stopped_) return false;
  session_ = session;
  return true;
}

void PhoneClientImpl::setVideoSink(VideoRenderSink* sink) {
  // blockingCall returns false when the signalling thread no longer runs, and the sink is then set
  // on the calling thread.
  if (!onSignalingThread() && signaling_->blockingCall([this, sink] { setVideoSinkHere(sink); })) return;
  setVideoSinkHere(sink);
}

void PhoneClientImpl::setVideoSinkHere(VideoRenderSink* sink) {
  // The sink is remembered even when there is no session to hand it to.
  videoSink_ = sink;
  if (auto session = currentSession()) session->setVideoSink(sink);
}

void PhoneClientImpl::setSessionObserver(SessionObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(observerMutex_);
  debug("PhoneClientImpl::setSessionObserver {}", static_cast<const void*>(observer));
  observer_ = observer;
}

void PhoneClientImpl::pauseEventSync() {
  if (auto session = currentSession()) session->pauseEventSync();
}

void PhoneClientImpl::resumeEventSync() {
  if (auto session = currentSession()) session->resumeEventSync();
}

void PhoneClientImpl::flushPreClientOut() {
  auto session = currentSession();
  // This test comes before takeAll, so without a session the messages stay in the queue.
  if (!session) return;
  auto entries = preSessionQueue_.takeAll();
  if (entries.empty()) return;
  const int64_t ttl = PreSessionQueue::ttlMs();
  const int64_t now = time_->wallMs();
  size_t dropped = 0;
  for (const auto& entry : entries) {
    // An entry exactly as old as the limit is still sent. If two of five entries are older, the
    // log below says that 3 of 5 were replayed.
    if (now - entry.queuedAtMs > ttl) {
      ++dropped;
      continue;
    }
    session->sendMessage(entry.json, entry.groupFlag);
  }
  const std::string pad = configCopy().padCode;
  if (dropped > 0) warn("[detail] pad={} dropped {} stale pre-leg message(s) (ttl={}ms)", pad, dropped, ttl);
  info("[detail] pad={} replayed {} of {} pre-leg message(s)", pad, entries.size() - dropped, entries.size());
}

void PhoneClientImpl::removeTimerTask(std::atomic<int>& id) {
  // The exchange hands the id to one caller, so two threads that cancel the same timer do not both
  // remove it.
  const int task = id.exchange(0);
  if (task > 0) time_->removeTask(task);
}

}  // namespace corvane
