/*
 * Gives the access tests both ends of a request: a sink that gathers the answers and a transport
 * that keeps what it is told to send. AnswerSink hands out callbacks that may run on another
 * thread; they append under one mutex and wake WaitFor. FakeAccessTransport takes no lock and
 * never answers by itself, so a test calls the callback stored in sent.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/network/access_request.h"
#include "core/network/i_access_transport.h"
#include "rtc/TaskThread.h"

namespace velksdk::test {

// Collects access answers and waits for them with a generous bound.
class AnswerSink {
 public:
  // The callback keeps a plain pointer to this sink, so the sink must outlive every request it is
  // given to.
  AccessRequest::Callback Callback() {
    return [this](const AccessResponse& response) {
      std::lock_guard<std::mutex> lock(mutex_);
      answers_.push_back(response);
      // Pushed together with the answer, so OnWorker()[i] tells which thread delivered
      // Answers()[i]. Without a watched worker it is false.
      on_worker_.push_back(worker_ && worker_->isCurrent());
      changed_.notify_all();
    };
  }
  void WatchWorker(rtc::TaskThread* worker) { worker_ = worker; }
  bool WaitFor(size_t count, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return answers_.size() >= count; });
  }
  std::vector<AccessResponse> Answers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
  }
  std::vector<bool> OnWorker() {
    std::lock_guard<std::mutex> lock(mutex_);
    return on_worker_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<AccessResponse> answers_;
  std::vector<bool> on_worker_;
  rtc::TaskThread* worker_ = nullptr;
};

// Records what it is asked to send; the test answers through the kept callbacks.
class FakeAccessTransport : public IAccessTransport {
 public:
  struct Sent {
    std::string url, action;
    Json::Value data;
    std::map<std::string, std::string> headers;
    Callback callback;
  };

  bool IsAvailable() const override { return available; }
  std::string GetTransportType() const override { return type; }
  void SendRequest(const std::string& url, const std::string& action, const Json::Value& data,
                   const std::map<std::string, std::string>& headers, Callback callback) override {
    sent.push_back({url, action, data, headers, std::move(callback)});
  }
  void Cancel() override { ++cancels; }

  bool available = true;
  std::string type = "fake";
  std::vector<Sent> sent;
  int cancels = 0;
};

}  // namespace velksdk::test
