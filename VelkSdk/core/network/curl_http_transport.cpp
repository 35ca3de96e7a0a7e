/*
 * Performs blocking HTTP requests, each on its own easy handle, and returns body, headers and
 * status or an error text. Execute sets the options, then PerformFollowing runs the transfer and
 * its redirects on that handle within one time budget. An HTTP error such as 404 is a completed
 * reply with its status; the error text is for failures of curl and for a request cancelled before
 * it starts.
 */
#include "core/network/curl_http_transport.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

#include "core/network/curl_callbacks.h"
#include "core/network/curl_global_manager.h"
#include "core/network/http_request_handle.h"
#include "core/network/redirect_guard.h"
#include "core/network/transfer_diagnostics.h"
#include "logger/log_utils.h"

namespace velksdk {
namespace {

constexpr const char* kTag = "HttpRequestClient";

using Clock = std::chrono::steady_clock;
using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

HeaderList BuildHeaderList(const std::map<std::string, std::string>& headers) {
  curl_slist* list = nullptr;
  for (const auto& [name, value] : headers) {
    // Append returns null on failure and leaves the old list intact, so its result is held apart
    // until checked; assigning it straight to list would leak the entries.
    curl_slist* grown = curl_slist_append(list, (name + ": " + value).c_str());
    if (!grown) break;
    list = grown;
  }
  return HeaderList(list, &curl_slist_free_all);
}

void SetLimit(CURL* curl, long ms) {
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, ms);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ms);
}

// Follows up to kMaxRedirects redirects by hand, so that credentials never
// travel to another origin or over plain http (see RedirectGuard).
CURLcode PerformFollowing(CURL* curl, const std::string& url, const std::string& body, bool isPost,
                          bool hasHeaders, int timeoutMs, HttpResp& reply) {
  // Fixed once for all hops: if 4000 of 10000 ms are gone when a redirect arrives, the next hop
  // gets 6000 ms.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const bool bodyCarriesCredentials = isPost && !body.empty();
  bool headersActive = hasHeaders;
  bool post = isPost;
  std::string current = url;
  for (int hops = 0;; ++hops) {
    // WriteToString appends, so without this the body of a redirect would stand before the final
    // one.
    reply.body.clear();
    CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) return code;
    long status = 0;
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    // libcurl has already resolved the target against the current URL. A 3xx without a target,
    // such as 304, is itself the reply.
    if (status < 300 || status > 399 || !location || !*location) return CURLE_OK;
    // Tested after the transfer, so a limit of 3 allows four transfers, and a further redirect
    // from the fourth is the error.
    if (hops >= CurlHttpTransport::kMaxRedirects) return CURLE_TOO_MANY_REDIRECTS;
    // Copied because the string belongs to the handle and does not last beyond its next transfer.
    std::string next = location;
    auto decision = RedirectGuard::Decide(current, next, bodyCarriesCredentials, headersActive);
    if (decision == RedirectGuard::Decision::kStop) return CURLE_OK;  // the 3xx is the reply
    if (decision == RedirectGuard::Decision::kFollowWithoutHeaders) {
      // Drops the whole custom list for good: a later hop back to the first origin does not get it
      // back.
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
      headersActive = false;
    }
    // As browsers and libcurl do: 301, 302 and 303 turn a POST into a GET; 307 and 308 keep it.
    if (post && (status == 301 || status == 302 || status == 303)) {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
      post = false;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Must come before SetLimit, because libcurl takes a timeout of 0 as no limit.
    if (left <= 0) return CURLE_OPERATION_TIMEDOUT;
    SetLimit(curl, static_cast<long>(left));
    current = next;
    curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
  }
}

}  // namespace

// Global set-up has to be done before the first easy handle is made.
CurlHttpTransport::CurlHttpTransport() { CurlGlobalManager::Ensure(); }

void CurlHttpTransport::SetCaInfo(const std::string& caFile) {
  std::lock_guard<std::mutex> lock(ca_mutex_);
  ca_info_ = caFile;
}

// Returns a copy, so a later SetCaInfo does not disturb a request being set up.
std::string CurlHttpTransport::CaInfo() const {
  std::lock_guard<std::mutex> lock(ca_mutex_);
  return ca_info_;
}

HttpResp CurlHttpTransport::Execute(const std::string& url, const std::string& body, bool isPost,
                                    const std::map<std::string, std::string>& headers,
                                    int timeoutMs, HttpRequestHandle* handle) {
  HttpResp reply;
  EasyHandle curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    reply.error = "Failed to initialize CURL";
    return reply;
  }
  TransferDiagnostics diagnostics;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, diagnostics.error_buffer);
  // libcurl calls the debug function only in verbose mode; the function then takes the output that
  // would go to stderr.
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &TransferDiagnostics::CurlDebugCallback);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &diagnostics);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are left to PerformFollowing; libcurl following them itself would bypass
  // RedirectGuard.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Stops libcurl from using signals for timeouts, which does not work well with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  SetLimit(c, timeoutMs);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string ca = CaInfo();
  if (!ca.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
  if (gzip_) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  if (isPost) {
    // libcurl does not copy these bytes, so body must live through every hop. The explicit size
    // lets it contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  // Only the pointer is stored in the handle, so the list has to live until the last transfer
  // ends.
  HeaderList list = BuildHeaderList(headers);
  if (list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlCallbacks::WriteToString);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &CurlCallbacks::StoreHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply.headers);

  // Starting from this code sends a request cancelled beforehand into the cancel branch below
  // without any transfer.
  CURLcode code = CURLE_ABORTED_BY_CALLBACK;
  if (!handle || !handle->IsCancelled()) {
    code = PerformFollowing(c, url, body, isPost, list != nullptr, timeoutMs, reply);
  }

  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    reply.status_code = static_cast<int>(status);
  } else if (code == CURLE_ABORTED_BY_CALLBACK) {
    reply.body.clear();
    reply.error = "Request cancelled";
  } else {
    // Part of a body may have arrived before the failure and must not pass for a reply.
    reply.body.clear();
    reply.error = std::string("CURL error: ") + curl_easy_strerror(code);
    reply.error_detail = "curlCode=" + std::to_string(static_cast<int>(code)) + ", " +
                         diagnostics.Diagnose(c, timeoutMs);
    std::string line = "Request failed: url=" + url + ", " + reply.error_detail;
    if (!diagnostics.trace.empty()) line += ", trace=[" + diagnostics.JoinedTrace() + "]";
    LogUtils::e(kTag, line);
  }
  return reply;
}

}  // namespace velksdk
