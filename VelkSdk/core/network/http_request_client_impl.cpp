/*
 * Runs a request as a series of transport exchanges, on the calling thread or, for the
 * asynchronous form, in a scheduler task. Perform copies the settings once and then loops: an
 * attempt, a question to HttpRetryPolicy, a longer timeout, a pause. PerformAsync wraps the same
 * loop and checks for cancellation before and after it. Setters may be called during a request;
 * apart from debug logging, their values count from the next one.
 */
#include "core/network/http_request_client_impl.h"

#include <algorithm>

#include "core/network/http_retry_policy.h"
#include "logger/log_utils.h"

namespace velksdk {
namespace {

constexpr const char* kTag = "HttpRequestClient";
constexpr int kPauseMs = 100;

}  // namespace

HttpRequestClient::Impl::Impl(std::shared_ptr<IHttpTransport> transport,
                              std::shared_ptr<IThreadScheduler> scheduler,
                              std::shared_ptr<IClock> clock)
    : transport_(std::move(transport)), scheduler_(std::move(scheduler)), clock_(std::move(clock)) {}

void HttpRequestClient::Impl::SetTimeout(int timeoutMs) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  settings_.overall_timeout_ms = timeoutMs;
}

void HttpRequestClient::Impl::SetDebugMode(bool enabled) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  debug_.store(enabled);
}

void HttpRequestClient::Impl::SetRetryConfig(int maxRetries, int firstTimeoutMs, double timeoutFactor) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  settings_.max_retries = maxRetries;
  settings_.first_timeout_ms = firstTimeoutMs;
  settings_.timeout_factor = timeoutFactor;
}

void HttpRequestClient::Impl::SetRetryEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  settings_.retry_enabled = enabled;
}

HttpResp HttpRequestClient::Impl::Attempt(const std::string& url, const std::string& body,
                                          bool isPost, const Headers& headers, int timeoutMs,
                                          HttpRequestHandle* handle) {
  // Read once, so that the request line and the response line are logged as a pair even if the
  // mode changes during the exchange.
  bool debug = debug_.load();
  if (debug) {
    // Never the body: it can carry access tokens.
    LogUtils::d(kTag, std::string("Request: ") + (isPost ? "POST " : "GET ") + url +
                          ", timeout: " + std::to_string(timeoutMs) + "ms");
  }
  int64_t started = clock_->NowMs();
  HttpResp reply = transport_->Execute(url, body, isPost, headers, timeoutMs, handle);
  if (debug) {
    // Replies hold session records and keys: their size only.
    std::string line = "Response: " + std::to_string(reply.status_code);
    if (!reply.error.empty()) {
      line += " Error: " + reply.error;
    } else {
      line += " Body: " + std::to_string(reply.body.size()) + " bytes";
    }
    line += ", " + std::to_string(clock_->NowMs() - started) + "ms";
    LogUtils::d(kTag, line);
  }
  return reply;
}

HttpResp HttpRequestClient::Impl::Perform(const std::string& url, const std::string& body,
                                          bool isPost, const Headers& headers,
                                          HttpRequestHandle* handle) {
  // The copy keeps the lock out of the slow exchanges and gives all attempts the same settings.
  Settings s;
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    s = settings_;
  }
  // The overall timeout bounds all attempts of one request together.
  const bool bounded = s.overall_timeout_ms > 0;
  const int64_t deadline = clock_->NowMs() + s.overall_timeout_ms;
  auto limit = [&](int timeoutMs) {
    if (!bounded) return timeoutMs;
    int64_t left = deadline - clock_->NowMs();
    // Never 0: the transport would read it as no limit at all.
    return static_cast<int>(std::min<int64_t>(timeoutMs, std::max<int64_t>(left, 1)));
  };

  // The single attempt still gets first_timeout_ms, cut down when the overall timeout is shorter.
  if (!s.retry_enabled || s.max_retries <= 0) {
    return Attempt(url, body, isPost, headers, limit(s.first_timeout_ms), handle);
  }
  int timeout = s.first_timeout_ms;
  HttpResp result;
  // i counts the retries so far. With the default settings and attempts that use up their time,
  // the first two get 5000 and 6000 ms. With two pauses 11200 ms are gone, so the third gets 3800
  // ms instead of 7200. The pause after it crosses the 15000 ms deadline, and the fourth, due 8640
  // ms, is not made.
  for (int i = 0; i <= s.max_retries;) {
    result = Attempt(url, body, isPost, headers, limit(timeout), handle);
    if (!HttpRetryPolicy::ShouldRetry(result, i, s.max_retries)) break;
    ++i;
    timeout = static_cast<int>(timeout * s.timeout_factor);
    if (debug_.load()) {
      LogUtils::d(kTag, "Retry " + std::to_string(i) + "/" + std::to_string(s.max_retries) +
                            ", next timeout: " + std::to_string(timeout) + "ms");
    }
    clock_->SleepMs(kPauseMs);
    // Checked after the pause, which can itself use up the time left; the caller then gets the
    // last attempt's result.
    if (bounded && clock_->NowMs() >= deadline) break;
  }
  return result;
}

std::shared_ptr<HttpRequestHandle> HttpRequestClient::Impl::PerformAsync(
    const std::string& url, const std::string& body, bool isPost, const Headers& headers,
    Callback callback) {
  auto handle = std::make_shared<HttpRequestHandle>();
  // A weak reference, so that a queued task does not keep the client alive. The handle is captured
  // as a shared pointer because Perform gets it as a raw one.
  std::weak_ptr<Impl> weak = weak_from_this();
  auto task = [weak, url, body, isPost, headers, callback = std::move(callback), handle]() {
    if (handle->IsCancelled()) return;
    HttpResp reply;
    if (auto self = weak.lock()) {
      reply = self->Perform(url, body, isPost, headers, handle.get());
      if (handle->IsCancelled()) return;
    } else {
      reply.error = "HttpRequestClient has been destroyed";
    }
    if (!callback) return;
    // An exception must not leave the task and reach the scheduler's thread.
    try {
      callback(reply);
    } catch (...) {
      LogUtils::e(kTag, "Exception in request callback");
    }
  };
  handle->SetTaskHandle(scheduler_->PostToNetwork(Location("PerformRequestAsync"), std::move(task)));
  return handle;
}

}  // namespace velksdk
