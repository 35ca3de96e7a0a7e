#pragma once

#include <string>
#include <vector>

namespace corvane {

// Connection facts of one request; durations in milliseconds, 0 when not measured.
struct HttpTimings {
  std::string peerIp;
  std::vector<std::string> dnsAddresses;  // at most 16, normalised text
  bool connectionReused = false;
  bool dnsCacheHit = false;
  double dnsMs = 0;
  double tcpMs = 0;
  double tlsMs = 0;
  double headersMs = 0;
  double bodyMs = 0;
  double totalMs = 0;
};

}  // namespace corvane
