#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <string>
#include <vector>

// QML type `BatchControlObserver`: the batch preview's two callbacks as signals,
// emitted directly on the SDK thread that called; receivers on the interface
// thread get them queued.
class BatchControlObserverWrapper : public QObject {
  Q_OBJECT

 public:
  explicit BatchControlObserverWrapper(QObject* parent = nullptr) : QObject(parent) {}

  void onBatchPodStartResult(uint64_t requestId, int code, const std::string& message,
                             const std::vector<std::string>& podCodes);
  void onError(int code, const std::string& message);

 signals:
  void batchPodStartResult(qulonglong requestId, int error, const QString& msg, const QVariantList& podList);
  void errorOccurred(int error, const QString& msg);
};
