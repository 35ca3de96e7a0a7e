#include "CorvaneEngineWrapper.h"

#include <QDebug>
#include <QQmlEngine>

#include "BatchControlVideoWrapper.h"

CorvaneEngineWrapper::CorvaneEngineWrapper(QObject* parent)
    : QObject(parent), engine_(corvane::CorvaneEngine::instance()) {}

bool CorvaneEngineWrapper::init(const QString& appId, const QString& logDir, bool startRtcEngines, bool fourthFlag) {
  const bool ok = engine_->init(appId.toStdString(), logDir.toStdWString(), startRtcEngines, fourthFlag);
  qInfo() << "CorvaneEngineWrapper::init" << ok;
  if (ok && !initialized_) {
    initialized_ = true;
    emit initializedChanged();
  }
  return ok;
}

void CorvaneEngineWrapper::setTrafficEventReportMeta(const QString& versionName, int versionCode) {
  engine_->setTrafficEventReportMeta(versionName.toStdString(), versionCode);
}

void CorvaneEngineWrapper::setPublicStreamReportEnabled(bool enabled) {
  engine_->setPublicStreamReportEnabled(enabled);
}

QObject* CorvaneEngineWrapper::createBatchControlVideo() {
  if (!initialized_ || cleanedUp_) return nullptr;
  auto* wrapper = new BatchControlVideoWrapper(engine_->createBatchControlVideo());
  // The window that asked holds it; the engine only keeps a guarded pointer for the clean-up.
  QQmlEngine::setObjectOwnership(wrapper, QQmlEngine::JavaScriptOwnership);
  batchVideos_.append(wrapper);
  return wrapper;
}

void CorvaneEngineWrapper::cleanup() {
  if (!initialized_ || cleanedUp_) return;
  cleanedUp_ = true;
  // Timer thread first, then the live batch videos, then the engines (the SDK's shutdown order).
  engine_->prepareShutdown();
  for (const QPointer<BatchControlVideoWrapper>& video : batchVideos_)
    if (video) video->shutdown();
  batchVideos_.clear();
  engine_->destory();
  initialized_ = false;
  emit initializedChanged();
}
