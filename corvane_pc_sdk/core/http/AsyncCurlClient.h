#pragma once

#include "core/http/ConnectionFacts.h"
#include "core/http/OwnerTokens.h"
#include "core/http/RequestInfo.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace rtc {
class TaskThread;
}

namespace corvane {

// The SDK's HTTP client over libcurl's multi interface, driven by one event
// loop thread "curl_event_loop". Callers queue and return at once; the result
// is posted to the target thread (or the caller's task thread, or else runs on
// the event loop). Results of unregistered owners are dropped, also when
// already posted. Every HTTPS request verifies certificate and host name.
class AsyncCurlClient {
 public:
  struct Stats {
    int queued = 0;
    int active = 0;
    int completed = 0;
    int64_t totalDurationMs = 0;
  };

  static AsyncCurlClient* instance();

  // The process uses instance(); tests build their own.
  AsyncCurlClient();
  ~AsyncCurlClient();

  AsyncCurlClient(const AsyncCurlClient&) = delete;
  AsyncCurlClient& operator=(const AsyncCurlClient&) = delete;

  // Return the request id, or 0 when refused (empty callback, shutting down).
  long long post(const std::string& url, const std::vector<std::string>& headers, const std::string& body,
                 SimpleCallback callback, long long ownerToken = 0, rtc::TaskThread* targetThread = nullptr);
  long long get(const std::string& url, const std::vector<std::string>& headers, SimpleCallback callback,
                long long ownerToken = 0, rtc::TaskThread* targetThread = nullptr);
  long long request(HttpMethod method, const std::string& url, const std::vector<std::string>& headers,
                    const std::string& body, FullCallback callback, long long ownerToken = 0,
                    rtc::TaskThread* targetThread = nullptr, long timeoutMs = 0, unsigned long maxResponseSize = 0);

  // A cancelled request never calls back; a transfer under way still runs out.
  void cancelRequest(long long requestId);
  void cancelRequestsByToken(long long ownerToken);

  long long registerLifecycle();
  void unregisterLifecycle(long long ownerToken);
  bool isLifecycleValid(long long ownerToken) const;

  Stats getStats() const;
  // The event loop's own thread: a result asked for there runs on the loop, for
  // callers whose own thread may be gone before the answer comes.
  rtc::TaskThread* eventThread() const { return eventThread_.get(); }

 private:
  // Logs and answers true when a request cannot be queued.
  bool refused(const char* operation, bool hasCallback) const;
  long long enqueue(std::shared_ptr<RequestInfo> request);
  void eventLoop();
  void startQueued();
  void addRequestToMulti(const std::shared_ptr<RequestInfo>& request);
  void processFinished();
  void dropRequest(const std::shared_ptr<RequestInfo>& request);
  void deliver(const std::shared_ptr<RequestInfo>& request, bool ok, unsigned int code);
  static void invoke(RequestInfo& request, bool ok, unsigned int code);

  ConnectionFacts facts_;  // event-loop thread only
  std::unique_ptr<rtc::TaskThread> eventThread_;
  CURLM* multi_ = nullptr;
  mutable std::mutex mutex_;
  int64_t nextRequestId_ = 1;
  std::unordered_map<int64_t, std::shared_ptr<RequestInfo>> requestsById_;
  std::unordered_map<CURL*, std::shared_ptr<RequestInfo>> requestsInTransfer_;
  std::shared_ptr<OwnerTokens> tokens_ = std::make_shared<OwnerTokens>();
  std::deque<std::shared_ptr<RequestInfo>> queue_;
  Stats stats_;
  std::atomic<bool> shuttingDown_{false};
};

}  // namespace corvane
