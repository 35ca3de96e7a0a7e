#pragma once

#include <functional>
#include <string>

namespace corvane {

// The access-network kind of the primary interface (the default route's):
// 0 when there is none or it is not Wi-Fi; for Wi-Fi 5, 6 or 7 when the
// wireless extension names 802.11n, ac or ax (Wi-Fi 4, 5, 6), 1 for any other
// or no mode. Drivers that report only "IEEE 802.11" give 1.
int readMacAccessNetwork();

class AccessNetwork {
 public:
  // The wireless extension's protocol name of an interface ("IEEE 802.11bgn");
  // empty when it has none.
  using ProtocolName = std::function<std::string(const std::string& interfaceName)>;

  // Same, over other roots (for tests): procRoot holds net/route and
  // net/ipv6_route, sysRoot holds class/net/<interface>; an empty
  // protocolName asks the kernel.
  static int read(const std::string& procRoot, const std::string& sysRoot, const ProtocolName& protocolName = {});
  // The interface of the default route (IPv4 first, then IPv6); empty for none.
  static std::string primaryInterface(const std::string& procRoot);
  // The kind of a Wi-Fi interface from its protocol name: 5, 6, 7 or 1.
  static int wifiKind(const std::string& protocolName);
  // SIOCGIWNAME of the interface; empty when it is not wireless or unknown.
  static std::string kernelProtocolName(const std::string& interfaceName);
};

}  // namespace corvane
