/*
 * Keeps the state of one event-sync session over a set of pods and routes it to a back-end by
 * streamType: 1 announces through the room, 2 asks for a token and uses a signalling socket, 4
 * works with the Vorn group. Starts, stops and pauses are posted to the group thread, where the
 * session's plain members are changed. active_, paused_ and streamType are atomics and masterPad_
 * has its own mutex, so other threads can read them. Raising tokenRequest_ makes a token reply
 * still on its way stale.
 */
#include "corvane/GroupControl.h"

#include "core/engine/Log.h"
#include "core/engine/RtcLog.h"
#include "core/http/AsyncCurlClient.h"
#include "core/http/HttpClient.h"
#include "group_control/GroupControlObserver.h"
#include "group_control/GroupRoom.h"
#include "group_control/GroupSignalling.h"
#include "group_control/GroupThread.h"
#include "group_control/VornGroupControl.h"

namespace corvane {
namespace {

GroupControl::HttpPost blockingPost() {
  return [](const std::string& url, const std::vector<std::string>& headers, const std::string& body,
            std::string& reply) { return HttpClient("User-Agent:libcurl").http_post(url, headers, body, reply); };
}

}  // namespace

GroupControl* GroupControl::instance() {
  static GroupControl* const control = new GroupControl();
  return control;
}

GroupControl::GroupControl(HttpPost post)
    : room_(std::make_unique<GroupRoom>()),
      groupThread_(rtc::TaskThread::create("group_control_thread", RtcLog::taskThreadCallback())),
      tokenThread_(rtc::TaskThread::create("group_token_thread", RtcLog::taskThreadCallback())),
      post_(post ? std::move(post) : blockingPost()) {
  groupThread_->start();
  tokenThread_->start();
  lifecycleToken_ = AsyncCurlClient::instance()->registerLifecycle();
  debug("GroupControl created");
  roomObserver_ = std::make_shared<GroupControlObserver>(this);
}

// Only instances that tests make end. Order: a token request in flight ends
// (its reply then finds the group thread still there), no room event may
// reach this object any more (observer detached, engine torn down on its
// thread), then the group thread stops, then the members go.
GroupControl::~GroupControl() {
  tokenThread_->stop();
  {
    std::lock_guard<std::mutex> lock(lifetime_->mutex);
    // alive is cleared under the mutex, so code that checks it while holding the lock finishes
    // first.
    lifetime_->alive = false;
  }
  if (auto group = std::atomic_exchange(&registeredVornGroup_, std::shared_ptr<VornGroupControl>())) group->retire();
  AsyncCurlClient::instance()->unregisterLifecycle(lifecycleToken_);
  onGroupThread([this] {
    signalSocket_.reset();
    room_->teardown();
    roomObserver_.reset();
  });
  groupThread_->stop();
}

bool GroupControl::post(std::function<void()> task) { return groupThread_->post(std::move(task)); }

// Closes the socket and the rooms but leaves both task threads running, unlike the destructor.
void GroupControl::destory() {
  debug("GroupControl::destory");
  AsyncCurlClient::instance()->unregisterLifecycle(lifecycleToken_);
  onGroupThread([this] {
    ++vornGeneration_;
    ++tokenRequest_;  // a reply still on its way opens nothing
    signalSocket_.reset();
    debug("GroupControl::destory cleaning rooms");
    room_->teardown();
    roomObserver_.reset();
  });
}

void GroupControl::setEventSyncStateCallback(StateCallback callback) {
  // callback is captured by reference, which works because onGroupThread finishes the task before
  // it returns.
  onGroupThread([this, &callback] { stateCallback_ = std::move(callback); });
}

void GroupControl::notifyEventSyncState() {
  if (streamType.load() == 4 && stateCallback_) stateCallback_();
}

// ---- start, stop, pause, resume ----

void GroupControl::startEventSync(const BatchPhoneConfig& config) {
  post([this, config] { startOnThread(config); });
}

void GroupControl::startOnThread(const BatchPhoneConfig& config) {
  // A start while active is dropped whole, pods included; changing the group takes a stop first.
  if (active_.load()) {
    info("GroupControl::startEventSync ignored: already active, currentStreamType={}, requestedStreamType={}",
         streamType.load(), config.streamType);
    return;
  }
  active_ = true;
  paused_ = false;
  vornRemovedFollowers_.clear();
  config_ = config;
  // Type 0 keeps the current type: with streamType 2 already set, a config of 0 still requests a
  // token.
  if (config.streamType != 0) streamType = config.streamType;
  info("GroupControl::startEventSync active: streamType={}, podCount={}", streamType.load(), config.podIdList.size());
  // The set drops duplicates: for pods {a, a, b} the line above logs 3, while stopOnThread logs 2.
  selectedPods_ = std::set<std::string>(config.podIdList.begin(), config.podIdList.end());
  switch (streamType.load()) {
    case 4:
      notifyEventSyncState();
      activateVornGroup();
      break;
    case 1:
      room_->announceStart(selectedPods_);
      break;
    case 2:
      requestGroupToken();
      break;
    default:
      break;
  }
}

void GroupControl::stopEventSync() {
  post([this] { stopOnThread(); });
}

void GroupControl::stopOnThread() {
  if (!active_.load()) {
    info("GroupControl::stopEventSync ignored: not active");
    return;
  }
  std::string oldMaster;
  {
    // The master is taken out and cleared in one locked step; leaveVornGroup still needs the old
    // name afterwards.
    std::lock_guard<std::mutex> lock(masterMutex_);
    oldMaster.swap(masterPad_);
  }
  const int type = streamType.load();
  const size_t podCount = selectedPods_.size();
  // The state is cleared and the token request outdated before the notification, so the callback
  // sees an inactive group and a late token reply opens nothing.
  active_ = false;
  paused_ = false;
  selectedPods_.clear();
  ++tokenRequest_;
  notifyEventSyncState();
  switch (type) {
    case 4:
      leaveVornGroup(oldMaster);
      return;
    case 1:
      room_->announceStop();
      break;
    case 2:
      if (signalSocket_) signalSocket_->close();
      signalSocket_.reset();
      break;
    default:
      break;
  }
  info("GroupControl::stopEventSync complete: streamType={}, podCount={}", type, podCount);
}

void GroupControl::pauseEventSync() {
  post([this] {
    // A repeated pause, or one without an active session, changes nothing and sends no
    // notification.
    if (!active_.load() || paused_.load()) return;
    paused_ = true;
    notifyEventSyncState();
    debug("GroupControl::pauseEventSync paused");
  });
}

void GroupControl::resumeEventSync() {
  post([this] {
    if (!active_.load() || !paused_.load()) return;
    paused_ = false;
    notifyEventSyncState();
    debug("GroupControl::resumeEventSync resumed");
  });
}

// ---- queries and the master ----

bool GroupControl::isEventSync() {
  // The direct read may miss a start still queued on the group thread. On that thread itself it
  // avoids waiting for its own queue.
  if (streamType.load() == 4 || groupThread_->isCurrent()) return active_.load();
  return onGroupThread([this] { return active_.load(); });
}

bool GroupControl::isEventSyncPaused() {
  if (streamType.load() == 4 || groupThread_->isCurrent()) return paused_.load();
  return onGroupThread([this] { return paused_.load(); });
}

bool GroupControl::isEventSyncForStreamType(int type) {
  return onGroupThread([this, type] { return active_.load() && streamType.load() == type; });
}

void GroupControl::setEventSyncMaster(const std::string& padCode) {
  // Type 4 sets the master on the caller's thread and does not check it against selectedPods_.
  // retargetVornGroup runs after masterMutex_ is released, and the type is read again because it
  // may have changed in between.
  if (streamType.load() == 4) {
    {
      std::lock_guard<std::mutex> lock(masterMutex_);
      masterPad_ = padCode;
    }
    if (streamType.load() == 4) retargetVornGroup(padCode);
    return;
  }
  onGroupThread([this, &padCode] { setMasterOnThread(padCode); });
}

void GroupControl::setMasterOnThread(const std::string& padCode) {
  // An empty code passes this test and clears the master; while inactive, any code is accepted.
  // With pods {a, b} active, c is refused and the old master stays.
  if (!padCode.empty() && active_.load() && selectedPods_.count(padCode) == 0) {
    info("GroupControl::setEventSyncMaster ignored pod outside selected RTC group: {}", padCode);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(masterMutex_);
    masterPad_ = padCode;
  }
  info("GroupControl::setEventSyncMaster updated: master={}, streamType={}, podCount={}", padCode, streamType.load(),
       selectedPods_.size());
}

bool GroupControl::isEventSyncMaster(const std::string& padCode) {
  std::lock_guard<std::mutex> lock(masterMutex_);
  // An empty padCode gives true while no master is set.
  return masterPad_ == padCode;
}

bool GroupControl::isEventSyncMasterForStreamType(const std::string& padCode, int type) {
  auto check = [this, &padCode, type] {
    std::lock_guard<std::mutex> lock(masterMutex_);
    return active_.load() && streamType.load() == type && masterPad_ == padCode;
  };
  if (type == 4 || groupThread_->isCurrent()) return check();
  return onGroupThread(check);
}

bool GroupControl::isEventSyncMasterEmpty() {
  std::lock_guard<std::mutex> lock(masterMutex_);
  return masterPad_.empty();
}

void GroupControl::setStreamType(int type) {
  onGroupThread([this, type] { setStreamTypeOnThread(type); });
}

void GroupControl::setStreamTypeOnThread(int type) {
  // stopOnThread picks what to shut down by streamType, so a change during a session would leave
  // the started back-end running. Setting the current type again is accepted.
  if (active_.load() && type != streamType.load()) {
    info("GroupControl::setStreamType ignored while active: current={}, requested={}", streamType.load(), type);
    return;
  }
  streamType = type;
}

BatchPhoneConfig GroupControl::getBatchConfig() {
  return onGroupThread([this] { return config_; });
}

// ---- no camera or microphone ----

void GroupControl::startVideoCapture(int) {}
void GroupControl::stopVideoCapture() {}
int GroupControl::getCameraCount() { return 0; }
int GroupControl::getMicrophoneCount() { return 0; }
bool GroupControl::getCameraInfo(int, std::string&, std::string&) { return false; }
bool GroupControl::getMicrophoneInfo(int, std::string&, std::string&) { return false; }

}  // namespace corvane
