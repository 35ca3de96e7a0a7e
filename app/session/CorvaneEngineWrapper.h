#pragma once

#include <QDebug>
#include <QObject>
#include <QString>

#include "corvane/CorvaneEngine.h"

// The SDK engine as the user interface sees it (root-context `CorvaneEngine`).
// Until the engine's initialisation lands in the SDK, init reports failure and the
// wrapper stays not initialised, so nothing is created through it.
class CorvaneEngineWrapper : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool initialized READ initialized NOTIFY initializedChanged)

public:
  explicit CorvaneEngineWrapper(QObject* parent = nullptr)
      : QObject(parent), engine_(corvane::CorvaneEngine::instance()) {}

  bool initialized() const { return initialized_; }

  Q_INVOKABLE bool init(const QString& appId, const QString& logDir, bool startRtcEngines, bool fourthFlag) {
    Q_UNUSED(startRtcEngines);
    Q_UNUSED(fourthFlag);
    qWarning() << "CorvaneEngineWrapper::init: SDK engine initialisation unavailable" << appId << logDir;
    initialized_ = false;
    emit initializedChanged();
    return false;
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
