#pragma once

#include <memory>

#include "core/network/i_thread_scheduler.h"
#include "rtc/TaskThread.h"

namespace velksdk {

// One thread "HttpClient-Network" per scheduler; tasks run in posting order.
class DefaultThreadScheduler : public IThreadScheduler {
 public:
  DefaultThreadScheduler();
  // Pending tasks are dropped without running.
  ~DefaultThreadScheduler() override;

  std::shared_ptr<CancellableTaskHandle> PostToNetwork(const Location& from,
                                                       std::function<void()> task) override;

 private:
  std::unique_ptr<rtc::TaskThread> thread_;
};

}  // namespace velksdk
