#pragma once

#include <memory>
#include <string>

#include "rtc/TaskThread.h"

namespace velksdk {

enum class TaskQueuePriority { kNormal, kHigh, kLow };

// Makes the media task queues: started task threads of the WebRTC layer.
class TaskQueueFactory {
 public:
  // The priority is kept for callers' intent; task threads run at the
  // process's scheduling priority (raising it needs privileges we lack).
  std::unique_ptr<rtc::TaskThread> CreateTaskQueue(const std::string& name,
                                                   TaskQueuePriority priority) const;
};

}  // namespace velksdk
