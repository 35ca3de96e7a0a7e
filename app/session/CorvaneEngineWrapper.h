#pragma once

#include <QDebug>
#include <QObject>
#include <QString>

#include "corvane/CorvaneEngine.h"

// The SDK engine as the user interface sees it (root-context `CorvaneEngine`).
class CorvaneEngineWrapper : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool initialized READ initialized NOTIFY initializedChanged)

 public:
  explicit CorvaneEngineWrapper(QObject* parent = nullptr)
      : QObject(parent), engine_(corvane::CorvaneEngine::instance()) {}

  bool initialized() const { return initialized_; }

  Q_INVOKABLE bool init(const QString& appId, const QString& logDir, bool startRtcEngines, bool fourthFlag) {
    const bool ok = engine_->init(appId.toStdString(), logDir.toStdWString(), startRtcEngines, fourthFlag);
    qInfo() << "CorvaneEngineWrapper::init" << ok;
    if (ok && !initialized_) {
      initialized_ = true;
      emit initializedChanged();
    }
    return ok;
  }
  Q_INVOKABLE void setTrafficEventReportMeta(const QString& versionName, int versionCode) {
    qDebug() << "CorvaneEngineWrapper::setTrafficEventReportMeta" << versionName << versionCode;
  }
  Q_INVOKABLE void setPublicStreamReportEnabled(bool enabled) {
    qDebug() << "CorvaneEngineWrapper::setPublicStreamReportEnabled" << enabled;
  }
  // Null while the engine is not initialised (or shutting down).
  Q_INVOKABLE QObject* createBatchControlVideo() {
    qDebug() << "CorvaneEngineWrapper::createBatchControlVideo: engine not initialised";
    return nullptr;
  }

  // Runs on about-to-quit and again after the event loop; acts once per initialisation.
  Q_INVOKABLE void cleanup() {
    if (!initialized_ || cleanedUp_) return;
    cleanedUp_ = true;
    // Timer thread first, then the engines (the SDK's shutdown order).
    engine_->prepareShutdown();
    engine_->destory();
    initialized_ = false;
    emit initializedChanged();
  }

 signals:
  void initializedChanged();

 private:
  corvane::CorvaneEngine* engine_;
  bool initialized_ = false;
  bool cleanedUp_ = false;
};
