/*
 * Gives the transport tests a thread-safe collector of responses and a fixture that supplies the
 * HTTP transport, the Play request and the emulator's faults. A test hands the collector's
 * callback to a transport, waits for a number of responses and then reads copies of them.
 */
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "AcceleratorTestSupport.h"
#include "core/network/http_access_transport.h"
#include "core/network/i_access_transport.h"

namespace velksdk::test {

// Collects transport responses with the time each came in.
class ResponseSink {
 public:
  IAccessTransport::Callback Callback() {
    // The callback keeps a plain pointer to the sink, so the sink must outlive each call that can
    // still come.
    return [this](const TransportResponse& response) {
      std::lock_guard<std::mutex> lock(mutex_);
      responses_.push_back(response);
      // Pushed under the same lock as the response, so that an index means the same call in both
      // vectors.
      times_.push_back(std::chrono::steady_clock::now());
    };
  }
  std::vector<TransportResponse> Responses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return responses_;
  }
  size_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return responses_.size();
  }
  bool WaitFor(size_t count, std::chrono::milliseconds bound = std::chrono::seconds(60)) const {
    // Passes on more calls than asked for as well; a test that allows exactly one has to check
    // Count() too.
    return WaitUntil([&] { return Count() >= count; }, bound);
  }
  std::chrono::steady_clock::time_point Time(size_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_.at(index);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<TransportResponse> responses_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

class TransportTest : public AcceleratorTest {
 protected:
  std::shared_ptr<HttpAccessTransport> Http() const {
    auto http = CreateHttpAccessTransport();
    http->SetCaInfo(emulator_->CaFile());
    http->SetRetryConfig(0, 30000, 1.0);
    return http;
  }

  static Json::Value PlayBody(const std::string& instance) {
    Json::Value body(Json::objectValue);
    body["AndroidInstanceId"] = instance;
    body["ClientSession"] = "SECRET-OFFER";
    body["RequestID"] = "req-" + instance;
    body["Token"] = kToken;
    return body;
  }

  std::string PlayUrl() const { return emulator_->Address("velk") + "/play"; }

  static std::map<std::string, std::string> Headers() {
    return {{"Authorization", std::string("Bearer ") + kToken},
            {"Content-Type", "application/json"}};
  }

  void DelayPlay(int delayMs, int times = 1) const {
    Json::Value fault;
    fault["delayMs"] = delayMs;
    fault["times"] = times;
    AddFault("Play", fault);
  }

  // Counts HTTP requests only. Plays sent over the WebSocket are recorded as "frame" entries.
  size_t HttpPlays() const { return emulator_->Journal("velk", "/play").size(); }
};

}  // namespace velksdk::test
