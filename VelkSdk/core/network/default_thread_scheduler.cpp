#include "core/network/default_thread_scheduler.h"

#include <thread>

#include "logger/log_utils.h"

namespace velksdk {

DefaultThreadScheduler::DefaultThreadScheduler() : thread_(rtc::TaskThread::create("HttpClient-Network")) {
  thread_->start();
}

DefaultThreadScheduler::~DefaultThreadScheduler() {
  if (!thread_->isCurrent()) {
    thread_->stop();
    return;
  }
  // The last client reference went inside one of its own callbacks: a thread
  // cannot join itself, so it is told to quit and joined from a helper once the
  // running task has returned.
  LogUtils::w("HttpRequestClient",
              "DefaultThreadScheduler destructed from its own network thread, using Quit() instead of Stop()");
  thread_->stop();
  rtc::TaskThread* own = thread_.release();
  try {
    std::thread([own]() { delete own; }).detach();
  } catch (...) {
    // No helper thread to be had: let go of it rather than join ourselves.
  }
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
