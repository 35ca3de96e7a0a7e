#pragma once

#include <QObject>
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
  // Program exit: releases the SDK object; later calls do nothing.
  Q_INVOKABLE void shutdown();

 private:
  std::unique_ptr<corvane::BatchControlVideo> video_;
  int fixedStreamType_;
};
