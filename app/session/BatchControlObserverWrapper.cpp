/*
 * Turns the SDK's two callbacks into Qt signals, converting each standard string and list to a Qt
 * value first, so that a queued receiver gets its own copy of the arguments.
 */
#include "BatchControlObserverWrapper.h"

void BatchControlObserverWrapper::onBatchPodStartResult(uint64_t requestId, int32_t code, const std::string& message,
                                                        const std::vector<std::string>& podCodes) {
  QVariantList pods;
  pods.reserve(static_cast<qsizetype>(podCodes.size()));
  for (const std::string& pod : podCodes) pods.append(QString::fromStdString(pod));
  emit batchPodStartResult(requestId, code, QString::fromStdString(message), pods);
}

void BatchControlObserverWrapper::onError(int32_t code, const std::string& message) {
  emit errorOccurred(code, QString::fromStdString(message));
}
