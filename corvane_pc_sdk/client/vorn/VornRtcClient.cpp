/*
 * Takes a leg from its access information to its first picture: it opens connect rounds, enforces
 * their deadline and records the first frame and first paint. start validates the input and passes
 * it to takeStart, which begins the round, arms the deadline and posts the connection work to the
 * shard's task thread. Timer and sink callbacks reach that thread through post with a weak
 * reference, so a leg has to be owned by a shared_ptr. roundStartWallMs_ doubles as the round's
 * identity: a late callback compares it and drops out once a newer round has begun.
 */
#include "client/vorn/VornRtcClient.h"
#include "client/vorn/VornRoundAccessNetwork.h"
#include "corvane/GroupControl.h"
#include "vorn/stats/VornConnectReporter.h"

#include <cstdlib>
#include <cstring>
#include <random>

#include "client/vorn/VornLegShared.h"
#include "core/media/MacVideoCapture.h"
#include "core/media/LocalAudioTrack.h"
#include "core/media/LocalVideoTrack.h"
#include "client/vorn/VornClock.h"
#include "client/vorn/VornLegMath.h"
#include "client/vorn/VornOfferText.h"
#include "client/vorn/VornTouch.h"
#include "client/vorn/WeakTrackSink.h"
#include "core/engine/Log.h"
#include "core/engine/Timer.h"
#include "core/http/AsyncCurlClient.h"
#include "core/media/WebrtcEngine.h"
#include "vorn/VornInFlight.h"
#include "vorn/VornJson.h"
#include "vorn/weaknet/Runtime.h"

namespace corvane {
namespace {

std::atomic<int> g_liveLegs{0};

// Stopped legs whose connection is still to close.
VornInFlight& pendingCloses() {
  // Never deleted, so a close that finishes while the process exits still finds a valid counter.
  static auto* closes = new VornInFlight;
  return *closes;
}

std::mutex g_randomMutex;
std::function<double()> g_randomUnit;

// Returns false and leaves out untouched when the variable is unset, so the caller's default
// stands. When it is set, a text other than value yields the opposite of whenEqual:
// VORN_WEAK_AUTOMATIC=0 gives false, while "1" or an empty text gives true.
bool envIs(const char* name, const char* value, bool& out, bool whenEqual) {
  const char* text = std::getenv(name);
  if (!text) return false;
  out = std::strcmp(text, value) == 0 ? whenEqual : !whenEqual;
  return true;
}

}  // namespace

bool vornServiceUrlAllowed(const std::string& url) {
  if (url.rfind("https://", 0) == 0) return url.size() > 8;
  // Plain HTTP only to this machine (the service emulator in tests).
  for (const char* loopback : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    const std::string prefix = loopback;
    // The host must be followed by the end of the text, a colon or a slash; a bare prefix test
    // would also match a longer host name that merely begins with localhost.
    if (url.rfind(prefix, 0) == 0 && (url.size() == prefix.size() || url[prefix.size()] == ':' ||
                                      url[prefix.size()] == '/'))
      return true;
  }
  return false;
}

// The lock covers both the test function and the shared engine, which is not thread-safe by
// itself. A test function runs with the lock held, so it must not call back into this function or
// setRandomUnitForTests.
double vornRandomUnit() {
  std::lock_guard<std::mutex> lock(g_randomMutex);
  if (g_randomUnit) return g_randomUnit();
  static std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

void VornRtcClient::setRandomUnitForTests(std::function<double()> unit) {
  std::lock_guard<std::mutex> lock(g_randomMutex);
  g_randomUnit = std::move(unit);
}

VornRtcClient::VornRtcClient(const PhoneConfig& config, bool dataOnly)
    : config_(config),
      dataOnly_(dataOnly),
      shard_(vornmath::shardOf(config.padCode)),
      timer_(Timer::instance()),
      frameSink_(std::make_shared<VideoSinkWebrtc>()) {
  if (dataOnly_) publishOffered_ = false;
  bool flag = false;
  if (envIs("VORN_WEAK_DIAGNOSTICS", "1", flag, true)) weakDiagnostics_ = flag;
  if (envIs("VORN_WEAK_AUTOMATIC", "0", flag, false)) weakAutomatic_ = flag;
  info("VORN client live={} pad={} shard={} (+)", ++g_liveLegs, pad(), shard_);
}

VornRtcClient::~VornRtcClient() {
  info("VORN client live={} pad={} (-)", --g_liveLegs, pad());
  // Set before stop, so shutDown() is already true while stop runs. Weak references no longer lock
  // at this point, so a task that is handed to post from here is dropped.
  destroying_ = true;
  stop();
}

int VornRtcClient::liveLegs() { return g_liveLegs.load(); }

bool VornRtcClient::waitForPendingCloses(std::chrono::milliseconds limit) {
  return pendingCloses().waitForNone(limit);
}

void VornRtcClient::countPendingClose(int delta) { pendingCloses().add(delta); }

rtc::TaskThread* VornRtcClient::taskThread() const { return WebrtcEngine::getInstance()->vornTaskThread(shard_); }

// Runs the task on the shard's thread if the leg still exists by then; the locked reference keeps
// it alive while the task runs. post does not look at the stop flags, so a task has to test
// inactive() itself where that matters.
void VornRtcClient::post(std::function<void(VornRtcClient&)> task, int delayMs) {
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  auto run = [weak, task = std::move(task)] {
    if (auto leg = weak.lock()) task(*leg);
  };
  rtc::TaskThread* thread = taskThread();
  if (delayMs > 0)
    thread->postDelayed(std::move(run), delayMs);
  else
    thread->post(std::move(run));
}

// The timer callback does nothing but post, which keeps leg state off the timer's thread. A firing
// that has already been posted therefore still runs after removeTimer, and tasks must tolerate
// that.
int VornRtcClient::addTimer(int delayMs, int repeatMs, std::function<void(VornRtcClient&)> task) {
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  return timer_->addTask(
      delayMs,
      [weak, task = std::move(task)] {
        if (auto leg = weak.lock()) leg->post(task);
      },
      repeatMs);
}

void VornRtcClient::removeTimer(std::atomic<int>& id) {
  // The exchange hands the id to a single caller, so two concurrent removals cannot both remove
  // the same task.
  const int task = id.exchange(0);
  if (task > 0) timer_->removeTask(task);
}

// The returned copy keeps the channel alive after a rebuild replaces the member, and lets the
// caller use it with stateMutex_ released.
std::shared_ptr<rtc::DataChannel> VornRtcClient::controlChannelRef() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return controlChannel_;
}

std::shared_ptr<rtc::PeerConnection> VornRtcClient::currentPeerConnection() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return peerConnection_;
}

std::string VornRtcClient::tierSnap() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return streamTier_;
}

std::string VornRtcClient::senderId() const {
  // The string is immutable and replaced as a whole, so a reader keeps a valid value while
  // takeStart stores another.
  auto id = std::atomic_load(&senderId_);
  return id ? *id : std::string();
}

void VornRtcClient::reportError(int code, const std::string& message) {
  // Loaded once, so the null test and the call see the same pointer.
  if (SessionObserver* observer = sessionObserver_) observer->onError(code, message);
}

// The exchange stands last in the condition, so a call turned away by an earlier test leaves
// pathLost_ unset. Once set, further losses stay silent until reportPathBack clears it.
void VornRtcClient::reportPathLost() {
  // Before the first picture the window still shows its own connecting state.
  if (dataOnly_ || inactive() || !firstFrameSeen_ || pathLost_.exchange(true)) return;
  info("VORN picture lost pad={}", pad());
  if (SessionObserver* observer = sessionObserver_) observer->onDisconnected();
}

void VornRtcClient::reportPathBack() {
  // The mark is cleared before inactive() is tested, so a leg that has shut down loses the mark
  // without the observer being told.
  if (!pathLost_.exchange(false) || inactive()) return;
  info("VORN picture back pad={}", pad());
  if (SessionObserver* observer = sessionObserver_) observer->onConnected();
}

Json::Value VornRtcClient::signalingDiagnostics() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return signalingDiagnostics_;
}

void VornRtcClient::initCallbackContext() {
  // Needs an owning shared_ptr and so cannot move into the constructor. The weak reference avoids
  // a cycle, since the leg owns the sink that stores this callback.
  std::weak_ptr<VornRtcClient> weak = shared_from_this();
  frameSink_->setOnFirstFrame([weak](int width, int height, std::string_view label) {
    if (auto leg = weak.lock()) leg->onFirstFrame(width, height, std::string(label));
  });
  frameSink_->clearFirstFrameMark();
}

// Of the parameters, accessInfo alone is used. A payload that fails to parse or is refused is
// reported with code -1 before anything changes, so a leg that is already running keeps its
// session.
void VornRtcClient::start(const std::string&, const std::string&, const std::string&, const std::string&,
                          const std::string& accessInfo, const std::string&, const std::string&) {
  startCalledWallMs_ = vornWallMs();
  VornAccessInfo parsed;
  if (!parsed.parseFromBase64(accessInfo)) {
    reportError(-1, "vorn access_info parse failed");
    return;
  }
  if (!vornServiceUrlAllowed(parsed.base_url)) {
    error("VornRtcClient: base_url is not an https address, refused pad={}", pad());
    reportError(-1, "vorn access_info refused: base_url not https");
    return;
  }
  // The leg's own pad code takes precedence over the payload's room; a data-only leg keeps the
  // room it was given.
  if (!dataOnly_ && !pad().empty() && parsed.room_id != pad()) {
    warn("VornRtcClient room_id override: payload={} -> padCode={}", parsed.room_id, pad());
    parsed.room_id = pad();
  }
  // Started again: the leg's thread uses the access information and the round, so it takes the new ones.
  if (started_) {
    post([parsed, accessInfo](VornRtcClient& self) {
      if (!self.inactive()) self.takeStart(parsed, accessInfo);
    });
    return;
  }
  takeStart(parsed, accessInfo);
}

void VornRtcClient::takeStart(const VornAccessInfo& parsed, const std::string& accessInfo) {
  // The session of the earlier start is given up, so it is deleted with its own credentials.
  std::shared_ptr<const VornAccessInfo> replaced;
  // started_ still has its old value here, which tells a repeated start from the first. The copy
  // has to be made before accessInfo_ is overwritten on the next line.
  if (started_) replaced = std::make_shared<const VornAccessInfo>(accessInfo_);
  accessInfo_ = parsed;
  std::atomic_store(&senderId_, std::make_shared<const std::string>(parsed.uid));
  started_ = true;
  if (!dataOnly_ && !preview_) GroupControl::instance()->registerVornMember(pad(), shared_from_this(), accessInfo);
  curlLifecycle_ = AsyncCurlClient::instance()->registerLifecycle();
  // The generated fallback goes into uid_ alone; senderId_ stays empty when the payload has no
  // uid.
  uid_ = accessInfo_.uid.empty() ? VornGenerateUuidV4() : accessInfo_.uid;
  info("VornRtcClient::start uid={} room={}", uid_, accessInfo_.room_id);
  startWallMs_ = vornWallMs();
  // The round begins before the task is posted, so time spent waiting in the thread's queue counts
  // towards its deadline.
  beginConnectRound();
  // 3000 ms is just the first look: checkConnectTimeout computes the actual deadline and arms
  // itself again if that is still ahead.
  scheduleConnectTimeout(3000);
  auto self = shared_from_this();
  taskThread()->post([self, replaced] {
    if (self->inactive()) return;
    // The earlier session and connection are given up before createPeerConnection builds the next
    // one.
    if (replaced) {
      self->teardownSession(*replaced);
      self->closeCurrentConnection();
    }
    {
      std::lock_guard<std::mutex> lock(self->stateMutex_);
      // Round 0 marks the first attempt after a start; checkConnectTimeout treats its failure
      // differently from that of later rounds.
      self->round_ = 0;
      if (!self->dataOnly_) {
        self->viewingSessionId_ = vornoffer::viewingSessionId();
        if (self->viewingSessionId_.empty()) error("VORN could not generate a viewing session ID");
      }
    }
    // Tested again because a stop from another thread may have arrived since the task began.
    if (!self->inactive()) {
      self->createPeerConnection();
      if (!self->dataOnly_) self->restartWeakNetwork(false);
      self->startOffer();
    }
    self->scheduleTokenRefresh();
    self->startSilenceWatchdog();
  });
}

// --- connect round and deadline ------------------------------------------------------------

void VornRtcClient::beginConnectRound() {
  pendingCloseReport_.reset();
  // Both clocks are read together, so onFirstFrame can rebuild a wall time from the steady one if
  // the wall clock is set back during the round.
  roundStartSteadyMs_ = vornSteadyMs();
  roundStartWallMs_ = vornWallMs();
  roundAccessNetwork_ = VornRoundAccessNetwork::process().forRound();
  roundOfferSentWallMs_ = 0;
  roundSubscribeWallMs_ = 0;
  tierGrantedSteadyMs_ = 0;
  connectedWallMs_ = 0;
  openedWithVideoOff_ = false;
  std::atomic_store(&firstFrameObservation_, std::shared_ptr<FirstFrameObservation>());
  firstPaintWallMs_ = 0;
  reporter()->beginRound(roundStartWallMs_);
  pathQuery_.beginRound();
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    signalingDiagnostics_ = Json::Value();
    selectedPath_.clear();
    answerCandidateAddrs_.clear();
    iceDiagnostics_.reset();
  }
  auto paint = std::make_shared<FirstVideoPaint>();
  std::weak_ptr<VornRtcClient> weak = weak_from_this();
  // Each round installs its own paint object carrying this mark, so a paint from an earlier
  // round's object fails the comparison on the task thread and is not counted for the new round.
  const int64_t roundMark = roundStartWallMs_;
  paint->onPainted = [weak, roundMark] {
    auto leg = weak.lock();
    if (!leg) return;
    leg->post([roundMark](VornRtcClient& self) {
      if (self.roundStartWallMs_ != roundMark || self.inactive()) return;
      self.firstPaintWallMs_ = vornWallMs();
      self.captureConnectStats(true);
    });
  };
  frameSink_->setFirstPaint(std::move(paint));
  frameSink_->clearFirstFrameMark();
}

void VornRtcClient::setAccessNetwork(VornAccessNetwork network) { VornRoundAccessNetwork::process().set(network); }

void VornRtcClient::setClientEnvironment(const VornClientEnvironment& environment) {
  VornConnectStats::setClientEnvironment(environment);
}

void VornRtcClient::scheduleConnectTimeout(int delayMs) {
  // Removing the armed check first keeps repeated scheduling from stacking timers.
  removeTimer(connectTimeoutTask_);
  connectTimeoutTask_ = addTimer(delayMs, 0, [](VornRtcClient& self) { self.checkConnectTimeout(); });
}

// Shared by the legs of the process and given external linkage by standing outside the unnamed
// namespace; linkRttMs passes them on beside the leg's own figures.
std::atomic<int64_t> g_recentRttMs{0};
std::atomic<int64_t> g_recentSignalRttMs{0};

int64_t VornRtcClient::linkRttMs() const {
  return vornmath::linkRttMs(mediaRttMs_, signalRttMs_, g_recentRttMs.load(), g_recentSignalRttMs.load());
}

void VornRtcClient::checkConnectTimeout() {
  if (inactive() || destroying_) return;
  const int64_t roundStart = roundStartWallMs_;
  // beginConnectRound does not clear channelOpenWallMs_, so an opening from an earlier round is
  // told apart by its time.
  if (channelOpenWallMs_ && channelOpenWallMs_ >= roundStart) return;
  auto observation = std::atomic_load(&firstFrameObservation_);
  if (observation && observation->roundStartMs == roundStart) return;
  if (reconnectPending_) return;
  const int64_t now = vornWallMs();
  // No timeout is judged before notBeforeWallMs_; if that lies 500 ms ahead, the check comes back
  // in 500 ms.
  if (notBeforeWallMs_ > now) {
    scheduleConnectTimeout(static_cast<int>(notBeforeWallMs_ - now));
    return;
  }
  const int64_t base = std::max<int64_t>(roundStart, startWallMs_);
  vornlink::RoundMarks marks;
  // The extra budget moves the start forward: base 10000 with 2000 extra gives 12000.
  marks.start = base + extraBudgetMs_;
  // Marks older than base belong to an earlier attempt and are skipped; of the remaining ones the
  // later counts.
  for (int64_t mark : {roundOfferSentWallMs_.load(), firstOfferReadyWallMs_.load()})
    if (mark && mark >= base) marks.offer = std::max(marks.offer, mark);
  marks.answer = answerWallMs_ && answerWallMs_ >= base ? answerWallMs_.load() : 0;
  marks.connected = connectedWallMs_;
  const int64_t rtt = linkRttMs();
  const int64_t sent = roundOfferSentWallMs_ >= base ? roundOfferSentWallMs_.load() : 0;
  const int64_t deadline = vornlink::roundDeadline(marks, sent, now, rtt);
  if (deadline > now) {
    scheduleConnectTimeout(static_cast<int>(deadline - now));
    return;
  }
  warn("VORN connect timeout pad={} round={} elapsed={}ms rtt={}ms answer={} connected={}", pad(), round_.load(),
       now - base, rtt, marks.answer != 0, marks.connected != 0);
  if (marks.answer) {
    // The value reported is the wait since the last milestone reached: with the answer at 11000 as
    // the latest mark and a deadline of 15000, it is 4000.
    const int64_t latest = std::max({marks.start, marks.offer, marks.answer, marks.connected});
    observeIce("transport_failure", "connect_timeout", std::max<int64_t>(deadline - latest, 0), true);
  }
  captureConnectStats(true);
  // A first attempt with a failure callback ends the leg and leaves the decision to its owner; a
  // later round, or a leg without a callback, reconnects. The route is marked as failed only if
  // the round never connected.
  if (round_ > 0 || !failureCallback_) {
    reconnectForFault("connect timeout", marks.connected == 0, false);
    return;
  }
  stopInternal();
  failureCallback_(-3, "connect timeout");
}

// --- first frame ---------------------------------------------------------------------------

void VornRtcClient::onFirstFrame(int width, int height, const std::string& source) {
  // The times are taken on the calling thread and the rest is posted, so a busy task thread does
  // not delay the recorded moment.
  const int64_t roundStart = roundStartWallMs_;
  const int64_t roundSteady = roundStartSteadyMs_;
  int64_t frameAt = vornWallMs();
  const int64_t nowSteady = vornSteadyMs();
  // Covers a wall clock set back during the round: start 10000, wall now 9000 and 400 ms of steady
  // time give 10400. Uncorrected, observeFirstFrame would reject the frame as older than its
  // round.
  if (frameAt < roundStart && roundSteady > 0) frameAt = std::max(roundStart, roundStart + nowSteady - roundSteady);
  const bool first = observeFirstFrame(roundStart, frameAt, nowSteady, source);
  post([roundStart, first, width, height](VornRtcClient& self) {
    if (self.roundStartWallMs_ != roundStart || self.inactive()) return;
    self.firstFrameDelivered_ = true;
    if (first) self.captureConnectStats(true);
    // Dimensions that are already known stay, along with their rotation; the frame's size is used
    // when either one is still 0.
    if (self.remoteWidth_ == 0 || self.remoteHeight_ == 0) {
      self.remoteWidth_ = width;
      self.remoteHeight_ = height;
      self.remoteRotation_ = 0;
      info("VornRtcClient {} remote dims (frame fallback): {}x{} rot=0", self.pad(), width, height);
    }
    // beginConnectRound leaves this flag set, so a frame after a rebuild only logs the reopen time
    // and does not repeat the observer's first-frame call.
    if (self.firstFrameSeen_.exchange(true)) {
      const int64_t reopen = self.reopenWallMs_.exchange(0);
      if (reopen)
        info("VORN REFRAME pad={} tier={} reopen->frame={}ms", self.pad(), self.tierSnap(), vornWallMs() - reopen);
      return;
    }
    const int64_t now = vornWallMs();
    const int64_t start = self.startWallMs_;
    // A mark that was never set stays 0 instead of turning into a large negative difference.
    auto since = [start](int64_t mark) { return mark ? mark - start : 0; };
    info("VORN FIRST FRAME pad={} total={}ms (start->offer={}ms start->subscribe={}ms)", self.pad(), now - start,
         since(self.firstOfferSentWallMs_), since(self.subscribeWallMs_));
    if (SessionObserver* observer = self.sessionObserver_) {
      const Json::Value diagnostics = self.signalingDiagnostics();
      observer->onFirstVideoFrameWithData(
          self.config_.eventUid, diagnostics.isObject() && !diagnostics.empty() ? vornWriteCompact(diagnostics) : "");
    }
  });
}

// Stores one observation per round and returns true to the caller that stored it, which is what
// makes onFirstFrame capture the statistics once.
bool VornRtcClient::observeFirstFrame(int64_t roundStartMs, int64_t frameAtMs, int64_t frameSteadyMs,
                                      const std::string& source) {
  if (roundStartMs <= 0 || frameAtMs < roundStartMs || roundStartMs != roundStartWallMs_) return false;
  auto current = std::atomic_load(&firstFrameObservation_);
  if (current && current->roundStartMs == roundStartMs) return false;
  auto next = std::make_shared<FirstFrameObservation>(
      FirstFrameObservation{roundStartMs, frameAtMs, frameSteadyMs, previewDemand_.load(), source});
  // If another thread has replaced the observation since it was loaded, the exchange fails and
  // this caller gets false.
  return std::atomic_compare_exchange_strong(&firstFrameObservation_, &current, next);
}

std::shared_ptr<VornRtcClient::FirstFrameObservation> VornRtcClient::firstFrameObservation() const {
  auto observation = std::atomic_load(&firstFrameObservation_);
  // The round's mark changes before the old observation is cleared, so the comparison hides a
  // leftover one in between.
  return observation && observation->roundStartMs == roundStartWallMs_ ? observation : nullptr;
}

void VornRtcClient::setFirstFrameTimer(int64_t startWallMs, int64_t startSteadyMs, int64_t timeoutMs) {
  (void)startWallMs;
  std::lock_guard<std::mutex> lock(stateMutex_);
  // The first nonzero budget wins and later calls are ignored. A start of 1000 with a timeout of
  // 5000 sets the deadline to 6000.
  if (firstFrameTimerBudgetMs_ != 0) return;
  firstFrameTimerStartMs_ = startSteadyMs;
  firstFrameTimerDeadlineMs_ = startSteadyMs + timeoutMs;
  firstFrameTimerBudgetMs_ = timeoutMs;
  firstFrameTimerFiredMs_ = 0;
}

void VornRtcClient::noteFirstFrameTimerTimeout(int64_t steadyMs) {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Accepts one report, at or after the deadline: with 6000, a time of 5999 is ignored and 6000
    // is recorded.
    if (firstFrameTimerBudgetMs_ == 0 || firstFrameTimerFiredMs_ != 0 || steadyMs < firstFrameTimerDeadlineMs_)
      return;
    firstFrameTimerFiredMs_ = steadyMs;
  }
  post([](VornRtcClient& self) {
    // Unlike inactive(), this leaves out terminated_, so a terminated leg still gets its
    // statistics captured.
    if (!self.stopped_ && !self.closing_) self.captureConnectStats(true);
  });
}

// --- display and touch ---------------------------------------------------------------------

PhoneSession::VideoPoint VornRtcClient::mapTouchToVideo(const TouchPoint& point) const {
  // Each dimension falls back separately to the remote size while its natural size is not yet
  // positive.
  const int W = remoteNaturalWidth_ > 0 ? remoteNaturalWidth_.load() : remoteWidth_.load();
  const int H = remoteNaturalHeight_ > 0 ? remoteNaturalHeight_.load() : remoteHeight_.load();
  return mapVornTouch(point, W, H, remoteRotation_);
}

PhoneSession::RemoteDisplayInfo VornRtcClient::getRemoteDisplayInfo() const {
  RemoteDisplayInfo out;
  out.width = remoteWidth_;
  out.height = remoteHeight_;
  out.rotation = remoteRotation_;
  out.swapped = out.rotation == 270;
  out.orientationKnown = true;
  return out;
}

}  // namespace corvane
