/*
 * Joins host and port into one text, with brackets keeping an IPv6 host's colons apart from the
 * port's.
 */
#include "VornLinkAddress.h"

namespace corvane::vornlink {

std::string formatAddr(const std::string& host, int64_t port) {
  if (host.empty() || port <= 0) return std::string();
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace corvane::vornlink
