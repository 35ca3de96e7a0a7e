/*
 * Passes calls from QML on to one SDK client, turning Qt strings and maps into the SDK's types and
 * dropping calls once the client is gone. Video takes a detour: the client is given the sink
 * proxy, and the proxy is pointed at the window's item. stop cuts these links before it gives the
 * client up, and no method sets a new one, so another session needs another wrapper. Camera starts
 * for stream type 3 and microphone listing finish later on the event loop, so their handlers check
 * the state again.
 */
#include "PhoneClientWrapper.h"

#include <QDebug>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include "DeviceLists.h"
#include "SdkEngine.h"
#include "UiPost.h"
#include "VideoRenderSinkProxy.h"
#include "corvane/CorvaneEngine.h"
#include "corvane/Diagnostics.h"
#include "corvane/SessionObserver.h"

namespace diag = corvane::diagnostics;

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

// One enumeration at a time for the whole program; interface thread only.
QFuture<std::vector<corvane::DeviceInfo>>& sharedMicrophoneEnumeration() {
  // Starts out empty, which does not count as running, so the first request launches an
  // enumeration.
  static QFuture<std::vector<corvane::DeviceInfo>> future;
  return future;
}

}  // namespace

PhoneClientWrapper::PhoneClientWrapper(corvane::PhoneClient* client, SdkEngine* engine, QObject* parent)
    : QObject(parent), sinkProxy_(std::make_unique<VideoRenderSinkProxy>()), phoneClient_(client), engine_(engine) {}

// An exception leaving a destructor would end the program, so it is swallowed here. If stop threw
// part way, the client may still exist; it goes before the proxy because it may hold a plain
// pointer to it.
PhoneClientWrapper::~PhoneClientWrapper() {
  try {
    stop();
  } catch (...) {}
  phoneClient_.reset();
  sinkProxy_.reset();
}

// Missing keys become 0 or empty text, except for cloudCredentialMs.
corvane::PhoneConfig PhoneClientWrapper::configFromMap(const QVariantMap& map) {
  corvane::PhoneConfig config;
  const QVariantMap level = map.value(QStringLiteral("level")).toMap();
  config.resolution = level.value(QStringLiteral("resolution")).toInt();
  config.frameRate = level.value(QStringLiteral("fps")).toInt();
  config.bitrate = level.value(QStringLiteral("bitrate")).toInt();
  config.padCode = utf8(map.value(QStringLiteral("padCode")).toString());
  config.userId = utf8(map.value(QStringLiteral("userId")).toString());
  config.token = utf8(map.value(QStringLiteral("token")).toString());
  config.uuid = utf8(map.value(QStringLiteral("uuid")).toString());
  config.eventUid = utf8(map.value(QStringLiteral("eventUid")).toString());
  config.expireTime = map.value(QStringLiteral("expireTime")).toInt();
  config.idleExpireTime = static_cast<int>(map.value(QStringLiteral("idleExpireTime")).toUInt());
  config.pullRequestedAtMs = map.value(QStringLiteral("pullRequestedAtMs")).toLongLong();
  const QVariant credentialMs = map.value(QStringLiteral("cloudCredentialMs"));
  // 0 is a possible measurement, so a missing one is marked with -1.
  config.cloudCredentialMs = credentialMs.isValid() ? credentialMs.toLongLong() : -1;
  config.cloudCredentialStartedAtMs = map.value(QStringLiteral("cloudCredentialStartedAtMs")).toLongLong();
  return config;
}

void PhoneClientWrapper::start(const QVariantMap& map) {
  if (!phoneClient_) return;
  corvane::PhoneConfig config = configFromMap(map);
  // The user's setting is the program's, not one window's: the newest start holds it.
  corvane::CorvaneEngine::instance()->setPhoneCaptureAllowed(map.value(QStringLiteral("cameraPermission"), true).toBool(),
                                                             map.value(QStringLiteral("microphonePermission"), true).toBool());
  // Comes after the capture permissions, so they are already set when the session starts. A map
  // without those keys allows both.
  phoneClient_->start(config);
}

// A second call finds no client and does nothing, so the destructor may call this after QML
// already has.
void PhoneClientWrapper::stop() {
  // A camera answer still in the queue then finds no camera to start.
  pendingCameraId_ = -1;
  if (!phoneClient_) return;
  // Read up front, since it decides below how the client is freed and the client has been stopped
  // by then.
  const int streamType = phoneClient_->getStreamType();
  diag::record("wrapper_stop_begin", this, reinterpret_cast<uintptr_t>(phoneClient_.get()),
               static_cast<uint64_t>(streamType));
  // Sink, proxy target and observer are detached before the client stops, so that stopping does
  // not call into objects the window may be tearing down.
  phoneClient_->setVideoSink(nullptr);
  sinkProxy_->setTarget(nullptr);
  phoneClient_->setSessionObserver(nullptr);
  phoneClient_->stop();
  // Stream types 1 to 3 are deleted right here. For the others release gives up ownership first,
  // because the client deletes itself and a unique_ptr still holding it would delete it twice.
  if (streamType >= 1 && streamType <= 3) {
    phoneClient_.reset();
  } else {
    // Frees itself on the SDK's signalling thread after its queued work.
    phoneClient_.release()->destroyDeferred();
  }
  diag::record("wrapper_stop_return", this, 0, 0);
}

// 0 is also the answer when there is no client.
int PhoneClientWrapper::getStreamType() const { return phoneClient_ ? phoneClient_->getStreamType() : 0; }

void PhoneClientWrapper::setVideoSink(QObject* sink) {
  if (!phoneClient_) return;
  try {
    // A cross cast from QObject to the sink interface; null and objects that are no sink give null
    // and take the branch that detaches.
    if (dynamic_cast<corvane::VideoRenderSink*>(sink)) {
      // The target is set before the client learns of the proxy, so the first picture already has
      // somewhere to go.
      sinkProxy_->setTarget(sink);
      phoneClient_->setVideoSink(sinkProxy_.get());
    } else {
      sinkProxy_->setTarget(nullptr);
      phoneClient_->setVideoSink(nullptr);
    }
  } catch (...) {}
}

void PhoneClientWrapper::setSessionObserver(QObject* observer) {
  if (!phoneClient_) return;
  try {
    // Null, or an object that is no observer, removes the current one.
    phoneClient_->setSessionObserver(dynamic_cast<corvane::SessionObserver*>(observer));
  } catch (...) {}
}

void PhoneClientWrapper::sendSwipe(int action, int x, int y, int width, int height, int swipe) {
  if (phoneClient_) phoneClient_->sendSwipe(action, x, y, width, height, swipe);
}

void PhoneClientWrapper::sendKeyCode(int action, int code) {
  if (phoneClient_) phoneClient_->sendKeyCode(action, code);
}

void PhoneClientWrapper::sendKeyCode(int code) {
  if (phoneClient_) phoneClient_->sendKeyCode(code);
}

void PhoneClientWrapper::volumeUp() {
  if (phoneClient_) phoneClient_->volumeUp();
}

void PhoneClientWrapper::volumeDown() {
  if (phoneClient_) phoneClient_->volumeDown();
}

void PhoneClientWrapper::sendTouchEvent(int action, int x, int y, int width, int height) {
  if (phoneClient_) phoneClient_->sendTouchEvent(action, x, y, width, height);
}

void PhoneClientWrapper::sendMultiEvent(const QString& key, int action, int x, int y, int width, int height) {
  if (phoneClient_) phoneClient_->sendMultiEvent(utf8(key), action, x, y, width, height);
}

void PhoneClientWrapper::setVideoLevel(int resolution, int fps, int bitrate) {
  if (phoneClient_) phoneClient_->setVideoLevel(resolution, fps, bitrate);
}

void PhoneClientWrapper::screenshot(bool local) {
  if (phoneClient_) phoneClient_->screenshot(local);
}

void PhoneClientWrapper::sendInputText(const QString& text) {
  if (phoneClient_) phoneClient_->sendInputText(utf8(text));
}

void PhoneClientWrapper::sendInputText(const QString& podId, const QString& text) {
  if (phoneClient_) phoneClient_->sendInputText(utf8(podId), utf8(text));
}

void PhoneClientWrapper::enableAudio(bool enable) {
  if (phoneClient_) phoneClient_->enableAudio(enable);
}

void PhoneClientWrapper::enableVideo(bool enable) {
  if (phoneClient_) phoneClient_->enableVideo(enable);
}

void PhoneClientWrapper::enableBlow(bool enable) {
  if (phoneClient_) phoneClient_->enableBlow(enable);
}

void PhoneClientWrapper::shake() {
  if (phoneClient_) phoneClient_->shake();
}

// Only stream type 3 goes through the permission step; other types start the camera at once.
void PhoneClientWrapper::startVideoCapture(int cameraId) {
  if (!phoneClient_) return;
  if (phoneClient_->getStreamType() != 3) {
    phoneClient_->startVideoCapture(cameraId);
    return;
  }
  // Stored before the pending check, so the newest choice wins: calls with 0 and then 1 before the
  // answer queue one request, and it starts camera 1.
  pendingCameraId_ = cameraId;
  if (cameraPermissionPending_) return;  // the open request takes the newest index
  cameraPermissionPending_ = true;
  // Linux has no camera permission prompt: the answer is a queued grant.
  postTo(this, [this] { onCameraPermission(true); });
}

void PhoneClientWrapper::onCameraPermission(bool granted) {
  // Cleared before the checks, so that a refusal or a stop in between does not keep later starts
  // from asking again.
  cameraPermissionPending_ = false;
  if (!granted || pendingCameraId_ < 0 || !phoneClient_) return;
  phoneClient_->startVideoCapture(pendingCameraId_);
}

void PhoneClientWrapper::stopVideoCapture() {
  // Cancels a start still waiting for its answer, which would otherwise turn the camera on after
  // this stop.
  pendingCameraId_ = -1;
  if (phoneClient_) phoneClient_->stopVideoCapture();
}

QVariantList PhoneClientWrapper::getVideoDeviceList() {
  QVariantList list;
  if (!phoneClient_) {
    qInfo() << "getVideoDeviceList1";
    return list;
  }
  const int count = phoneClient_->getCameraCount();
  qInfo() << "getVideoDeviceList count" << count;
  for (int index = 0; index < count; ++index) {
    std::string name;
    std::string id;
    if (phoneClient_->getCameraInfo(index, name, id)) {
      // The client's own index is kept because skipped cameras shift the list: if 1 of cameras 0
      // to 2 fails, the entries at positions 0 and 1 carry 0 and 2.
      list.append(QVariantMap{{QStringLiteral("sdkIndex"), index},
                              {QStringLiteral("deviceName"), QString::fromStdString(name)},
                              {QStringLiteral("deviceId"), QString::fromStdString(id)}});
    } else {
      diag::record("camera_enum_skip", phoneClient_.get(), static_cast<uint64_t>(index), static_cast<uint64_t>(count));
      qInfo() << "getCameraInfo false";
    }
  }
  qInfo() << "getVideoList true " << list;
  // Holds both counts, so the difference tells how many cameras were skipped.
  diag::record("camera_enum_return", phoneClient_.get(), static_cast<uint64_t>(count),
               static_cast<uint64_t>(list.size()));
  return list;
}

// Asks the client on the calling thread, unlike requestMicrophoneDevices, which enumerates on a
// pool thread.
QVariantList PhoneClientWrapper::getAudioDeviceList() {
  QVariantList list;
  if (!phoneClient_) return list;
  const int count = phoneClient_->getMicrophoneCount();
  for (int index = 0; index < count; ++index) {
    std::string name;
    std::string id;
    if (!phoneClient_->getMicrophoneInfo(index, name, id)) continue;
    list.append(QVariantMap{{QStringLiteral("sdkIndex"), index},
                            {QStringLiteral("deviceName"), QString::fromStdString(name)},
                            {QStringLiteral("deviceId"), QString::fromStdString(id)}});
  }
  return list;
}

void PhoneClientWrapper::publishStream(int type) {
  if (phoneClient_) phoneClient_->publishStream(type);
}

void PhoneClientWrapper::unPublishStream(int type) {
  if (phoneClient_) phoneClient_->unPublishStream(type);
}

void PhoneClientWrapper::sendCommand(const QString& cmd) {
  if (phoneClient_) phoneClient_->sendCommand(utf8(cmd));
}

void PhoneClientWrapper::startAudioCapture(int microphoneId) {
  if (phoneClient_) phoneClient_->startAudioCapture(microphoneId);
}

void PhoneClientWrapper::startAudioCaptureByDeviceId(const QString& deviceId) {
  if (phoneClient_) phoneClient_->startAudioCaptureByDeviceId(utf8(deviceId));
}

void PhoneClientWrapper::requestMicrophoneDevices() {
  // One request at a time per wrapper: calls made while one is open are dropped and share its
  // single answer.
  if (!phoneClient_ || microphoneRequestPending_ || !engine_) return;
  microphoneRequestPending_ = true;
  auto& shared = sharedMicrophoneEnumeration();
  // A run started by another window is joined rather than repeated; a finished one is not reused,
  // so the list is fresh.
  if (!shared.isRunning()) {
    // The task captures the engine and not this wrapper, which may be deleted while it runs. The
    // engine has to outlive the task.
    SdkEngine* engine = engine_;
    shared = QtConcurrent::run([engine] { return engine->enumerateAudioInputDevices(); });
  }
  // A child of the wrapper, so deleting the wrapper also ends the wait.
  auto* watcher = new QFutureWatcher<std::vector<corvane::DeviceInfo>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    watcher->deleteLater();
    // Reset before the signal, so a slot may ask again straight away.
    microphoneRequestPending_ = false;
    if (!phoneClient_) return;
    // The shared result is unfiltered, since windows may have different stream types; each filters
    // it for its own.
    emit microphoneDevicesReady(filteredMicrophoneMaps(watcher->result(), phoneClient_->getStreamType()));
  });
  // Set after connecting, so that the finish of a run that is already over is not missed.
  watcher->setFuture(shared);
}

void PhoneClientWrapper::stopAudioCapture() {
  if (phoneClient_) phoneClient_->stopAudioCapture();
}

void PhoneClientWrapper::startInjectVideoStream(const QString& file, bool isLoop) {
  if (phoneClient_) phoneClient_->startInjectVideoStream(utf8(file), isLoop);
}

void PhoneClientWrapper::stopInjectVideoStream() {
  if (phoneClient_) phoneClient_->stopInjectVideoStream();
}

void PhoneClientWrapper::injectVideoStats() {
  if (phoneClient_) phoneClient_->InjectVideoStats();
}

// No paused flag is kept here, so pairing this with resumeEventSync is up to the caller.
void PhoneClientWrapper::pauseEventSync() {
  if (phoneClient_) phoneClient_->pauseEventSync();
}

void PhoneClientWrapper::resumeEventSync() {
  if (phoneClient_) phoneClient_->resumeEventSync();
}
