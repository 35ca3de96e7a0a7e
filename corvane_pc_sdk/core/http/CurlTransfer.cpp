/*
 * Sets up an easy handle for one request and, once the transfer ends, reads its status and timings
 * back. configure hands libcurl pointers into the request, so the request must stay in place until
 * the handle is done. finish needs the handle still open. For a POST with a full callback, the two
 * also work together on connection details: the DNS trace collected during the transfer goes
 * through ConnectionFacts into the timings.
 */
#include "core/http/CurlTransfer.h"

#include "core/engine/ConfigUtil.h"
#include "core/engine/Log.h"

#include <chrono>
#include <cstdlib>

namespace corvane {
namespace {

constexpr long kConnectTimeoutMs = 30'000;
constexpr long kTotalTimeoutMs = 100'000;

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* userdata) {
  // Only libcurl's own text lines reach the trace; headers and bodies are skipped. The data has no
  // terminating zero, hence the explicit size.
  if (type == CURLINFO_TEXT) static_cast<DnsTrace*>(userdata)->feed(std::string_view(data, size));
  return 0;
}

// Seconds since the transfer began, as libcurl counts them (microseconds).
double phaseSeconds(CURL* easy, CURLINFO info) {
  curl_off_t us = 0;
  if (curl_easy_getinfo(easy, info, &us) != CURLE_OK) return 0;
  return static_cast<double>(us) / 1e6;
}

bool proxyUsed(CURL* easy) {
#if LIBCURL_VERSION_NUM >= 0x080700
  long used = 0;
  if (curl_easy_getinfo(easy, CURLINFO_USED_PROXY, &used) == CURLE_OK) return used != 0;
#else
  (void)easy;
#endif
  // Older libcurl does not say; it takes a proxy only from these variables.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as no proxy.
    if (value && *value) return true;
  }
  return false;
}

long connectionId(CURL* easy) {
#if LIBCURL_VERSION_NUM >= 0x080200
  curl_off_t id = -1;
  if (curl_easy_getinfo(easy, CURLINFO_CONN_ID, &id) == CURLE_OK) return static_cast<long>(id);
#else
  (void)easy;
#endif
  return -1;
}

std::string originOf(const std::string& url) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  size_t slash = url.find('/', scheme + 3);
  return slash == std::string::npos ? url : url.substr(0, slash);
}

}  // namespace

int64_t CurlTransfer::steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Asks the library loaded at run time, which may differ from the headers compiled against.
bool CurlTransfer::dnsTraceSupported() { return curl_version_info(CURLVERSION_NOW)->version_num >= 0x080700; }

void CurlTransfer::configure(RequestInfo& request) {
  CURL* easy = request.easy;
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  // Keeps libcurl from using signals for timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // For other requests origin is not filled in here, and with an empty origin ConnectionFacts
  // reports no addresses.
  if (request.isPost && request.fullCallback && dnsTraceSupported()) {
    request.origin = originOf(request.url);
    // libcurl calls the debug function only in verbose mode.
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &request.dnsTrace);
  }
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, ResponseCapture::onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request.response);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ResponseCapture::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &request.response);
  // libcurl does not copy the list, so the request keeps it for the length of the transfer.
  for (const auto& line : request.headerLines) request.headerList = curl_slist_append(request.headerList, line.c_str());
  if (request.headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request.headerList);

  if (request.method == HttpMethod::DELETE) {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
    if (!request.body.empty()) {
      // Stores only the pointer, so the body must stay unchanged in the request until the transfer
      // ends.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
  } else if (request.method == HttpMethod::POST) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once. Otherwise
    // the body would end at its first zero byte.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
  }

  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string caFile = ConfigUtil::instance()->caFile();
  // libcurl copies the path, so the local string may go. Without a file its default certificate
  // store applies.
  if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());

  // A caller's timeout replaces both limits: 5000 allows 5 s for the whole transfer, connecting
  // included. Zero or less gives 30 s to connect and 100 s in total.
  const long connectMs = request.timeoutMs > 0 ? request.timeoutMs : kConnectTimeoutMs;
  const long totalMs = request.timeoutMs > 0 ? request.timeoutMs : kTotalTimeoutMs;
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, totalMs);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<intptr_t>(request.id)));
}

void CurlTransfer::finish(RequestInfo& request, CURLcode result, ConnectionFacts& facts) {
  CURL* easy = request.easy;
  // Stays 0 when no response arrived.
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  request.status = static_cast<int>(status);
  debug("AsyncCurlClient: request {} completed, result={} ({}), http={}, size={}", request.id,
        static_cast<int>(result), curl_easy_strerror(result), request.status, request.response.body().size());

  const double lookup = phaseSeconds(easy, CURLINFO_NAMELOOKUP_TIME_T);
  const double connect = phaseSeconds(easy, CURLINFO_CONNECT_TIME_T);
  const double handshake = phaseSeconds(easy, CURLINFO_APPCONNECT_TIME_T);
  const double pretransfer = phaseSeconds(easy, CURLINFO_PRETRANSFER_TIME_T);
  const double firstByte = phaseSeconds(easy, CURLINFO_STARTTRANSFER_TIME_T);
  const double total = phaseSeconds(easy, CURLINFO_TOTAL_TIME_T);
  long connects = 0;
  curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);

  HttpTimings& t = request.timings;
  if (request.isPost && request.fullCallback) {
    char* ip = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip) t.peerIp = ip;
    // A transfer that failed before connecting also shows no connects and no connect time; the
    // peer address tells it from real reuse.
    t.connectionReused = connects == 0 && connect == 0 && !t.peerIp.empty();
    const bool noProxy = !proxyUsed(easy);
    ConnectionFacts::Observed observed;
    observed.noProxy = noProxy;
    observed.reused = t.connectionReused;
    observed.connectionId = connectionId(easy);
    observed.origin = request.origin;
    observed.traceAddresses = request.dnsTrace.addresses();
    observed.traceCacheHit = request.dnsTrace.cacheHit();
    facts.resolve(observed, ConnectionFacts::Clock::now(), t);
    if (noProxy && !t.connectionReused && lookup > 0 && !t.dnsCacheHit) t.dnsMs = lookup * 1000;
    long httpVersion = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &httpVersion);
    // HTTP/3 is left out because QUIC joins the transport and TLS handshakes, so there is no
    // separate TCP phase.
    if (connects > 0 && httpVersion != CURL_HTTP_VERSION_3) {
      // libcurl's times all count from the start, so phases are differences: lookup 0.02 s,
      // connect 0.05 s and handshake 0.12 s give 30 ms TCP and 70 ms TLS.
      if (connect > lookup) t.tcpMs = (connect - lookup) * 1000;
      long tunnelCode = 0;
      curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &tunnelCode);
      // With a proxy tunnel the difference would also contain the CONNECT exchange, so no TLS time
      // is reported.
      if (handshake > connect && tunnelCode == 0) t.tlsMs = (handshake - connect) * 1000;
    }
  }

  const int64_t now = steadyNs();
  const int64_t headersAt = request.response.headersCompleteNs();
  // After a failure, or without complete headers, these three fields are left untouched.
  if (result == CURLE_OK && headersAt > request.startNs) {
    t.headersMs = static_cast<double>(headersAt - request.startNs) / 1e6;
    // The end is the moment finish runs. Headers after 80 ms and an end at 100 ms give 80, 20 and
    // 100.
    t.bodyMs = static_cast<double>(now - headersAt) / 1e6;
    t.totalMs = static_cast<double>(now - request.startNs) / 1e6;
  }
  // These figures are libcurl's running times from the start, not the separate phases stored in
  // the timings.
  debug("AsyncCurlClient: timing req={} dns={:.0f} conn={:.0f} tls={:.0f} pre={:.0f} ttfb={:.0f} total={:.0f}ms connects={}",
        request.id, lookup * 1000, connect * 1000, handshake * 1000, pretransfer * 1000, firstByte * 1000,
        total * 1000, connects);
}

}  // namespace corvane
