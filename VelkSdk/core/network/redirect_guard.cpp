/*
 * Judges a redirect by comparing the origins (scheme, host, port) of both URLs and by what
 * credentials the next request would carry. Decide uses Scheme to reject targets other than http
 * and https, then SameOrigin; both parse through OriginOf, which needs an absolute URL.
 */
#include "core/network/redirect_guard.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace velksdk {
namespace {

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool valid = false;
};

std::string Part(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return std::string();
  std::string value(text);
  curl_free(text);
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return value;
}

Origin OriginOf(const std::string& text) {
  Origin origin;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return origin;
  origin.scheme = Part(url.get(), CURLUPART_SCHEME, 0);
  origin.host = Part(url.get(), CURLUPART_HOST, 0);
  // With the default port filled in, an https URL without a port equals one that names 443.
  origin.port = Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  origin.valid = !origin.scheme.empty() && !origin.host.empty();
  return origin;
}

}  // namespace

std::string RedirectGuard::Scheme(const std::string& url) {
  Origin origin = OriginOf(url);
  if (origin.scheme == "http" || origin.scheme == "https") return origin.scheme;
  return std::string();
}

bool RedirectGuard::SameOrigin(const std::string& a, const std::string& b) {
  Origin x = OriginOf(a);
  Origin y = OriginOf(b);
  // Two URLs that fail to parse never count as the same origin, even though their fields are
  // equal.
  return x.valid && y.valid && x.scheme == y.scheme && x.host == y.host && x.port == y.port;
}

RedirectGuard::Decision RedirectGuard::Decide(const std::string& from, const std::string& to,
                                              bool bodyCarriesCredentials, bool headersActive) {
  std::string target = Scheme(to);
  if (target.empty()) return Decision::kStop;
  if (SameOrigin(from, to)) return Decision::kFollow;
  bool credentials = bodyCarriesCredentials || headersActive;
  if (!credentials) return Decision::kFollow;
  // Tested before the headers-only case: a step from https down to http stops even when only
  // headers carry credentials.
  if (target == "http" && Scheme(from) == "https") return Decision::kStop;
  if (bodyCarriesCredentials) return Decision::kStop;
  // Only the headers carry credentials here, and the request can go on without them.
  return Decision::kFollowWithoutHeaders;
}

}  // namespace velksdk
