/*
 * Forwards the client's public calls to one shared Impl, which holds the settings and runs the
 * retry loop. The forms that take header lines convert them to a map and then call the map forms,
 * so both kinds share one path. Blocking calls run on the caller's thread without a handle.
 * Asynchronous ones are posted to the scheduler; the text forms split the reply between two
 * callbacks.
 */
#include "core/network/http_request_client.h"

#include "core/network/curl_http_transport.h"
#include "core/network/default_thread_scheduler.h"
#include "core/network/header_parser.h"
#include "core/network/http_request_client_impl.h"
#include "core/network/system_clock.h"

namespace velksdk {

HttpRequestClient::HttpRequestClient() : HttpRequestClient(nullptr, nullptr, nullptr) {}

// The pointers are taken by value so that an empty one can be replaced here before all three move
// into Impl, which uses them without a null check.
HttpRequestClient::HttpRequestClient(std::shared_ptr<IHttpTransport> transport,
                                     std::shared_ptr<IThreadScheduler> scheduler,
                                     std::shared_ptr<IClock> clock) {
  if (!transport) transport = std::make_shared<CurlHttpTransport>();
  if (!scheduler) scheduler = CreateDefaultThreadScheduler();
  if (!clock) clock = std::make_shared<SystemClock>();
  // Impl has to live in a shared pointer, because its asynchronous requests take a weak reference
  // from it.
  impl_ = std::make_shared<Impl>(std::move(transport), std::move(scheduler), std::move(clock));
}

// Lets go of Impl without waiting. An asynchronous request already running keeps Impl alive until
// it ends; a task that starts after the last owner is gone reports an error instead.
HttpRequestClient::~HttpRequestClient() = default;

HttpResp HttpRequestClient::Get(const std::string& url, const Headers& headers) {
  return impl_->Perform(url, std::string(), false, headers, nullptr);
}

HttpResp HttpRequestClient::Post(const std::string& url, const std::string& body,
                                 const Headers& headers) {
  return impl_->Perform(url, body, true, headers, nullptr);
}

std::shared_ptr<HttpRequestHandle> HttpRequestClient::GetAsync(const std::string& url,
                                                               Callback callback,
                                                               const Headers& headers) {
  return impl_->PerformAsync(url, std::string(), false, headers, std::move(callback));
}

std::shared_ptr<HttpRequestHandle> HttpRequestClient::PostAsync(const std::string& url,
                                                                const std::string& body,
                                                                Callback callback,
                                                                const Headers& headers) {
  return impl_->PerformAsync(url, body, true, headers, std::move(callback));
}

// The status and the error text are dropped here; a caller that needs them uses the map form.
std::string HttpRequestClient::Get(const std::string& url, const HeaderLines& lines) {
  return Get(url, HeaderParser::Convert(lines)).body;
}

std::string HttpRequestClient::Post(const std::string& url, const std::string& body,
                                    const HeaderLines& lines) {
  return Post(url, body, HeaderParser::Convert(lines)).body;
}

namespace {

// Joins two text callbacks into one reply callback. Success needs both an empty error and a status
// from 200 to 299: a 204 without a body calls onSuccess with "", a 404 without error text calls
// onError with "", and a failed transfer with status 0 calls onError with its message. Either
// callback may be empty, and its outcome is then dropped.
HttpRequestClient::Callback SplitByOutcome(HttpRequestClient::TextCallback onSuccess,
                                           HttpRequestClient::TextCallback onError) {
  return [onSuccess = std::move(onSuccess), onError = std::move(onError)](const HttpResp& reply) {
    bool failed = !reply.error.empty() || reply.status_code < 200 || reply.status_code > 299;
    if (failed) {
      if (onError) onError(reply.error);
    } else if (onSuccess) {
      onSuccess(reply.body);
    }
  };
}

}  // namespace

// The handle of the underlying call is not passed on, so the caller cannot cancel this request.
void HttpRequestClient::GetAsync(const std::string& url, TextCallback onSuccess,
                                 TextCallback onError, const HeaderLines& lines) {
  GetAsync(url, SplitByOutcome(std::move(onSuccess), std::move(onError)),
           HeaderParser::Convert(lines));
}

void HttpRequestClient::PostAsync(const std::string& url, const std::string& body,
                                  TextCallback onSuccess, TextCallback onError,
                                  const HeaderLines& lines) {
  PostAsync(url, body, SplitByOutcome(std::move(onSuccess), std::move(onError)),
            HeaderParser::Convert(lines));
}

void HttpRequestClient::SetTimeout(int timeoutMs) { impl_->SetTimeout(timeoutMs); }
void HttpRequestClient::SetDebugMode(bool enabled) { impl_->SetDebugMode(enabled); }
void HttpRequestClient::SetRetryConfig(int maxRetries, int firstTimeoutMs, double timeoutFactor) {
  impl_->SetRetryConfig(maxRetries, firstTimeoutMs, timeoutFactor);
}
void HttpRequestClient::SetRetryEnabled(bool enabled) { impl_->SetRetryEnabled(enabled); }

void HttpRequestClient::SetGzipEnabled(bool enabled) {
  // Acts on the transport itself, not on the settings that a request copies at its start.
  if (auto* curl = dynamic_cast<CurlHttpTransport*>(impl_->Transport())) curl->SetGzipEnabled(enabled);
}

void HttpRequestClient::SetCaInfo(const std::string& caFile) {
  if (auto* curl = dynamic_cast<CurlHttpTransport*>(impl_->Transport())) curl->SetCaInfo(caFile);
}

std::shared_ptr<HttpRequestClient> CreateHttpClient() {
  return std::make_shared<HttpRequestClient>();
}

std::shared_ptr<HttpRequestClient> CreateHttpClient(std::shared_ptr<IHttpTransport> transport,
                                                    std::shared_ptr<IThreadScheduler> scheduler,
                                                    std::shared_ptr<IClock> clock) {
  return std::make_shared<HttpRequestClient>(std::move(transport), std::move(scheduler),
                                             std::move(clock));
}

std::shared_ptr<IThreadScheduler> CreateDefaultThreadScheduler() {
  return std::make_shared<DefaultThreadScheduler>();
}

}  // namespace velksdk
