#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "core/network/http_request_client.h"
#include "core/network/i_access_transport.h"

namespace velksdk {

// The access request as an HTTP POST through the retrying request client.
class HttpAccessTransport : public IAccessTransport {
 public:
  HttpAccessTransport();
  // A null client leaves the transport unavailable.
  explicit HttpAccessTransport(std::shared_ptr<HttpRequestClient> client);
  ~HttpAccessTransport() override;

  bool IsAvailable() const override;
  std::string GetTransportType() const override;
  void SendRequest(const std::string& url, const std::string& action, const Json::Value& data,
                   const std::map<std::string, std::string>& headers, Callback callback) override;
  void Cancel() override;

  void SetDebugMode(bool enabled);
  void SetRetryConfig(int maxRetries, int firstTimeoutMs, double timeoutFactor);
  // CA bundle for the server check; "" uses the system's store.
  void SetCaInfo(const std::string& caFile);

  // The reply of one POST as the access request sees it.
  static TransportResponse ToTransportResponse(const HttpResp& reply, int64_t durationMs);

 private:
  std::shared_ptr<HttpRequestClient> client_;
  std::mutex mutex_;  // guards in_flight_ only; never held while calling out
  std::shared_ptr<HttpRequestHandle> in_flight_;
  // Shared with reply handlers, which may outlive the transport.
  std::shared_ptr<std::atomic<int64_t>> last_send_ms_;
};

std::shared_ptr<HttpAccessTransport> CreateHttpAccessTransport();
std::shared_ptr<HttpAccessTransport> CreateHttpAccessTransport(
    std::shared_ptr<HttpRequestClient> client);

}  // namespace velksdk
