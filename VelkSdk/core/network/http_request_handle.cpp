#include "core/network/http_request_handle.h"

namespace velksdk {

void HttpRequestHandle::Cancel() {
  cancelled_.store(true);
  std::shared_ptr<CancellableTaskHandle> task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task.swap(task_);
  }
  if (task) task->cancelled.store(true);
}

void HttpRequestHandle::SetTaskHandle(std::shared_ptr<CancellableTaskHandle> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!cancelled_.load()) {
      task_ = std::move(task);
      return;
    }
  }
  // Cancelled before the link was made: skip the task all the same.
  if (task) task->cancelled.store(true);
}

}  // namespace velksdk
