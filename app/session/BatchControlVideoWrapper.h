#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <memory>

#include "corvane/BatchControlVideo.h"

// The device grid's batch video (QML type BatchControlVideo): owns the SDK's batch
// preview object. Its preview legs come with the batch previews; until then no device
// has a route and the leg operations change nothing.
class BatchControlVideoWrapper : public QObject {
  Q_OBJECT

 public:
  explicit BatchControlVideoWrapper(QObject* parent = nullptr);
  explicit BatchControlVideoWrapper(corvane::BatchControlVideo* video, QObject* parent = nullptr);
  ~BatchControlVideoWrapper() override;

  bool hasVideo() const { return video_ != nullptr; }
  QObject* observer() const { return observer_; }

  Q_INVOKABLE void setBatchControlObserver(QObject* observer);
  Q_INVOKABLE void setVideoSink(const QString& padCode, QObject* sink);
  Q_INVOKABLE void unsubscribe(const QString& padCode);
  Q_INVOKABLE void stop(const QString& padCode);
  Q_INVOKABLE void stopAll();
  // Device codes by the route of the last batch token reply; unknown ones are unresolved.
  Q_INVOKABLE QVariantMap resolveRtcPodGroups(const QStringList& padCodes) const;
  // Stops everything and releases the SDK object (engine clean-up).
  void shutdown();

 private:
  std::unique_ptr<corvane::BatchControlVideo> video_;
  QPointer<QObject> observer_;
};
