/*
 * Carries calls on the public session object over to a SessionCore that is created, used and torn
 * down on a dedicated worker thread. Init() starts the thread and queues the creation of the core;
 * later operations go through PostToCore() when no result is needed, or through WaitOnCore() when
 * the caller needs an answer. Arguments of posted calls are captured by value because the caller
 * has moved on by the time they run, whereas waiting calls can safely use references to locals.
 * Without a core, operations turn into no-ops and queries return false, null or an empty value.
 */
#include "core/session/session_impl.h"

#include "core/session/observer_switch.h"
#include "core/session/safe_post.h"
#include "core/session/session_core.h"
#include "logger/log_utils.h"

namespace velksdk {

namespace {
// A worker task longer than this holds up every operation of the session.
constexpr int kWorkerSlowTaskMs = 100;
}  // namespace

SessionImpl::SessionImpl(const std::string& sessionId)
    : SessionComponentBase("SessionImpl", sessionId) {
  LogUtils::d(log_tag_, "createSession");
}

SessionImpl::SessionImpl(const std::string& sessionId, const VelkSessionConfig& config)
    : SessionImpl(sessionId) {
  // Copies the structure, but its user_id is still the caller's pointer at this point; the next
  // lines replace it with text owned by the session. A null user_id stays null.
  config_ = config;
  if (config.user_id) {
    user_id_ = config.user_id;
    // The pointer is valid only while user_id_ is neither changed nor destroyed.
    config_->user_id = user_id_.c_str();
  }
}

SessionImpl::~SessionImpl() {
  LogUtils::i(log_tag_, "session destroyed ");
  // The adapters are deactivated first, on the destroying thread, before the core is stopped.
  // Observers of another type fail the cast and are left alone.
  if (auto observer = observer_.lock()) {
    if (auto* adapter = dynamic_cast<ObserverSwitch*>(observer.get())) adapter->Deactivate();
  }
  if (auto frames = frame_observer_.lock()) {
    if (auto* adapter = dynamic_cast<ObserverSwitch*>(frames.get())) adapter->Deactivate();
  }
  std::shared_ptr<SessionCore> core = std::move(core_);
  if (core) {
    // Observers are cleared before Stop(), so stopping does not report to them through the core.
    // Capturing by reference is fine because the destructor waits for the lambda in both branches
    // below.
    auto teardown = [&core] {
      core->SetObserver(nullptr);
      core->SetRemoteVideoFrameObserver(nullptr);
      core->Stop("SessionCore destroyed");
      core.reset();
    };
    // When the last reference is dropped on the worker thread itself, or no worker exists, the
    // teardown runs directly; waiting for its own thread would never end.
    if (worker_thread_ && !worker_thread_->isCurrent()) {
      worker_thread_->blockingCall(teardown);
    } else {
      teardown();
    }
  }
  // Inside one of its own tasks the thread only marks itself stopped and ends
  // after that task; the task thread joins itself away from here.
  if (worker_thread_) worker_thread_->stop();
  // The thread goes after the core, which was given a raw pointer to it.
  worker_thread_.reset();
}

void SessionImpl::SetAccessInfoManager(const std::shared_ptr<AccessInfoManager>& manager) {
  access_info_manager_ = manager;
}

void SessionImpl::SetWebSocketClient(std::weak_ptr<WebSocketClient> client) {
  websocket_client_ = std::move(client);
}

void SessionImpl::Init() {
  LogUtils::d(log_tag_, "Init()");
  // Works only once a shared_ptr owns the session, which is why it is done here and not in the
  // constructor.
  weak_self_ = weak_from_this();
  // A repeated Init() stops the previous worker before putting a new one in its place.
  if (worker_thread_) worker_thread_->stop();
  worker_thread_ = std::make_unique<rtc::TaskThread>("VelkWorker_" + session_id_,
                                                     LogUtils::TaskThreadLog(log_tag_));
  worker_thread_->setSlowTaskWarning(kWorkerSlowTaskMs);
  if (!worker_thread_->start()) {
    LogUtils::e(log_tag_, "Init() failed to start worker thread");
    // Dropping the thread object makes later posts return early instead of queueing on a thread
    // that never started.
    worker_thread_.reset();
    return;
  }
  // The strong reference keeps the socket client alive until the core has received it; the task
  // then releases its own copy. The client may be null if it is gone or was never set.
  std::shared_ptr<WebSocketClient> websocket = websocket_client_.lock();
  rtc::TaskThread* thread = worker_thread_.get();
  PostSafeToWorkerThread(thread, "Init", weak_self_, [this, thread, websocket]() mutable {
    // The core is built on the worker thread, so Init() returns before it exists. Operations
    // posted afterwards queue behind this task and therefore find it.
    core_ = std::make_shared<SessionCore>(session_id_, config_, thread);
    core_->Init();
    core_->SetWebSocketClient(websocket);
    websocket.reset();
  });
}

void SessionImpl::Start(const char* serverSession) {
  if (!serverSession) {
    LogUtils::e(log_tag_, "Start() serverSession is null");
    return;
  }
  // The caller's buffer may be gone when the task runs, so the text is copied now.
  std::string text = serverSession;
  PostToCore("Start", [text](SessionCore& core) { core.Start(text); });
}

void SessionImpl::DrainWorkerThread() {
  // On the worker thread itself the call returns without draining, as the current task cannot wait
  // for those behind it.
  if (!worker_thread_ || worker_thread_->isCurrent()) return;
  worker_thread_->blockingCall([] {});
}

void SessionImpl::PostToCore(rtc::Location where, std::function<void(SessionCore&)> task) const {
  if (!worker_thread_) return;
  PostSafeToWorkerThread(worker_thread_.get(), where, weak_self_,
                         [this, task = std::move(task)] {
                           // The core is checked when the task runs and not when it is posted,
                           // since a call made right after Init() can precede the creation of the
                           // core.
                           if (core_) task(*core_);
                         });
}

bool SessionImpl::WaitOnCore(rtc::Location where,
                             const std::function<void(SessionCore&)>& task) const {
  // Set only after the task has run, so a lost task and a missing core both yield false. The
  // callers below ignore this and return their initial value in that case.
  bool ran = false;
  PostSafeAndWaitToWorkerThread(worker_thread_.get(), where, weak_self_, [this, &task, &ran] {
    if (!core_) return;
    task(*core_);
    ran = true;
  });
  return ran;
}

void SessionImpl::SendKm(rtc::Location where, std::string message) const {
  PostToCore(where, [message = std::move(message)](SessionCore& core) { core.SendKmMessage(message); });
}

void SessionImpl::SendAck(rtc::Location where, std::string message) const {
  PostToCore(where,
             [message = std::move(message)](SessionCore& core) { core.SendAckMessage(message); });
}

// Observers, request id and data channels.

void SessionImpl::SetObserver(std::shared_ptr<Observer> observer) {
  // Null takes effect at once: the adapter is deactivated on the caller's thread, ahead of the
  // posted task that clears the observer in the core.
  if (!observer) {
    if (auto previous = observer_.lock()) {
      if (auto* adapter = dynamic_cast<ObserverSwitch*>(previous.get())) adapter->Deactivate();
    }
    observer_.reset();
  } else {
    // The weak copy has to be taken before the pointer is moved into the task below.
    observer_ = observer;
  }
  PostToCore("SetObserver", [observer = std::move(observer)](SessionCore& core) mutable {
    core.SetObserver(std::move(observer));
  });
}

void SessionImpl::SetRemoteVideoFrameObserver(std::shared_ptr<VideoFrameObserver> observer) {
  // Follows the same order as SetObserver(): deactivate at once, then let the core drop its
  // reference.
  if (!observer) {
    if (auto previous = frame_observer_.lock()) {
      if (auto* adapter = dynamic_cast<ObserverSwitch*>(previous.get())) adapter->Deactivate();
    }
    frame_observer_.reset();
  } else {
    frame_observer_ = observer;
  }
  PostToCore("SetRemoteVideoFrameObserver",
             [observer = std::move(observer)](SessionCore& core) mutable {
               core.SetRemoteVideoFrameObserver(std::move(observer));
             });
}

std::string SessionImpl::GetRequestId() const {
  std::string id;
  WaitOnCore("GetRequestId", [&id](SessionCore& core) { id = core.GetRequestId(); });
  return id;
}

std::shared_ptr<CustomDataChannel> SessionImpl::CreateCustomDataChannel(
    int port, std::shared_ptr<CustomDataChannel::Observer> observer, const char* type) {
  // A null type becomes an empty string, because std::string cannot be built from null.
  const std::string kind = type ? type : "";
  std::shared_ptr<CustomDataChannel> channel;
  WaitOnCore("CreateCustomDataChannel", [&](SessionCore& core) {
    channel = core.CreateCustomDataChannel(port, observer, kind);
  });
  return channel;
}

std::shared_ptr<CustomDataChannel> SessionImpl::CreateDataChannelWithLabel(
    const std::string& label, std::shared_ptr<CustomDataChannel::Observer> observer) {
  std::shared_ptr<CustomDataChannel> channel;
  WaitOnCore("CreateDataChannelWithLabel", [&](SessionCore& core) {
    channel = core.CreateDataChannelWithLabel(label, observer);
  });
  return channel;
}

void SessionImpl::ConfirmProbeSwitch() { LogUtils::i(log_tag_, "ConfirmProbeSwitch() called"); }

void SessionImpl::DismissProbeSwitch() { LogUtils::i(log_tag_, "DismissProbeSwitch() called"); }

void SessionImpl::SetProbeConfig(bool enable, const std::string& domain,
                                 std::weak_ptr<probe::GlobalProbeManager> manager) {
  // Returns without waiting, so the core takes over the configuration some time after the call.
  PostToCore("SetProbeConfig", [enable, domain, manager](SessionCore& core) {
    core.SetProbeConfig(enable, domain, manager);
  });
}

// Media.

bool SessionImpl::EnableLocalCamera(const VideoConfig& config) {
  LogUtils::i(log_tag_, "EnableLocalCamera() config: " + config.ToString());
  bool result = false;
  WaitOnCore("EnableLocalCamera", [&](SessionCore& core) {
    result = core.EnableLocalCamera(config);
  });
  return result;
}

void SessionImpl::DisableLocalCamera() {
  // Does not wait for the camera to stop.
  PostToCore("DisableLocalCamera", [](SessionCore& core) {
    core.DisableLocalCamera();
  });
}

bool SessionImpl::IsLocalCameraEnabled() const {
  bool result = false;
  // From another thread the query queues behind an earlier disable request and sees its effect. On
  // the worker thread it runs in place, ahead of requests still queued.
  WaitOnCore("IsLocalCameraEnabled", [&](SessionCore& core) {
    result = core.IsLocalCameraEnabled();
  });
  return result;
}

bool SessionImpl::EnableLocalMicrophone() {
  bool result = false;
  WaitOnCore("EnableLocalMicrophone", [&](SessionCore& core) {
    result = core.EnableLocalMicrophone();
  });
  return result;
}

void SessionImpl::DisableLocalMicrophone() {
  // Posted without waiting, like DisableLocalCamera().
  PostToCore("DisableLocalMicrophone", [](SessionCore& core) {
    core.DisableLocalMicrophone();
  });
}

bool SessionImpl::IsLocalMicrophoneEnabled() const {
  bool result = false;
  WaitOnCore("IsLocalMicrophoneEnabled", [&](SessionCore& core) {
    result = core.IsLocalMicrophoneEnabled();
  });
  return result;
}

bool SessionImpl::SetRemoteAudioPlaybackEnabled(bool enabled) {
  bool result = false;
  WaitOnCore("SetRemoteAudioPlaybackEnabled",
             [&](SessionCore& core) { result = core.SetRemoteAudioPlaybackEnabled(enabled); });
  return result;
}

bool SessionImpl::IsRemoteAudioPlaybackEnabled() const {
  bool result = false;
  WaitOnCore("IsRemoteAudioPlaybackEnabled",
             [&](SessionCore& core) { result = core.IsRemoteAudioPlaybackEnabled(); });
  return result;
}

bool SessionImpl::ApplyVideoEncoderConfig(int maxBitrateBps, int maxFramerate) {
  bool result = false;
  WaitOnCore("ApplyVideoEncoderConfig", [&](SessionCore& core) {
    // Both limits are passed on unchecked; validation, if wanted, belongs to the core or the
    // caller.
    result = core.ApplyVideoEncoderConfig(maxBitrateBps, maxFramerate);
  });
  return result;
}

std::vector<VideoDeviceInfo> SessionImpl::GetAvailableCameraDevices() {
  // An empty list can mean that there are no devices or that the core could not be asked.
  std::vector<VideoDeviceInfo> devices;
  WaitOnCore("GetAvailableCameraDevices", [&](SessionCore& core) {
    devices = core.GetAvailableCameraDevices();
  });
  return devices;
}

std::vector<AudioDeviceInfo> SessionImpl::GetAvailableMicrophoneDevices() {
  std::vector<AudioDeviceInfo> devices;
  WaitOnCore("GetAvailableMicrophoneDevices", [&](SessionCore& core) {
    devices = core.GetAvailableMicrophoneDevices();
  });
  return devices;
}

bool SessionImpl::EnableLocalMicrophoneWithConfig(const std::string& deviceId) {
  bool result = false;
  WaitOnCore("EnableLocalMicrophoneWithConfig", [&](SessionCore& core) {
    result = core.EnableLocalMicrophoneWithConfig(deviceId);
  });
  return result;
}

}  // namespace velksdk
