#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "corvane/CorvaneEngine.h"

class BatchControlVideoWrapper;

// The SDK engine as the user interface sees it (root-context `CorvaneEngine`).
class CorvaneEngineWrapper : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool initialized READ initialized NOTIFY initializedChanged)

 public:
  explicit CorvaneEngineWrapper(QObject* parent = nullptr);

  bool initialized() const { return initialized_; }

  Q_INVOKABLE bool init(const QString& appId, const QString& logDir, bool startRtcEngines, bool fourthFlag);
  Q_INVOKABLE void setTrafficEventReportMeta(const QString& versionName, int versionCode);
  Q_INVOKABLE void setPublicStreamReportEnabled(bool enabled);
  // Null while the engine is not initialised or after its clean-up.
  Q_INVOKABLE QObject* createBatchControlVideo();
  // Runs on about-to-quit and again after the event loop; acts once per initialisation.
  Q_INVOKABLE void cleanup();

 signals:
  void initializedChanged();

 private:
  corvane::CorvaneEngine* engine_;
  bool initialized_ = false;
  bool cleanedUp_ = false;
  QList<QPointer<BatchControlVideoWrapper>> batchVideos_;
};
