#pragma once

#include <map>
#include <string>

#include "core/network/http_resp.h"

namespace velksdk {

class HttpRequestHandle;

// One HTTP exchange, no retry of its own; callable from several threads at once.
class IHttpTransport {
 public:
  virtual ~IHttpTransport() = default;
  virtual HttpResp Execute(const std::string& url, const std::string& body, bool isPost,
                           const std::map<std::string, std::string>& headers, int timeoutMs,
                           HttpRequestHandle* handle) = 0;
};

}  // namespace velksdk
