#include "core/http/WebsocketUrl.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cctype>

namespace corvane {

namespace {

// Only text is lowered, so prefix must be given in lower case.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char p, char t) { return std::tolower(static_cast<unsigned char>(t)) == p; });
}

bool validPort(const std::string& port) {
  // The length limit keeps stoi from overflowing: 99999 still fits an int and is then refused by
  // the range check.
  if (port.empty() || port.size() > 5) return false;
  if (!std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return false;
  const int value = std::stoi(port);
  return value > 0 && value <= 65535;
}

}  // namespace

std::string WebsocketUrl::hostHeader() const {
  // A host with a colon gets its brackets back: ::1 with port 8080 becomes [::1]:8080.
  const std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  const bool defaultPort = port == (secure ? "443" : "80");
  return defaultPort ? name : name + ":" + port;
}

bool WebsocketUrl::hostIsAddress() const {
  boost::system::error_code ec;
  boost::asio::ip::make_address(host, ec);
  return !ec;
}

bool WebsocketUrl::parse(const std::string& url, WebsocketUrl& out) {
  WebsocketUrl parsed;
  std::string rest;
  if (startsWithNoCase(url, "wss://")) {
    parsed.secure = true;
    rest = url.substr(6);
  } else if (startsWithNoCase(url, "ws://")) {
    rest = url.substr(5);
  } else {
    return false;
  }
  const size_t slash = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, slash);
  parsed.target = slash == std::string::npos ? "/" : rest.substr(slash);
  if (parsed.target.front() != '/') parsed.target.insert(0, "/");
  const size_t hash = parsed.target.find('#');
  if (hash != std::string::npos) parsed.target.erase(hash);
  if (authority.find('@') != std::string::npos) return false;  // no user information in a socket address

  std::string port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    parsed.host = authority.substr(1, close - 1);
    const std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
    }
  } else {
    // Without a colon, substr up to npos takes the whole authority as the host.
    const size_t colon = authority.rfind(':');
    parsed.host = authority.substr(0, colon);
    if (colon != std::string::npos) port = authority.substr(colon + 1);
  }
  if (parsed.host.empty()) return false;
  if (port.empty()) port = parsed.secure ? "443" : "80";
  if (!validPort(port)) return false;
  parsed.port = port;
  out = std::move(parsed);
  return true;
}

}  // namespace corvane
