#pragma once

#include <string>

namespace corvane {

// The parts of a ws:// or wss:// address that the socket needs.
struct WebsocketUrl {
  bool secure = false;
  std::string host;    // without the brackets of an IPv6 literal
  std::string port;    // "80" or "443" when the address names none
  std::string target;  // path and query, "/" at least

  // The Host header: the host, with the port when it is not the scheme's default.
  std::string hostHeader() const;
  bool hostIsAddress() const;

  // False for another scheme, an empty host or a bad port.
  static bool parse(const std::string& url, WebsocketUrl& out);
};

}  // namespace corvane
