#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <memory>

#include "corvane/BatchControlVideo.h"

// The device grid's batch video (QML type `BatchControlVideo`). It owns its SDK
// object; the preview calls come with the grid's small streams.
class BatchControlVideoWrapper : public QObject {
  Q_OBJECT

 public:
  // fixedStreamType < 0: the router over every stream type.
  explicit BatchControlVideoWrapper(corvane::BatchControlVideo* video = nullptr, int fixedStreamType = -1,
                                    QObject* parent = nullptr);
  ~BatchControlVideoWrapper() override;

  int fixedStreamType() const { return fixedStreamType_; }

  Q_INVOKABLE void setBatchControlObserver(QObject* observer);
  Q_INVOKABLE void stopAll();
  // One device's leg, as the device list and the grid ask: a null sink unbinds it.
  Q_INVOKABLE void setVideoSink(const QString& padCode, QObject* sink);
  Q_INVOKABLE void unsubscribe(const QString& padCode);
  Q_INVOKABLE void stop(const QString& padCode);
  // Device codes by the route of the last batch token reply; with none yet, all unresolved.
  Q_INVOKABLE QVariantMap resolveRtcPodGroups(const QStringList& padCodes) const;
  // Program exit: releases the SDK object; later calls do nothing.
  Q_INVOKABLE void shutdown();

 private:
  std::unique_ptr<corvane::BatchControlVideo> video_;
  int fixedStreamType_;
};
