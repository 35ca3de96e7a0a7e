/*
 * Runs one libcurl easy transfer from start to end inside the call. GET and POST share perform,
 * which tells them apart by whether it gets a body pointer, sets the options, blocks until the
 * transfer ends and frees the handle. The libcurl callbacks work through raw pointers to locals of
 * perform, to the caller's response and to the client itself, so these must outlive the blocking
 * call. Progress is reported just for requests without a body.
 */
#include "core/http/HttpClient.h"

#include "core/engine/ConfigUtil.h"
#include "core/engine/utils.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

namespace corvane {
namespace {

constexpr size_t kBodyPiece = 4096;

size_t appendResponse(char* data, size_t size, size_t count, void* userdata) {
  // The return value must equal the bytes offered, since libcurl takes a different count as a
  // write error and ends the transfer.
  static_cast<std::string*>(userdata)->append(data, size * count);
  return size * count;
}

size_t collectHeader(char* data, size_t size, size_t count, void* userdata) {
  std::string line(data, size * count);
  // Cutting at the last CR takes the LF behind it away as well.
  size_t cr = line.rfind('\r');
  if (cr != std::string::npos) line.erase(cr);
  static_cast<std::vector<std::string>*>(userdata)->push_back(std::move(line));
  return size * count;
}

size_t readBody(char* buffer, size_t size, size_t count, void* userdata) {
  return static_cast<HttpClient::BodyReader*>(userdata)->read(buffer, size * count);
}

}  // namespace

size_t HttpClient::BodyReader::read(char* buffer, size_t capacity) {
  // For libcurl 0 means the end of the body, so a missing, an empty and a used-up body all end
  // here.
  if (!body || offset >= body->size()) return 0;
  // A body of 10000 bytes read into a 16384-byte buffer goes out as 4096, 4096 and 1808 bytes,
  // then 0.
  size_t length = std::min({kBodyPiece, capacity, body->size() - offset});
  std::memcpy(buffer, body->data() + offset, length);
  offset += length;
  return length;
}

HttpClient::HttpClient(std::string label, std::function<void(int)> progress)
    : label_(std::move(label)), progress_(std::move(progress)), requestId_(utils::uuid()) {}

void HttpClient::setProxy(const std::string& host, unsigned short port) {
  proxyHost_ = host;
  proxyPort_ = port;
}

int HttpClient::http_post(const std::string& url, const std::vector<std::string>& headers, const std::string& body,
                          std::string& response) {
  return perform(url, headers, &body, response);
}

int HttpClient::http_get(const std::string& url, const std::vector<std::string>& headers, std::string& response) {
  return perform(url, headers, nullptr, response);
}

int HttpClient::perform(const std::string& url, const std::vector<std::string>& headers, const std::string* body,
                        std::string& response) {
  CURL* easy = curl_easy_init();
  if (!easy) return CURLE_FAILED_INIT;

  BodyReader reader{body, 0};
  std::vector<std::string> responseHeaders;  // read, then discarded with the request
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its timeouts, which do not go well with several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  if (body) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(easy, CURLOPT_READDATA, &reader);
    // With the size known in advance libcurl can announce the length of the body instead of
    // sending it in chunks.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  } else if (progress_) {
    // libcurl leaves progress calls off by default; without this line onProgress would not run.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  }
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendResponse);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, collectHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &responseHeaders);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string caFile = ConfigUtil::instance()->caFile();
  if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
  // Both limits are in seconds, and the second covers the whole transfer, connecting included.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, 100L);
  if (!proxyHost_.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXY, proxyHost_.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(proxyPort_));
    // With this type the proxy resolves the target's host name, so no local lookup is made for it.
    curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS5_HOSTNAME));
  }
  curl_slist* headerList = nullptr;
  for (const auto& line : headers) headerList = curl_slist_append(headerList, line.c_str());
  if (headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);

  CURLcode result = curl_easy_perform(easy);
  // libcurl does not copy the list, so it can be freed only once the transfer is over.
  curl_slist_free_all(headerList);
  curl_easy_cleanup(easy);
  return static_cast<int>(result);
}

int HttpClient::onProgress(void* self, int64_t totalDown, int64_t nowDown, int64_t, int64_t) {
  auto* client = static_cast<HttpClient*>(self);
  // The total is 0 while the size is unknown; returning here also avoids dividing by it.
  if (totalDown <= 0) return 0;
  int percent = static_cast<int>(static_cast<double>(nowDown) / static_cast<double>(totalDown) * 100.0);
  // The callback runs on a change of the whole percent: 1500 of 4000 bytes gives 37, and 1510
  // gives 37 again and stays silent. The initial -1 lets 0 percent be reported.
  if (percent != client->lastProgress_) {
    client->lastProgress_ = percent;
    client->onProgressCb(percent);
  }
  return 0;  // never aborts the transfer
}

std::string HttpClient::getErrorStr(int code) { return curl_easy_strerror(static_cast<CURLcode>(code)); }

void HttpClient::onProgressCb(int percent) {
  if (progress_) progress_(percent);
}

}  // namespace corvane
