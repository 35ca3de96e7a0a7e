/*
 * Controls when the SDK may be used: init opens it, the create methods hand out bridge objects
 * only while it is open, and cleanup stops those still alive before it destroys the engine.
 * Bridges are remembered through weak pointers, because their owner may delete them at any time.
 * The setters and device lists go straight to the engine without checking that init has succeeded.
 */
#include "CorvaneEngineWrapper.h"

#include "BatchControlVideoWrapper.h"
#include "DeviceLists.h"
#include "PhoneClientWrapper.h"

CorvaneEngineWrapper::CorvaneEngineWrapper(std::unique_ptr<SdkEngine> engine, QObject* parent)
    : QObject(parent), engine_(engine ? std::move(engine) : makeCorvaneSdkEngine()) {}

CorvaneEngineWrapper::~CorvaneEngineWrapper() = default;

bool CorvaneEngineWrapper::init(const QString& appId, const QString& logPath, bool isInitEngine, bool isPrivate) {
  initialized_ = engine_->init(appId.toStdString(), logPath.toStdWString(), isInitEngine, isPrivate);
  // Emitted after a failed init too, so listeners must read the property and not take the signal
  // as success.
  emit initializedChanged();
  return initialized_;
}

void CorvaneEngineWrapper::setSdkHost(const QString& host) { engine_->setSdkHost(host.toStdString()); }

void CorvaneEngineWrapper::setTrafficEventReportMeta(const QString& versionName, int versionCode) {
  engine_->setTrafficEventReportMeta(versionName.toStdString(), versionCode);
}

void CorvaneEngineWrapper::setPublicStreamReportEnabled(bool enabled) {
  engine_->setPublicStreamReportEnabled(enabled);
}

void CorvaneEngineWrapper::cleanup() {
  // Without a successful init there is nothing to tear down, so a second call returns here. The
  // flag also stops a nested call and refuses new bridges while the old ones are stopping.
  if (!initialized_ || shuttingDown_) return;
  shuttingDown_ = true;
  // The timer thread stops before any session does.
  engine_->prepareShutdown();
  // The loop walks a copy, so changes to the member list cannot disturb it. A bridge deleted
  // meanwhile reads as null, fails both casts and is skipped.
  const auto wrappers = createdWrappers_;
  for (const QPointer<QObject>& object : wrappers) {
    if (auto* phone = qobject_cast<PhoneClientWrapper*>(object.data())) {
      phone->stop();
    } else if (auto* batch = qobject_cast<BatchControlVideoWrapper*>(object.data())) {
      batch->shutdown();
    }
  }
  createdWrappers_.clear();
  engine_->destory();
  initialized_ = false;
  shuttingDown_ = false;
  emit initializedChanged();
}

bool CorvaneEngineWrapper::canCreate() const { return initialized_ && !shuttingDown_; }

QObject* CorvaneEngineWrapper::remember(QObject* wrapper) {
  // Drops the entries of deleted bridges, so the list does not grow with each session.
  createdWrappers_.removeIf([](const QPointer<QObject>& p) { return p.isNull(); });
  createdWrappers_.append(wrapper);
  return wrapper;
}

QObject* CorvaneEngineWrapper::createPhoneClient() {
  if (!canCreate()) return nullptr;
  corvane::PhoneClient* client = engine_->createPhoneClient();
  if (!client) return nullptr;
  return remember(new PhoneClientWrapper(client, engine_.get()));
}

QObject* CorvaneEngineWrapper::createBatchControlVideo() {
  if (!canCreate()) return nullptr;
  corvane::BatchControlVideo* video = engine_->createBatchControlVideo();
  if (!video) return nullptr;
  return remember(new BatchControlVideoWrapper(video));
}

QObject* CorvaneEngineWrapper::createBatchControlVideo(int streamType) {
  if (!canCreate()) return nullptr;
  corvane::BatchControlVideo* video = engine_->createBatchControlVideo(streamType);
  if (!video) return nullptr;
  return remember(new BatchControlVideoWrapper(video, streamType));
}

QVariantList CorvaneEngineWrapper::getVideoDeviceList() { return engineDeviceMaps(engine_->getVideoDeviceList()); }

QVariantList CorvaneEngineWrapper::getAudioDeviceList() { return engineDeviceMaps(engine_->getAudioDeviceList()); }
