#pragma once

#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/http/HttpTimings.h"
#include "corvane/Export.h"

namespace rtc {
class TaskThread;
}

namespace corvane {

class AsyncCurlClient;
class Timer;

// The HTTP exchanges of a Vorn session: create (single, with admission
// retries under a 30 s deadline), teardown, and the close of unwanted sessions.
class CORVANE_API VornSignaling {
 public:
  // The leg's latest connect statistics, sent along when a created session is closed unused.
  struct PendingCloseReport {
    void save(const std::string& text) {
      if (text.empty()) return;
      std::lock_guard<std::mutex> lock(mutex);
      report = text;
    }
    std::string copy() const {
      std::lock_guard<std::mutex> lock(mutex);
      return report;
    }
    mutable std::mutex mutex;
    std::string report;
  };

  struct SessionRequest {
    std::string baseUrl;
    std::string room;
    std::string uid;
    std::string token;
    std::string tracks;
    std::string client;
    std::string viewingSessionId;
    bool reconnect = false;
    std::string region;
    std::string failedVia;
    std::string offer;
    bool smallTier = false;
    std::shared_ptr<PendingCloseReport> closeReport;
  };

  struct SessionResult {
    bool ok = false;
    int32_t status = 0;
    std::string answer;
    std::string location;
    std::string sessionId;
    std::string tracks;
    std::string error;
    std::string eoLogUuid;
    HttpTimings timings;
  };

  struct BatchSessionItem {
    std::string room;
    std::string uid;
    std::string token;
    std::string tracks;
    std::string client;
    std::string viewingSessionId;
    bool reconnect = false;
    std::string region;
    std::string offer;
  };

  using ResultCallback = std::function<void(const SessionResult&)>;
  using WantedPredicate = std::function<bool()>;
  using RetryCallback = std::function<void(int64_t msLeft)>;
  using DoneCallback = std::function<void()>;
  // batch ok: the reply was received and unpacked; then exactly one result per item, in item order.
  using BatchCallback = std::function<void(bool batchOk, int status, const std::vector<SessionResult>& results)>;

  // What the exchanges run on; the process singletons unless a test gives its own.
  struct Services {
    AsyncCurlClient* http = nullptr;
    Timer* timer = nullptr;
    std::function<int64_t()> steadyMs;  // monotonic milliseconds
    std::function<int64_t()> wallMs;    // for Retry-After dates
  };
  static Services defaultServices();

  static std::string urlEncode(const std::string& text);
  static std::string sessionQuery(const std::string& tracks, const std::string& client,
                                  const std::string& viewingSessionId, bool reconnect);
  static std::string sessionUrl(const SessionRequest& request);
  // Where a session is deleted: its Location when that is on the service's own
  // https origin, otherwise the path built on the base address (a Location
  // elsewhere would get the token); empty when neither is known.
  static std::string sessionDeleteUrl(const std::string& baseUrl, const std::string& room,
                                      const std::string& sessionId, const std::string& location);

  static void sessionCreate(const SessionRequest& request, rtc::TaskThread* thread, long long ownerToken,
                            ResultCallback onResult, WantedPredicate stillWanted, RetryCallback onRetry,
                            const Services& services = defaultServices());
  // Many creates in one gzip request; the callback is called exactly once.
  static void sessionCreateBatch(const std::string& baseUrl, const std::vector<BatchSessionItem>& items,
                                 rtc::TaskThread* thread, long long ownerToken, BatchCallback done,
                                 const Services& services = defaultServices());
  static bool retryableCreateRejection(int status, const std::string& body, bool allowPlainReason);
  // Milliseconds a Retry-After value (seconds or an HTTP date) asks for, at most a day;
  // 1000 when it says nothing readable.
  static int64_t retryAfterMs(const std::string& retryAfter, int64_t wallMs);
  static void discardSession(const SessionRequest& request, const SessionResult& result,
                             const Services& services = defaultServices());
  // A teardown with a body the service leaves unanswered within the budget
  // still ends the session: one more DELETE without the body follows.
  static void teardown(const std::string& url, const std::string& token, const std::string& body,
                       rtc::TaskThread* thread, DoneCallback done, const Services& services = defaultServices());
  // Held by every create (single or batch) and teardown until its answer is
  // handled: a session created is then discarded, a session deleted has ended.
  class PendingExchange {
   public:
    PendingExchange();
    ~PendingExchange();
    PendingExchange(const PendingExchange&) = delete;
    PendingExchange& operator=(const PendingExchange&) = delete;
  };
  // Waits at most `limit` until no create or teardown awaits its answer; whether none does.
  // A quitting program waits so, or sessions stay open on the service.
  static bool waitForSessionExchanges(std::chrono::milliseconds limit);
  static void writeConnectDiagnostics(Json::Value& stats, const std::string& eoLogUuid, const HttpTimings& timings);
};

}  // namespace corvane
