#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/network/http_request_handle.h"
#include "core/network/http_resp.h"
#include "core/network/i_clock.h"
#include "core/network/i_http_transport.h"
#include "core/network/i_thread_scheduler.h"

namespace velksdk {

// The library's client for its JSON exchanges: blocking and asynchronous GET
// and POST through a retry loop whose attempt timeouts grow by a factor.
class HttpRequestClient {
 public:
  using Headers = std::map<std::string, std::string>;
  using HeaderLines = std::vector<std::string>;
  using Callback = std::function<void(const HttpResp&)>;
  using TextCallback = std::function<void(const std::string&)>;

  HttpRequestClient();
  // Empty pointers are replaced by the defaults.
  HttpRequestClient(std::shared_ptr<IHttpTransport> transport,
                    std::shared_ptr<IThreadScheduler> scheduler, std::shared_ptr<IClock> clock);
  // Never waits for queued requests.
  virtual ~HttpRequestClient();

  virtual HttpResp Get(const std::string& url, const Headers& headers = {});
  virtual HttpResp Post(const std::string& url, const std::string& body, const Headers& headers = {});
  // The callback runs once, on the scheduler's thread, unless cancelled first.
  virtual std::shared_ptr<HttpRequestHandle> GetAsync(const std::string& url, Callback callback,
                                                      const Headers& headers = {});
  virtual std::shared_ptr<HttpRequestHandle> PostAsync(const std::string& url, const std::string& body,
                                                       Callback callback, const Headers& headers = {});
  virtual std::string Get(const std::string& url, const HeaderLines& lines);
  virtual std::string Post(const std::string& url, const std::string& body, const HeaderLines& lines);
  // onError gets the error text, or "" for a completed exchange with an error status.
  virtual void GetAsync(const std::string& url, TextCallback onSuccess, TextCallback onError,
                        const HeaderLines& lines);
  virtual void PostAsync(const std::string& url, const std::string& body, TextCallback onSuccess,
                         TextCallback onError, const HeaderLines& lines);

  // Bounds a whole request, all attempts and pauses together.
  void SetTimeout(int timeoutMs);
  void SetDebugMode(bool enabled);
  void SetRetryConfig(int maxRetries, int firstTimeoutMs, double timeoutFactor);
  void SetRetryEnabled(bool enabled);
  // Reach the default transport; other transports ignore them.
  void SetGzipEnabled(bool enabled);
  // CA bundle for the server certificate check; "" uses the system's store.
  void SetCaInfo(const std::string& caFile);

  class Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

std::shared_ptr<HttpRequestClient> CreateHttpClient();
std::shared_ptr<HttpRequestClient> CreateHttpClient(std::shared_ptr<IHttpTransport> transport,
                                                    std::shared_ptr<IThreadScheduler> scheduler,
                                                    std::shared_ptr<IClock> clock);
std::shared_ptr<IThreadScheduler> CreateDefaultThreadScheduler();

}  // namespace velksdk
