/*
 * Matches answers to sent messages by sequence number and reports partial answers, completion or
 * timeout to the message's callback. AddCallback stores an entry and posts a timeout task;
 * ProcessResponse counts answers against that entry; Remove is the common exit that takes the
 * entry out and flags its timeout task as cancelled. The state sits in Tables behind a shared_ptr,
 * so a task that fires after the manager is gone still finds valid maps. The two mutexes are taken
 * one after the other, not nested, so there is no lock order to keep.
 */
#include "core/datachannel/send_callback_manager.h"

#include <algorithm>

#include "core/network/system_clock.h"
#include "logger/log_utils.h"
#include "utils/string_util.h"

namespace velksdk {

// The tag and clock are set in the constructor and only read afterwards, so they need no lock.
// pending_mutex guards pending, and timeout_mutex guards timeouts.
struct SendCallbackManager::Tables {
  std::string tag;
  std::shared_ptr<IClock> clock;
  mutable std::mutex pending_mutex;
  std::unordered_map<int, SendCallbackInfo> pending;
  std::mutex timeout_mutex;
  std::unordered_map<int, std::shared_ptr<CancellableTaskHandle>> timeouts;

  size_t PendingCount() const {
    std::lock_guard<std::mutex> lock(pending_mutex);
    return pending.size();
  }
};

bool SendCallbackInfo::HasReceivedFrom(const std::string& instanceId) const {
  return std::find(responders.begin(), responders.end(), instanceId) != responders.end();
}

// A known id is not added again, so responders.size() is the number of distinct instances that
// answered; last_response is overwritten either way.
void SendCallbackInfo::RecordResponse(const std::string& instanceId, const std::string& response) {
  if (!HasReceivedFrom(instanceId)) responders.push_back(instanceId);
  last_response = response;
}

// A null timer thread becomes an empty DelayedPoster, which AddCallback tests before posting. The
// thread is captured as a raw pointer, so it must stay alive as long as messages are added.
SendCallbackManager::SendCallbackManager(const std::string& sessionId,
                                         rtc::TaskThread* timerThread)
    : SendCallbackManager(sessionId,
                          timerThread ? DelayedPoster([timerThread](std::function<void()> task,
                                                                    int delayMs) {
                            return timerThread->postDelayed(std::move(task), delayMs);
                          })
                                      : DelayedPoster(),
                          std::make_shared<SystemClock>()) {}

SendCallbackManager::SendCallbackManager(const std::string& sessionId, DelayedPoster poster,
                                         std::shared_ptr<IClock> clock)
    : SessionComponentBase("SendCallbackManager", sessionId),
      tables_(std::make_shared<Tables>()),
      poster_(std::move(poster)) {
  tables_->tag = log_tag_;
  // The fallback lets the other methods call NowMs without a null check.
  tables_->clock = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

SendCallbackManager::~SendCallbackManager() {
  LogUtils::d(log_tag_, "~SendCallbackManager - cleaning up " +
                            std::to_string(tables_->PendingCount()) + " pending callbacks");
  Clear();
}

size_t SendCallbackManager::PendingCount() const { return tables_->PendingCount(); }

// The entry refers to the callback only weakly; the strong reference that keeps it alive during
// the wait is the one captured by the timeout task. Without a poster no such task exists, and the
// caller must hold the callback itself.
void SendCallbackManager::AddCallback(int seq, const Json::Value& request,
                                      std::shared_ptr<SendCallback> callback, int expectedCount) {
  LogUtils::t(log_tag_, "AddCallback - seq: " + std::to_string(seq) +
                            ", expected_response_count: " + std::to_string(expectedCount));
  SendCallbackInfo info;
  info.send_time_ms = tables_->clock->NowMs();
  info.seq = seq;
  info.request = request;
  info.callback = callback;
  info.expected_count = expectedCount;
  // Clamped because a negative count cast to size_t would become a huge number and make reserve
  // throw: -1 reserves 0.
  info.responders.reserve(static_cast<size_t>(std::max(expectedCount, 0)));
  size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(tables_->pending_mutex);
    tables_->pending.emplace(seq, std::move(info));
    count = tables_->pending.size();
  }
  auto handle = std::make_shared<CancellableTaskHandle>();
  if (poster_) {
    std::shared_ptr<Tables> tables = tables_;
    poster_(
        [tables, seq, callback, handle] {
          // Cancelling does not take the task out of the timer's queue; it still runs after the
          // delay and ends here.
          if (handle->cancelled.load()) return;
          OnTimeoutTask(*tables, seq, callback);
        },
        kTimeoutMs);
  }
  {
    std::lock_guard<std::mutex> lock(tables_->timeout_mutex);
    tables_->timeouts[seq] = handle;
  }
  LogUtils::t(log_tag_, "Callback added successfully - seq: " + std::to_string(seq) +
                            ", pending count: " + std::to_string(count));
}

// Static and handed the tables, so it works without the manager. The callback parameter is unnamed
// because the call goes through the entry's weak pointer.
void SendCallbackManager::OnTimeoutTask(Tables& tables, int seq,
                                        const std::shared_ptr<SendCallback>&) {
  LogUtils::w(tables.tag, "Callback timeout - seq: " + std::to_string(seq));
  auto info = Remove(tables, seq);
  // Taking the entry out decides who reports: if an answer or Clear removed it first, OnTimeout is
  // not called.
  if (!info) return;
  if (auto callback = info->callback.lock()) {
    callback->OnTimeout(StringUtil::ToJsonString(info->request));
  } else {
    LogUtils::w(tables.tag, "Callback object is null on timeout - seq: " + std::to_string(seq));
  }
}

// With three answers expected, the first gives received 1: OnPartialResponse(1, 3) is called, and
// true means keep waiting. The third calls OnPartialResponse(3, 3) and then OnResponse, which gets
// the text of that last answer only. With an expected count of 1 or less, the first answer goes
// straight to OnResponse.
std::pair<bool, int64_t> SendCallbackManager::ProcessResponse(int seq,
                                                              const std::string& instanceId,
                                                              const std::string& response) {
  const std::string seqText = std::to_string(seq);
  LogUtils::t(log_tag_, "ProcessResponse - seq: " + seqText + ", instance_id: " + instanceId);
  std::shared_ptr<SendCallback> callback;
  std::string request;
  int received = 0;
  int expected = 0;
  int64_t delay = 0;
  {
    std::lock_guard<std::mutex> lock(tables_->pending_mutex);
    auto found = tables_->pending.find(seq);
    if (found == tables_->pending.end()) {
      LogUtils::t(log_tag_, "ProcessResponse - callback not found for seq: " + seqText +
                                ", instance_id: " + instanceId);
      return {false, 0};
    }
    SendCallbackInfo& info = found->second;
    // A second answer from the same instance must not count: with two expected, two answers from
    // one instance leave received at 1.
    if (info.HasReceivedFrom(instanceId)) {
      LogUtils::w(log_tag_, "ProcessResponse - duplicate response from instance: " + instanceId);
      return {false, 0};
    }
    delay = tables_->clock->NowMs() - info.send_time_ms;
    info.RecordResponse(instanceId, response);
    // The strong reference taken here keeps the callback alive through the calls made after the
    // lock is released.
    callback = info.callback.lock();
    if (!callback) {
      LogUtils::w(log_tag_, "ProcessResponse - callback object is null");
      return {false, delay};
    }
    // Copied while locked, since info points into the map and another thread may erase the entry
    // once the lock is gone.
    request = StringUtil::ToJsonString(info.request);
    received = static_cast<int>(info.responders.size());
    expected = info.expected_count;
  }
  // The callbacks run with no lock held: they may send or answer again.
  if (expected >= 2 &&
      !callback->OnPartialResponse(request, response, instanceId, received, expected)) {
    LogUtils::d(log_tag_, "ProcessResponse - callback requested early termination");
    // Removed before OnResponse, so that later answers from other instances find no entry and the
    // timeout task is cancelled.
    RemoveCallback(seq);
    callback->OnResponse(request, response);
    return {true, delay};
  }
  if (received < expected) {
    LogUtils::t(log_tag_, "ProcessResponse - waiting for more responses (" +
                              std::to_string(received) + "/" + std::to_string(expected) + ")");
    return {true, delay};
  }
  LogUtils::d(log_tag_, "ProcessResponse - all responses received (" + std::to_string(received) +
                            "/" + std::to_string(expected) + ")");
  RemoveCallback(seq);
  callback->OnResponse(request, response);
  return {true, delay};
}

std::optional<SendCallbackInfo> SendCallbackManager::RemoveCallback(int seq) {
  return Remove(*tables_, seq);
}

// Empties both maps for one sequence number, each under its own lock, and returns the entry, or
// nullopt if it was already gone. The handle is looked up even when no entry was found.
std::optional<SendCallbackInfo> SendCallbackManager::Remove(Tables& tables, int seq) {
  const std::string seqText = std::to_string(seq);
  LogUtils::t(tables.tag, "RemoveCallback - seq: " + seqText);
  std::optional<SendCallbackInfo> info;
  size_t remaining = 0;
  {
    std::lock_guard<std::mutex> lock(tables.pending_mutex);
    auto found = tables.pending.find(seq);
    if (found != tables.pending.end()) {
      info = std::move(found->second);
      tables.pending.erase(found);
    }
    remaining = tables.pending.size();
  }
  LogUtils::t(tables.tag, std::string(info ? "Callback info removed - seq: "
                                           : "Callback info not found - seq: ") +
                              seqText);
  std::shared_ptr<CancellableTaskHandle> handle;
  {
    std::lock_guard<std::mutex> lock(tables.timeout_mutex);
    auto found = tables.timeouts.find(seq);
    if (found != tables.timeouts.end()) {
      handle = found->second;
      tables.timeouts.erase(found);
    }
  }
  if (handle) {
    // The flag is atomic because the timer thread may be reading it at this moment.
    handle->cancelled.exchange(true);
    LogUtils::t(tables.tag, "Timeout task cancelled - seq: " + seqText);
  }
  LogUtils::t(tables.tag, "RemoveCallback completed - seq: " + seqText +
                              ", remaining count: " + std::to_string(remaining));
  return info;
}

// Swapping the maps into locals keeps the locks short and destroys the entries outside them. No
// callback is told. A task already past its cancelled check finds no entry in Remove and returns
// quietly.
void SendCallbackManager::Clear() {
  std::unordered_map<int, SendCallbackInfo> pending;
  std::unordered_map<int, std::shared_ptr<CancellableTaskHandle>> timeouts;
  {
    std::lock_guard<std::mutex> lock(tables_->timeout_mutex);
    timeouts.swap(tables_->timeouts);
  }
  {
    std::lock_guard<std::mutex> lock(tables_->pending_mutex);
    pending.swap(tables_->pending);
  }
  LogUtils::d(log_tag_, "Clear - cancelling " + std::to_string(timeouts.size()) +
                            " timeout tasks and clearing " + std::to_string(pending.size()) +
                            " callbacks");
  for (auto& [seq, handle] : timeouts) handle->cancelled.exchange(true);
  LogUtils::d(log_tag_, "Clear completed - all callbacks cleared");
}

}  // namespace velksdk
