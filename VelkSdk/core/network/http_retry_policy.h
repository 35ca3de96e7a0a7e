#pragma once

#include "core/network/http_resp.h"

namespace velksdk {

class HttpRetryPolicy {
 public:
  // Retries 429, 5xx and failed transfers whose error names a timeout, a
  // connection or name resolution; never a cancelled one.
  static bool ShouldRetry(const HttpResp& reply, int attempt, int maxRetries);
};

}  // namespace velksdk
