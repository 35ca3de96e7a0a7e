#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace velksdk {

struct CancellableTaskHandle {
  std::atomic<bool> cancelled{false};
};

// What the scheduler queues: the task and the flag that can skip it.
struct CancellableTask {
  std::function<void()> task;
  std::shared_ptr<CancellableTaskHandle> handle;
};

}  // namespace velksdk
