#pragma once

#include <curl/curl.h>

#include <deque>
#include <string>

namespace velksdk {

// What one exchange leaves for the analysis of a failure: libcurl's error
// buffer, its latest informational lines and the last peer it tried.
struct TransferDiagnostics {
  static constexpr size_t kMaxTrace = 16;

  char error_buffer[CURL_ERROR_SIZE] = {};
  std::deque<std::string> trace;
  std::string last_tried_peer;

  // CURLOPT_DEBUGFUNCTION; looks at informational text only, never at headers or data.
  static int CurlDebugCallback(CURL* handle, curl_infotype type, char* data, size_t size, void* self);
  void AddInfoLine(std::string line);
  // "sslBackend=..., peer=..., osErrno=..., limitMs=..., dns=...ms, ..." of a failed transfer.
  std::string Diagnose(CURL* curl, int timeoutMs) const;
  std::string JoinedTrace() const;
};

}  // namespace velksdk
