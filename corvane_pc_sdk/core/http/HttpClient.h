#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvane {

// One blocking HTTP request on the calling thread (libcurl easy interface).
// Returns libcurl's result code; the HTTP status is not reported, callers
// judge the body. HTTPS always verifies certificate and host name.
class HttpClient {
 public:
  HttpClient(std::string label, std::function<void(int)> progress = nullptr);

  void setProxy(const std::string& host, unsigned short port);

  // Append the response body to response.
  int http_post(const std::string& url, const std::vector<std::string>& headers, const std::string& body,
                std::string& response);
  int http_get(const std::string& url, const std::vector<std::string>& headers, std::string& response);

  std::string getRequestId() const { return requestId_; }
  static std::string getErrorStr(int code);
  void onProgressCb(int percent);

  // Hands libcurl the next piece of a body: at most 4096 bytes and never more
  // than it offers. Public so the piece sizes can be checked.
  struct BodyReader {
    const std::string* body = nullptr;
    size_t offset = 0;
    size_t read(char* buffer, size_t capacity);
  };

 private:
  int perform(const std::string& url, const std::vector<std::string>& headers, const std::string* body,
              std::string& response);
  static int onProgress(void* self, int64_t totalDown, int64_t nowDown, int64_t totalUp, int64_t nowUp);

  int lastProgress_ = -1;
  std::string label_;
  std::string proxyHost_;
  unsigned short proxyPort_ = 1080;
  std::function<void(int)> progress_;
  std::string requestId_;
};

}  // namespace corvane
