#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <json/value.h>

#include "core/connection/session_component_base.h"
#include "core/datachannel/send_callback.h"
#include "core/network/cancellable_task.h"
#include "core/network/i_clock.h"
#include "rtc/TaskThread.h"

namespace velksdk {

struct SendCallbackInfo {
  int64_t send_time_ms = 0;
  int seq = 0;
  Json::Value request;
  std::weak_ptr<SendCallback> callback;
  int expected_count = 1;
  std::vector<std::string> responders;
  std::string last_response;

  bool HasReceivedFrom(const std::string& instanceId) const;
  void RecordResponse(const std::string& instanceId, const std::string& response);
};

// Pending acknowledged messages: counts the answers per sequence number and
// times a message out 5000 ms after registration. Each table has its own lock,
// and no callback runs while one is held.
class SendCallbackManager : public SessionComponentBase {
 public:
  static constexpr int kTimeoutMs = 5000;
  // Runs a task after a delay; false when it cannot.
  using DelayedPoster = std::function<bool(std::function<void()>, int delayMs)>;

  // Timeouts run on the timer thread; without one, none is scheduled.
  SendCallbackManager(const std::string& sessionId, rtc::TaskThread* timerThread);
  SendCallbackManager(const std::string& sessionId, DelayedPoster poster,
                      std::shared_ptr<IClock> clock);
  ~SendCallbackManager() override;

  void AddCallback(int seq, const Json::Value& request, std::shared_ptr<SendCallback> callback,
                   int expectedCount);
  // {handled, milliseconds since the message was registered}
  std::pair<bool, int64_t> ProcessResponse(int seq, const std::string& instanceId,
                                           const std::string& response);
  std::optional<SendCallbackInfo> RemoveCallback(int seq);
  void Clear();
  size_t PendingCount() const;

 private:
  // Shared with the timeout tasks, which may outlive the manager.
  struct Tables;
  static std::optional<SendCallbackInfo> Remove(Tables& tables, int seq);
  static void OnTimeoutTask(Tables& tables, int seq, const std::shared_ptr<SendCallback>& callback);

  std::shared_ptr<Tables> tables_;
  DelayedPoster poster_;
};

}  // namespace velksdk
