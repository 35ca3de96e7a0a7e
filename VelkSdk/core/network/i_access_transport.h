#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <json/value.h>

namespace velksdk {

// One transport's answer to an access request.
struct TransportResponse {
  bool success = false;
  int code = 0;
  std::string message;
  Json::Value data;
  int64_t duration_ms = 0;
  std::string transport;
  int http_status = 0;
  std::string raw_body;
};

// Carries an access action and its body to the service. Every outcome of
// SendRequest reaches the callback, on a thread of the transport's choosing.
class IAccessTransport {
 public:
  using Callback = std::function<void(const TransportResponse&)>;

  virtual ~IAccessTransport() = default;
  virtual bool IsAvailable() const = 0;
  virtual std::string GetTransportType() const = 0;
  virtual void SendRequest(const std::string& url, const std::string& action,
                           const Json::Value& data,
                           const std::map<std::string, std::string>& headers,
                           Callback callback) = 0;
  virtual void Cancel() = 0;
};

}  // namespace velksdk
