#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velksdk {

struct HttpResponse {
  std::string body;
  std::map<std::string, std::string> headers;
  int status_code = 0;
};

// The plain client of the cloud-phone operations: one blocking exchange with a
// fixed limit, no retry, no redirects; the asynchronous forms run each request
// on a thread of its own that keeps the client alive.
class HttpClient : public std::enable_shared_from_this<HttpClient> {
 public:
  using Lines = std::vector<std::string>;
  using ResponseCallback = std::function<void(const HttpResponse&)>;
  using TextCallback = std::function<void(const std::string&)>;

  static constexpr int kDefaultTimeoutMs = 15000;

  HttpClient();
  ~HttpClient();

  virtual HttpResponse GetWithHeaders(const std::string& url, const Lines& headers);
  virtual HttpResponse PostWithHeaders(const std::string& url, const std::string& body,
                                       const Lines& headers, const std::string& cookie);
  virtual void GetAsyncWithHeaders(const std::string& url, ResponseCallback onResponse,
                                   TextCallback onError, const Lines& headers);
  virtual void PostAsyncWithHeaders(const std::string& url, const std::string& body,
                                    ResponseCallback onResponse, TextCallback onError,
                                    const Lines& headers, const std::string& cookie);
  virtual std::string Get(const std::string& url, const Lines& headers);
  virtual std::string Post(const std::string& url, const std::string& body, const Lines& headers);
  // A completed exchange reaches onSuccess with its body whatever its status.
  virtual void GetAsync(const std::string& url, TextCallback onSuccess, TextCallback onError,
                        const Lines& headers);
  virtual void PostAsync(const std::string& url, const std::string& body, TextCallback onSuccess,
                         TextCallback onError, const Lines& headers);

  // The limit of one whole exchange (15 s unless set).
  void SetTimeoutMs(int timeoutMs) { timeout_ms_ = timeoutMs; }
  // CA bundle for the server certificate check; "" uses the system's store.
  void SetCaInfo(const std::string& caFile) { ca_info_ = caFile; }

  HttpResponse PerformRequest(const std::string& url, const std::string& body, bool isPost,
                              const Lines& headers, const std::string& cookie, std::string& error);

 private:
  void StartAsync(const char* operation, const std::string& url, const std::string& body,
                  bool isPost, ResponseCallback onResponse, TextCallback onError,
                  const Lines& headers, const std::string& cookie);

  int timeout_ms_ = kDefaultTimeoutMs;
  std::string ca_info_;
};

}  // namespace velksdk
