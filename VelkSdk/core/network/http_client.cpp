/*
 * Runs single HTTP exchanges over libcurl, blocking or on a detached thread per request. The
 * public forms all lead to PerformRequest: Get and Post through the WithHeaders calls, the
 * asynchronous ones through StartAsync. PerformRequest reports a failed transfer through its error
 * text and status 0, while an HTTP error status such as 404 is an ordinary response. Timeout and
 * CA file are read during the request without a lock, so they must be set before requests start. A
 * process-wide count of live clients decides when libcurl's global state is set up and released.
 */
#include "core/network/http_client.h"

#include <curl/curl.h>

#include <atomic>
#include <exception>
#include <thread>

#include "core/network/curl_callbacks.h"
#include "logger/log_utils.h"

namespace velksdk {
namespace {

constexpr const char* kTag = "HttpClient";

std::atomic<int>& LiveClients() {
  static std::atomic<int> count{0};
  return count;
}

size_t WriteCallback(char* data, size_t size, size_t count, void* body) {
  // No exception may pass through libcurl's C frames. Returning 0 for a non-empty block makes
  // libcurl abort the transfer with a write error.
  try {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
  } catch (const std::exception& e) {
    LogUtils::e(kTag, std::string("WriteCallback exception: ") + e.what());
  } catch (...) {
    LogUtils::e(kTag, "WriteCallback unknown exception");
  }
  return 0;
}

}  // namespace

HttpClient::HttpClient() {
  // fetch_add returns the count before the change, so 0 marks the first live client; in the
  // destructor, 1 marks the last.
  if (LiveClients().fetch_add(1) == 0) curl_global_init(CURL_GLOBAL_ALL);
}

HttpClient::~HttpClient() {
  if (LiveClients().fetch_sub(1) == 1) curl_global_cleanup();
}

// On failure error is filled and the status is 0, but body and headers may already hold what
// arrived before the break. error is not cleared here, so callers pass an empty string.
HttpResponse HttpClient::PerformRequest(const std::string& url, const std::string& body,
                                        bool isPost, const Lines& headers,
                                        const std::string& cookie, std::string& error) {
  if (LogUtils::GetLogLevel() == 0) {
    // Header lines and the body carry tokens: never logged.
    LogUtils::t(kTag, "performRequest: " + url + (isPost ? "\nPOST" : "\nGET"));
  }
  HttpResponse response;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    error = "Failed to initialize CURL";
    return response;
  }
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // libcurl can handle other schemes too, such as file; this keeps a URL from selecting them.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_info_.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca_info_.c_str());
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms_));
  // A redirect comes back to the caller as a 3xx response with its headers.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for timeouts, which would affect the whole process when
  // requests run on several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (!cookie.empty()) curl_easy_setopt(c, CURLOPT_COOKIE, cookie.c_str());
  // CURLOPT_POSTFIELDS makes the request a POST but does not copy the data, so body must stay
  // unchanged until curl_easy_perform returns.
  if (isPost) {
    // The whole body, zero bytes included.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_slist* list = nullptr;
  for (const auto& line : headers) {
    // curl_slist_append returns null on failure and leaves the old list intact. Keeping the old
    // pointer means that only this line is lost and the list can still be freed.
    if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
  }
  if (list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteCallback);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &CurlCallbacks::StoreHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &response.headers);

  CURLcode code = curl_easy_perform(c);
  // Freed only now because the handle uses the list during the transfer, and before the branches
  // so that both outcomes release it.
  curl_slist_free_all(list);
  if (code != CURLE_OK) {
    error = std::string("CURL request failed: ") + curl_easy_strerror(code);
    response.status_code = 0;
    return response;
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  response.status_code = static_cast<int>(status);
  // The reply can hold keys: its size only.
  LogUtils::t(kTag, "response: status " + std::to_string(status) + ", " +
                        std::to_string(response.body.size()) + " bytes");
  return response;
}

HttpResponse HttpClient::GetWithHeaders(const std::string& url, const Lines& headers) {
  // The error text is dropped here and in PostWithHeaders, so a status of 0 is the caller's sign
  // of a failed transfer.
  std::string error;
  return PerformRequest(url, std::string(), false, headers, std::string(), error);
}

HttpResponse HttpClient::PostWithHeaders(const std::string& url, const std::string& body,
                                         const Lines& headers, const std::string& cookie) {
  std::string error;
  return PerformRequest(url, body, true, headers, cookie, error);
}

void HttpClient::StartAsync(const char* operation, const std::string& url, const std::string& body,
                            bool isPost, ResponseCallback onResponse, TextCallback onError,
                            const Lines& headers, const std::string& cookie) {
  // Empty when no shared_ptr owns the client, as with one on the stack. The request is then
  // refused, since nothing could keep the client alive for the thread.
  std::shared_ptr<HttpClient> self = weak_from_this().lock();
  if (!self) {
    LogUtils::e(kTag, std::string(operation) + ": HttpClient must be managed by shared_ptr");
    if (onError) onError("HttpClient must be managed by shared_ptr");
    return;
  }
  // Everything is captured by value, since the caller's strings may be gone before the thread
  // reads them; self holds the client until the request ends.
  auto run = [self, url, body, isPost, headers, cookie, onResponse, onError]() {
    // Also covers the callbacks: an exception leaving a detached thread would end the process.
    try {
      std::string error;
      HttpResponse response = self->PerformRequest(url, body, isPost, headers, cookie, error);
      // The error text decides, not the status: a 500 with a body goes to onResponse, a timeout to
      // onError.
      if (!error.empty()) {
        LogUtils::w(kTag, std::string(isPost ? "Async POST request error: " : "Async GET request error: ") + error);
        if (onError) onError(error);
      } else if (onResponse) {
        onResponse(response);
      }
    } catch (...) {
      LogUtils::e(kTag, "Exception in request callback");
    }
  };
  try {
    std::thread(std::move(run)).detach();
  } catch (const std::exception& e) {
    LogUtils::e(kTag, std::string(operation) + ": cannot start request thread: " + e.what());
    // Runs on the calling thread, unlike errors of the transfer itself. onError is still usable
    // because run captured a copy.
    if (onError) onError("Failed to start request thread");
  }
}

void HttpClient::GetAsyncWithHeaders(const std::string& url, ResponseCallback onResponse,
                                     TextCallback onError, const Lines& headers) {
  StartAsync("GetAsyncWithHeaders", url, std::string(), false, std::move(onResponse),
             std::move(onError), headers, std::string());
}

void HttpClient::PostAsyncWithHeaders(const std::string& url, const std::string& body,
                                      ResponseCallback onResponse, TextCallback onError,
                                      const Lines& headers, const std::string& cookie) {
  StartAsync("PostAsyncWithHeaders", url, body, true, std::move(onResponse), std::move(onError),
             headers, cookie);
}

std::string HttpClient::Get(const std::string& url, const Lines& headers) {
  // Only the body is passed on, so an error page looks the same as a good answer; use
  // GetWithHeaders when the status matters.
  return GetWithHeaders(url, headers).body;
}

std::string HttpClient::Post(const std::string& url, const std::string& body, const Lines& headers) {
  return PostWithHeaders(url, body, headers, std::string()).body;
}

void HttpClient::GetAsync(const std::string& url, TextCallback onSuccess, TextCallback onError,
                          const Lines& headers) {
  // The wrapper is never empty, even if onSuccess is, so the check has to sit inside it.
  GetAsyncWithHeaders(
      url, [onSuccess](const HttpResponse& r) { if (onSuccess) onSuccess(r.body); },
      std::move(onError), headers);
}

void HttpClient::PostAsync(const std::string& url, const std::string& body, TextCallback onSuccess,
                           TextCallback onError, const Lines& headers) {
  PostAsyncWithHeaders(
      url, body, [onSuccess](const HttpResponse& r) { if (onSuccess) onSuccess(r.body); },
      std::move(onError), headers, std::string());
}

}  // namespace velksdk
