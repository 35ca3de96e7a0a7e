#pragma once

#include "core/http/ConnectionFacts.h"
#include "core/http/RequestInfo.h"

namespace corvane {

// The libcurl side of one asynchronous request: setting up its easy handle
// and reading what the finished transfer reports.
class CurlTransfer {
 public:
  // Whether the running libcurl traces name lookups well enough (8.7.0+).
  static bool dnsTraceSupported();

  // Sets every option of request.easy (already created). Verification of the
  // peer's certificate and host name is always on.
  static void configure(RequestInfo& request);

  // After completion: status, phase times and connection facts into request.
  static void finish(RequestInfo& request, CURLcode result, ConnectionFacts& facts);

  static int64_t steadyNs();
};

}  // namespace corvane
