/*
 * Hands out task threads from named pools, building a pool at the first request for its name and
 * cycling through its queues afterwards. Building a pool takes pool_mutex_ and then, inside it,
 * factory_mutex_; code that needs both must keep that order. Pointers to pooled queues are
 * borrowed and end with Shutdown, after which a new request builds a fresh pool.
 */
#include "utils/media_task_queue_pool.h"

#include "logger/log_utils.h"

namespace velksdk {
namespace {
constexpr const char* kTag = "MediaTaskQueuePool";
}

MediaTaskQueuePool& MediaTaskQueuePool::GetInstance() {
  static MediaTaskQueuePool pool;
  return pool;
}

MediaTaskQueuePool::MediaTaskQueuePool() = default;

// Runs at process exit, possibly after the logger is gone: releases without a line.
MediaTaskQueuePool::~MediaTaskQueuePool() { ReleaseAll(); }

TaskQueueFactory* MediaTaskQueuePool::GetTaskQueueFactory() {
  std::lock_guard<std::mutex> lock(factory_mutex_);
  if (!factory_) factory_ = std::make_unique<TaskQueueFactory>();
  return factory_.get();
}

rtc::TaskThread* MediaTaskQueuePool::GetOrCreateSharedTaskQueuePool(const std::string& name,
                                                                    size_t count,
                                                                    TaskQueuePriority priority) {
  std::lock_guard<std::mutex> lock(pool_mutex_);
  auto found = pools_.find(name);
  // For an existing pool the count and priority arguments have no effect; it keeps those of the
  // call that built it.
  if (found != pools_.end() && !found->second->queues.empty()) {
    SharedTaskQueuePool& pool = *found->second;
    // fetch_add returns the old value, so with 4 queues these calls get 0, 1, 2, 3 and then 0
    // again.
    return pool.queues[pool.next.fetch_add(1) % pool.queues.size()].get();
  }
  TaskQueueFactory* factory = GetTaskQueueFactory();
  if (!factory) {
    LogUtils::e(kTag, "TaskQueueFactory is null for pool: " + name);
    return nullptr;
  }
  auto pool = std::make_unique<SharedTaskQueuePool>();
  for (size_t i = 0; i < count; ++i) {
    auto queue = factory->CreateTaskQueue(name + "_" + std::to_string(i), priority);
    // A queue that could not be created is skipped, so a pool may be smaller than count; the
    // round-robin therefore divides by the real size. A count of 0 ends in the error below.
    if (queue) pool->queues.push_back(std::move(queue));
  }
  if (pool->queues.empty()) {
    LogUtils::e(kTag, "Failed to create any task queues for pool: " + name);
    return nullptr;
  }
  // The first hand-out does not advance the counter: callers one and two share queue 0.
  rtc::TaskThread* first = pool->queues.front().get();
  // Moving the pool's unique_ptr does not move the threads, so the pointer taken above stays
  // valid.
  pools_[name] = std::move(pool);
  // Arms Shutdown again. Otherwise a pool built after an earlier Shutdown would stay until process
  // exit, as the next call would return early.
  shut_down_.store(false);
  return first;
}

rtc::TaskThread* MediaTaskQueuePool::GetSharedDecodingQueue() {
  return GetOrCreateSharedTaskQueuePool("DecodingQueue_shared", 4, TaskQueuePriority::kHigh);
}

rtc::TaskThread* MediaTaskQueuePool::GetSharedEncoderQueue() {
  // With a single queue, all callers share one thread.
  return GetOrCreateSharedTaskQueuePool("EncoderQueue_shared", 1, TaskQueuePriority::kHigh);
}

rtc::TaskThread* MediaTaskQueuePool::GetSharedIncomingVideoStreamQueue() {
  return GetOrCreateSharedTaskQueuePool("SharedIncomingVideoStreamQueue", 4,
                                        TaskQueuePriority::kNormal);
}

std::unique_ptr<rtc::TaskThread> MediaTaskQueuePool::CreateDecodingQueue(const std::string& name) {
  TaskQueueFactory* factory = GetTaskQueueFactory();
  if (!factory) {
    LogUtils::e(kTag, "TaskQueueFactory is null");
    return nullptr;
  }
  return factory->CreateTaskQueue(name, TaskQueuePriority::kHigh);
}

void MediaTaskQueuePool::Shutdown() {
  bool expected = false;
  // The one caller that changes the flag from false to true does the release. Another returns at
  // once, perhaps before that release is done.
  if (!shut_down_.compare_exchange_strong(expected, true)) return;
  ReleaseAll();
  LogUtils::d(kTag, "Shutdown completed");
}

void MediaTaskQueuePool::ReleaseAll() {
  {
    // The queues are destroyed under this lock, so a request for a pool made meanwhile waits until
    // the old ones are gone.
    std::lock_guard<std::mutex> lock(pool_mutex_);
    for (auto& entry : pools_) {
      auto& queues = entry.second->queues;
      while (!queues.empty()) queues.pop_back();  // last queue first
    }
    pools_.clear();
  }
  {
    std::lock_guard<std::mutex> lock(factory_mutex_);
    // The factory goes after the pooled queues it created. Pointers from GetTaskQueueFactory end
    // here, and the next call to it makes a new factory.
    factory_.reset();
  }
}

}  // namespace velksdk
