#pragma once

#include <string>

namespace corvane {

// The access-network kind of the primary interface (the default route's):
// 1 for Wi-Fi, 0 for anything else or when there is no default route. The
// Wi-Fi generation (5, 6, 7 for Wi-Fi 4, 5, 6) is not in /proc or sysfs, so
// Wi-Fi reports 1 here.
int readMacAccessNetwork();

class AccessNetwork {
 public:
  // Same, over other roots (for tests): procRoot holds net/route and
  // net/ipv6_route, sysRoot holds class/net/<interface>.
  static int read(const std::string& procRoot, const std::string& sysRoot);
  // The interface of the default route (IPv4 first, then IPv6); empty for none.
  static std::string primaryInterface(const std::string& procRoot);
};

}  // namespace corvane
