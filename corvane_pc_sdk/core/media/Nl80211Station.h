#pragma once

#include <string>

struct nlmsghdr;

namespace corvane {

// The PHY mode of a Wi-Fi link, from the rates nl80211 reports for it; in
// rising order of generation.
enum class WifiPhyMode { kUnknown, kLegacy, kHt, kVht, kHe, kEht };

// The station an interface is associated with, as nl80211 (the kernel's Wi-Fi
// configuration family) reports it.
class Nl80211Station {
 public:
  // The mode of the interface's station: the higher of its transmit and
  // receive rates' modes. kUnknown without nl80211, the interface or an
  // associated station; waits for the kernel at most timeoutMs per read.
  static WifiPhyMode query(const std::string& interfaceName, int timeoutMs = 300);
  // The mode in one station message (NL80211_CMD_NEW_STATION); kUnknown when it
  // carries no rate.
  static WifiPhyMode parse(nlmsghdr* message);
};

}  // namespace corvane
