/*
 * Creates a named task thread with a log attached and starts it before handing it over.
 */
#include "utils/task_queue_factory.h"

#include "logger/log_utils.h"

namespace velksdk {

std::unique_ptr<rtc::TaskThread> TaskQueueFactory::CreateTaskQueue(const std::string& name,
                                                                    TaskQueuePriority) const {
  auto queue = rtc::TaskThread::create(name, LogUtils::TaskThreadLog("TaskQueue"));
  // If the start fails, the thread object is destroyed here and callers must expect null.
  if (!queue->start()) return nullptr;
  return queue;
}

}  // namespace velksdk
