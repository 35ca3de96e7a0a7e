/*
 * Holds the state behind HttpRequestClient: three collaborators fixed at construction, and the
 * settings, which setters change under a mutex and each request copies at its start.
 */
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/network/http_request_client.h"

namespace velksdk {

// Must be owned by a shared pointer: otherwise weak_from_this gives PerformAsync an empty
// reference, and its tasks would report the client as destroyed.
class HttpRequestClient::Impl : public std::enable_shared_from_this<HttpRequestClient::Impl> {
 public:
  Impl(std::shared_ptr<IHttpTransport> transport, std::shared_ptr<IThreadScheduler> scheduler,
       std::shared_ptr<IClock> clock);

  // The retry loop on the calling thread; `handle` is null for blocking requests.
  HttpResp Perform(const std::string& url, const std::string& body, bool isPost,
                   const Headers& headers, HttpRequestHandle* handle);
  std::shared_ptr<HttpRequestHandle> PerformAsync(const std::string& url, const std::string& body,
                                                  bool isPost, const Headers& headers,
                                                  Callback callback);

  void SetTimeout(int timeoutMs);
  void SetDebugMode(bool enabled);
  void SetRetryConfig(int maxRetries, int firstTimeoutMs, double timeoutFactor);
  void SetRetryEnabled(bool enabled);
  IHttpTransport* Transport() const { return transport_.get(); }

 private:
  struct Settings {
    // Zero or less means no overall limit.
    int overall_timeout_ms = 15000;
    // Counts the attempts after the first: 3 allows up to four exchanges.
    int max_retries = 3;
    int first_timeout_ms = 5000;
    double timeout_factor = 1.2;
    bool retry_enabled = true;
  };

  HttpResp Attempt(const std::string& url, const std::string& body, bool isPost,
                   const Headers& headers, int timeoutMs, HttpRequestHandle* handle);

  const std::shared_ptr<IHttpTransport> transport_;
  const std::shared_ptr<IThreadScheduler> scheduler_;
  const std::shared_ptr<IClock> clock_;
  // Guards settings_. Requests read debug_ without this lock, which is why that flag is atomic.
  std::mutex settings_mutex_;
  Settings settings_;
  std::atomic<bool> debug_{false};
};

}  // namespace velksdk
