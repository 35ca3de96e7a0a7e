/*
 * Replaces time, the HTTP wire and the network thread with parts a test steers by hand. A request
 * reaching ScriptedTransport is recorded and answered from the script, and can move a FakeClock
 * forward as if it had taken its full timeout. ManualScheduler queues posted work until RunAll
 * runs it on the calling thread. The clock and the transport guard their state with a mutex, while
 * the scheduler has no lock.
 */
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "core/network/http_request_handle.h"
#include "core/network/i_clock.h"
#include "core/network/i_http_transport.h"
#include "core/network/i_thread_scheduler.h"

namespace velksdk::test {

// Time moves only when told to: by SleepMs, or by a transport that "spends" it.
class FakeClock : public IClock {
 public:
  void SleepMs(int ms) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sleeps.push_back(ms);
    now_ += ms;
  }
  int64_t NowMs() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  void Advance(int64_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += ms;
  }
  std::vector<int> sleeps;

 private:
  std::mutex mutex_;
  int64_t now_ = 1000000;
};

struct TransportCall {
  std::string url;
  std::string body;
  bool isPost;
  std::map<std::string, std::string> headers;
  int timeoutMs;
  HttpRequestHandle* handle;
};

// Answers from a script (the last reply repeats) and records every call.
class ScriptedTransport : public IHttpTransport {
 public:
  HttpResp Execute(const std::string& url, const std::string& body, bool isPost,
                   const std::map<std::string, std::string>& headers, int timeoutMs,
                   HttpRequestHandle* handle) override {
    std::function<void(HttpRequestHandle*)> during;
    HttpResp reply;
    {
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back({url, body, isPost, headers, timeoutMs, handle});
      // With replies 500 and 200 in the script, the first call gets 500 and every later one 200.
      // An empty script gives a default HttpResp.
      reply = script.size() > 1 ? script.front() : (script.empty() ? HttpResp{} : script.front());
      if (script.size() > 1) script.pop_front();
      during = onExecute;
    }
    // Checked after the call was recorded and the script moved on, so a cancelled call still shows
    // in calls and still uses up a reply.
    if (handle && handle->IsCancelled()) {
      HttpResp cancelled;
      cancelled.error = "Request cancelled";
      return cancelled;
    }
    if (clock && spendTimeout) clock->Advance(timeoutMs);
    // Runs without the mutex, so the hook may call Timeouts() or change the script. The reply was
    // already chosen and stays the same.
    if (during) during(handle);
    return reply;
  }

  static HttpResp Reply(int status, const std::string& body = "", const std::string& error = "") {
    HttpResp r;
    r.status_code = status;
    r.body = body;
    r.error = error;
    return r;
  }

  std::vector<int> Timeouts() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<int> t;
    for (const auto& c : calls) t.push_back(c.timeoutMs);
    return t;
  }

  std::mutex mutex;
  std::deque<HttpResp> script;
  std::vector<TransportCall> calls;
  std::function<void(HttpRequestHandle*)> onExecute;
  FakeClock* clock = nullptr;
  bool spendTimeout = false;  // each attempt uses up its whole limit
};

// Holds posted tasks until the test runs them.
class ManualScheduler : public IThreadScheduler {
 public:
  std::shared_ptr<CancellableTaskHandle> PostToNetwork(const Location&, std::function<void()> task) override {
    auto handle = std::make_shared<CancellableTaskHandle>();
    tasks.push_back({std::move(task), handle});
    return handle;
  }
  int RunAll() {
    int ran = 0;
    while (!tasks.empty()) {
      CancellableTask next = std::move(tasks.front());
      tasks.pop_front();
      // Looked at just before the task would run, so a task can cancel a later one. Tasks posted
      // while running are run too; cancelled ones are not counted.
      if (next.handle->cancelled.load()) continue;
      next.task();
      ++ran;
    }
    return ran;
  }
  std::deque<CancellableTask> tasks;
};

}  // namespace velksdk::test
