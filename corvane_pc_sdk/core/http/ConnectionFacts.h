#pragma once

#include "core/http/HttpTimings.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace corvane {

// Remembers which addresses a name lookup gave, per origin and per libcurl
// connection, so requests on reused connections or cached lookups can still
// report them. Touched by the event-loop thread only.
class ConnectionFacts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kMaxConnections = 256;
  static constexpr size_t kMaxOrigins = 64;

  struct Observed {
    bool noProxy = false;
    bool reused = false;
    long connectionId = -1;  // -1 when libcurl does not say
    std::string origin;
    std::vector<std::string> traceAddresses;
    bool traceCacheHit = false;
  };

  // Fills dnsAddresses and dnsCacheHit of timings (peerIp already set).
  void resolve(const Observed& observed, Clock::time_point now, HttpTimings& timings);

  size_t connectionCount() const { return connections_.size(); }
  size_t originCount() const { return origins_.size(); }

 private:
  struct CachedDns {
    std::vector<std::string> addresses;
    Clock::time_point stored;
  };

  std::map<long, std::vector<std::string>> connections_;
  std::map<std::string, CachedDns> origins_;
};

}  // namespace corvane
