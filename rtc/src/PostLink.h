#pragma once

#include <glib-object.h>

#include <functional>
#include <memory>
#include <utility>

#include "rtc/TaskThread.h"

namespace rtc {

// What a GStreamer signal handler holds of its target: the target's thread and
// a weak reference. Handlers copy plain values and post; the posted task runs
// on the target's thread and only while the target is alive. Allocated per
// connected object and freed by the signal's destroy notify.
template <class T>
class PostLink {
 public:
  PostLink(std::weak_ptr<T> target, std::shared_ptr<TaskThread> thread)
      : target_(std::move(target)), thread_(std::move(thread)) {}

  void post(std::function<void(T&)> task) const {
    thread_->post([target = target_, task = std::move(task)] {
      if (auto alive = target.lock()) task(*alive);
    });
  }

  const std::shared_ptr<TaskThread>& thread() const { return thread_; }

  static void destroy(gpointer data, GClosure* /*closure*/) { delete static_cast<PostLink*>(data); }

 private:
  std::weak_ptr<T> target_;
  std::shared_ptr<TaskThread> thread_;
};

}  // namespace rtc
