#pragma once

#include "corvane/BatchControlObserver.h"

#include <memory>
#include <mutex>
#include <string>

namespace corvane {

// Shared between a batch object and a callback that may outlive it: the owner
// writes its observer here, the callback keeps only a weak reference and
// reports through relay(). An error after the owner is gone, or while no
// observer is set, is dropped.
class BatchControlErrorRelay {
 public:
  void setObserver(BatchControlObserver* observer);
  // The mutex is held while onError runs, so the owner's setObserver(null)
  // returns only when the old observer is no longer called.
  void onError(int32_t code, const std::string& message);

  static void relay(const std::weak_ptr<BatchControlErrorRelay>& relay, int32_t code, const std::string& message);

 private:
  std::mutex mutex_;
  BatchControlObserver* observer_ = nullptr;
};

}  // namespace corvane
