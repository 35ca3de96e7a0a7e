#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "core/network/cancellable_task.h"

namespace velksdk {

// Handle of one asynchronous request, shared by the caller and the task.
class HttpRequestHandle {
 public:
  // A queued task never runs, an attempt not yet started ends at once, and the
  // callback is not called once the cancellation is seen. Any thread, any number of times.
  void Cancel();
  bool IsCancelled() const { return cancelled_.load(); }

  void SetTaskHandle(std::shared_ptr<CancellableTaskHandle> task);

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::shared_ptr<CancellableTaskHandle> task_;
};

}  // namespace velksdk
