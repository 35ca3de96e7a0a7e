/*
 * Passes errors to the observer set at that moment. One non-recursive mutex covers both the change
 * and the call, so an observer must not call setObserver on the same relay from within onError.
 */
#include "batch/BatchControlErrorRelay.h"

namespace corvane {

void BatchControlErrorRelay::setObserver(BatchControlObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = observer;
}

void BatchControlErrorRelay::onError(int32_t code, const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (observer_) observer_->onError(code, message);
}

void BatchControlErrorRelay::relay(const std::weak_ptr<BatchControlErrorRelay>& relay, int32_t code,
                                   const std::string& message) {
  // The locked pointer keeps the relay alive until onError returns.
  if (auto held = relay.lock()) held->onError(code, message);
}

}  // namespace corvane
