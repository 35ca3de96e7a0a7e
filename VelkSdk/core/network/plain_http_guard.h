#pragma once

#include <string>

namespace velksdk {

// Access requests carry the token and the offer: over plain http they may go
// to this machine only (a local service in tests), never beyond it.
class PlainHttpGuard {
 public:
  // True for a plain-http address (a scheme-less one included, which curl
  // sends as http) whose host is not loopback.
  static bool Refuses(const std::string& url);
  // "localhost", 127.0.0.0/8 and ::1 (bracketed or not).
  static bool IsLoopbackHost(const std::string& host);
};

}  // namespace velksdk
