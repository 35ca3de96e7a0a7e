#pragma once

#include <functional>
#include <string>

#include "core/media/Nl80211Station.h"

namespace corvane {

// The access-network kind of the primary interface (the default route's):
// 0 when there is none or it is not Wi-Fi; for Wi-Fi 5, 6 or 7 when its link
// runs 802.11n, ac or ax (Wi-Fi 4, 5, 6), 1 for any other or an unknown mode.
int readMacAccessNetwork();

class AccessNetwork {
 public:
  // The PHY mode of a Wi-Fi interface's link.
  using PhyModeOf = std::function<WifiPhyMode(const std::string& interfaceName)>;

  // Same, over other roots (for tests): procRoot holds net/route and
  // net/ipv6_route, sysRoot holds class/net/<interface>; an empty phyMode
  // asks nl80211.
  static int read(const std::string& procRoot, const std::string& sysRoot, const PhyModeOf& phyMode = {});
  // The interface of the default route (IPv4 first, then IPv6); empty for none.
  static std::string primaryInterface(const std::string& procRoot);
  // The kind of a Wi-Fi interface from its link's mode: 5, 6, 7 or 1.
  static int wifiKind(WifiPhyMode mode);
};

}  // namespace corvane
