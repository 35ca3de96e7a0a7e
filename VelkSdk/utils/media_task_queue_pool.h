#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "rtc/TaskThread.h"
#include "utils/task_queue_factory.h"

namespace velksdk {

// Process-wide named pools of media task queues, handed out round-robin.
// Pooled queues stay owned by the pool; users stop posting before Shutdown.
class MediaTaskQueuePool {
 public:
  static MediaTaskQueuePool& GetInstance();

  rtc::TaskThread* GetOrCreateSharedTaskQueuePool(const std::string& name, size_t count,
                                                  TaskQueuePriority priority);
  rtc::TaskThread* GetSharedDecodingQueue();
  rtc::TaskThread* GetSharedEncoderQueue();
  rtc::TaskThread* GetSharedIncomingVideoStreamQueue();
  // A queue of its own for the caller, not pooled.
  std::unique_ptr<rtc::TaskThread> CreateDecodingQueue(const std::string& name);
  TaskQueueFactory* GetTaskQueueFactory();
  void Shutdown();

  MediaTaskQueuePool();
  ~MediaTaskQueuePool();
  MediaTaskQueuePool(const MediaTaskQueuePool&) = delete;
  MediaTaskQueuePool& operator=(const MediaTaskQueuePool&) = delete;

 private:
  void ReleaseAll();

  struct SharedTaskQueuePool {
    std::vector<std::unique_ptr<rtc::TaskThread>> queues;
    std::atomic<size_t> next{0};
  };

  std::mutex pool_mutex_;
  std::unordered_map<std::string, std::unique_ptr<SharedTaskQueuePool>> pools_;
  std::mutex factory_mutex_;
  std::unique_ptr<TaskQueueFactory> factory_;
  std::atomic<bool> shut_down_{false};
};

}  // namespace velksdk
