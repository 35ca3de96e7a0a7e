#pragma once

#include <functional>
#include <memory>

#include "core/network/cancellable_task.h"
#include "core/network/location.h"

namespace velksdk {

// Runs request tasks later on a thread of its own unless their handle is cancelled first.
class IThreadScheduler {
 public:
  virtual ~IThreadScheduler() = default;
  virtual std::shared_ptr<CancellableTaskHandle> PostToNetwork(const Location& from,
                                                               std::function<void()> task) = 0;
};

}  // namespace velksdk
