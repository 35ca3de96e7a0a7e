#pragma once

#include "core/http/DnsTrace.h"
#include "core/http/HttpHeaders.h"
#include "core/http/HttpTimings.h"
#include "core/http/ResponseCapture.h"

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rtc {
class TaskThread;
}

namespace corvane {

// Any other value is sent as GET.
enum class HttpMethod : int { GET = 0, POST = 1, DELETE = 2 };

using SimpleCallback = std::function<void(bool ok, unsigned int code, const std::string& body)>;
using FullCallback = std::function<void(bool ok, int status, const std::string& body, const HttpHeaders& headers,
                                        const HttpTimings& timings)>;

// One request of the asynchronous client, shared by its maps, its queue and
// the task that delivers it; the libcurl handles die with it.
struct RequestInfo {
  RequestInfo() = default;
  ~RequestInfo() {
    if (headerList) curl_slist_free_all(headerList);
  }
  RequestInfo(const RequestInfo&) = delete;
  RequestInfo& operator=(const RequestInfo&) = delete;

  int64_t id = 0;
  int64_t ownerToken = 0;
  std::string url;
  std::vector<std::string> headerLines;
  std::string body;
  SimpleCallback simpleCallback;
  FullCallback fullCallback;
  HttpMethod method = HttpMethod::GET;
  rtc::TaskThread* targetThread = nullptr;
  bool isPost = false;
  long timeoutMs = 0;
  unsigned long maxResponseSize = 0;
  CURL* easy = nullptr;  // owned by the event loop while in transfer
  curl_slist* headerList = nullptr;
  ResponseCapture response;
  int status = 0;
  HttpTimings timings;
  std::string origin;
  DnsTrace dnsTrace;
  int64_t startNs = 0;
  bool cancelled = false;
  int64_t queuedMs = 0;
};

}  // namespace corvane
