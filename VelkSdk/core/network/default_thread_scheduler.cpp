#include "core/network/default_thread_scheduler.h"

#include "logger/log_utils.h"

namespace velksdk {

DefaultThreadScheduler::DefaultThreadScheduler() : thread_(rtc::TaskThread::create("HttpClient-Network", LogUtils::TaskThreadLog("HttpRequestClient"))) {
  thread_->start();
}

DefaultThreadScheduler::~DefaultThreadScheduler() {
  // The last client reference may go inside one of its own callbacks: the
  // thread cannot join itself, so it ends by itself once that callback returns.
  if (thread_->isCurrent())
    LogUtils::w("HttpRequestClient",
                "DefaultThreadScheduler destructed from its own network thread, using Quit() instead of Stop()");
  thread_->stop();
}

std::shared_ptr<CancellableTaskHandle> DefaultThreadScheduler::PostToNetwork(
    const Location&, std::function<void()> task) {
  auto handle = std::make_shared<CancellableTaskHandle>();
  CancellableTask queued{std::move(task), handle};
  thread_->post([queued = std::move(queued)]() {
    if (queued.handle->cancelled.load() || !queued.task) return;
    queued.task();
  });
  return handle;
}

}  // namespace velksdk
