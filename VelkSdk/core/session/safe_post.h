#pragma once

#include <memory>
#include <utility>

#include "core/network/cancellable_task.h"
#include "rtc/TaskThread.h"

namespace velksdk {

// Posts task to thread; it runs only when the handle is still uncancelled and
// owner still exists, with owner kept alive for the call. Null thread: nothing.
// where names the operation; given as a text it also records the caller's file
// and line, which the thread's slow-task warning reports.
template <class T, class F>
std::shared_ptr<CancellableTaskHandle> PostSafeDelayedToWorkerThread(rtc::TaskThread* thread,
                                                                     rtc::Location where,
                                                                     int delayMs,
                                                                     std::weak_ptr<T> owner,
                                                                     F&& task) {
  auto handle = std::make_shared<CancellableTaskHandle>();
  if (!thread) return handle;
  auto run = [handle, owner = std::move(owner), task = std::forward<F>(task)]() mutable {
    if (handle->cancelled.load()) return;
    auto alive = owner.lock();
    if (!alive) return;
    task();
  };
  if (delayMs > 0) {
    thread->postDelayed(std::move(run), delayMs, where);
  } else {
    thread->post(std::move(run), where);
  }
  return handle;
}

template <class T, class F>
std::shared_ptr<CancellableTaskHandle> PostSafeToWorkerThread(rtc::TaskThread* thread,
                                                              rtc::Location where,
                                                              std::weak_ptr<T> owner, F&& task) {
  return PostSafeDelayedToWorkerThread(thread, where, 0, std::move(owner), std::forward<F>(task));
}

// Runs task on thread and waits for it, without a time limit; in place when
// called on thread itself. Nothing runs without a thread, while it shuts down,
// or when owner is gone: the caller's result then keeps its default.
template <class T, class F>
void PostSafeAndWaitToWorkerThread(rtc::TaskThread* thread, rtc::Location where,
                                   std::weak_ptr<T> owner, F&& task) {
  if (!thread) return;
  thread->blockingCall([&owner, &task]() {
    auto alive = owner.lock();
    if (!alive) return;
    task();
  }, where);
}

// Cancels and drops the task held in handle.
inline void CancelTask(std::shared_ptr<CancellableTaskHandle>& handle) {
  if (handle) handle->cancelled.exchange(true);
  handle.reset();
}

}  // namespace velksdk
