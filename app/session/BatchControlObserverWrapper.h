#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/BatchControlObserver.h"

// QML type `BatchControlObserver`: the batch preview's two callbacks as signals,
// emitted directly on the SDK thread that called; receivers on the interface
// thread get them queued.
class BatchControlObserverWrapper : public QObject, public corvane::BatchControlObserver {
  Q_OBJECT

 public:
  explicit BatchControlObserverWrapper(QObject* parent = nullptr) : QObject(parent) {}

  void onBatchPodStartResult(uint64_t requestId, int32_t code, const std::string& message,
                             const std::vector<std::string>& podCodes) override;
  void onError(int32_t code, const std::string& message) override;

 signals:
  void batchPodStartResult(qulonglong requestId, int error, const QString& msg, const QVariantList& podList);
  void errorOccurred(int error, const QString& msg);
};
