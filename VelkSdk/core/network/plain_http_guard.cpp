/*
 * Decides whether a URL would send plain http to another machine, using libcurl's own URL parser
 * so that the verdict rests on the same reading as the transfer. Refuses takes scheme and host
 * from the parsed URL through Part and lets IsLoopbackHost judge the host.
 */
#include "core/network/plain_http_guard.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include <boost/asio/ip/address.hpp>

namespace velksdk {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Empty when the part is missing; the text belongs to libcurl, so it is copied before curl_free.
std::string Part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return std::string();
  std::string value(text);
  curl_free(text);
  return Lower(value);
}

}  // namespace

bool PlainHttpGuard::IsLoopbackHost(const std::string& host) {
  std::string name = Lower(host);
  if (name == "localhost") return true;
  // make_address rejects brackets, so "[::1]" is cut to "::1" first.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  boost::system::error_code ec;
  // No name is resolved: anything but localhost or an IP literal ends as an error here.
  const auto address = boost::asio::ip::make_address(name, ec);
  return !ec && address.is_loopback();
}

bool PlainHttpGuard::Refuses(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  // As curl reads CURLOPT_URL: without a scheme it guesses one (http for most hosts).
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME) != CURLUE_OK)
    return false;  // curl refuses it as well
  return Part(parsed.get(), CURLUPART_SCHEME) == "http" &&
         !IsLoopbackHost(Part(parsed.get(), CURLUPART_HOST));
}

}  // namespace velksdk
