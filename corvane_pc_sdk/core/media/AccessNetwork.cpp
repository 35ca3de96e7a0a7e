/*
 * Finds the interface of the default route in the kernel's route tables and turns its Wi-Fi mode
 * into a small number. read goes from primaryInterface to a sysfs check for Wi-Fi and then to
 * wifiKind; no interface, no Wi-Fi or an exception ends in 0.
 */
#include "core/media/AccessNetwork.h"

#include <sys/stat.h>

#include <fstream>
#include <limits>
#include <sstream>

namespace corvane {
namespace {

constexpr unsigned kRouteUp = 0x1;  // RTF_UP

// /proc/net/route: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
std::string ipv4DefaultInterface(const std::string& path) {
  std::ifstream file(path);
  std::string line, best;
  // Starts at the maximum so that a lower metric replaces it; with the strict comparison below,
  // the first of two equal routes wins.
  long bestMetric = std::numeric_limits<long>::max();
  std::getline(file, line);  // header
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, mask;
    unsigned flags = 0;
    long refs = 0, use = 0, metric = 0;
    // Flags are hexadecimal and the numbers after them decimal, hence the switch of base within
    // the line. A line with too few fields is skipped.
    if (!(fields >> iface >> destination >> gateway >> std::hex >> flags >> std::dec >> refs >> use >> metric >> mask))
      continue;
    if (destination != "00000000" || mask != "00000000" || !(flags & kRouteUp)) continue;
    if (metric < bestMetric) bestMetric = metric, best = iface;
  }
  return best;
}

// /proc/net/ipv6_route: dest prefixlen src srclen nexthop metric refs use flags iface (hex fields).
std::string ipv6DefaultInterface(const std::string& path) {
  std::ifstream file(path);
  std::string line, best;
  unsigned long bestMetric = std::numeric_limits<unsigned long>::max();
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string destination, prefix, source, sourcePrefix, nextHop, metricText, refs, use, flagsText, iface;
    if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metricText >> refs >> use >>
          flagsText >> iface))
      continue;
    // An entry on lo leads to no network link, so it must not win even with the lowest metric.
    if (destination != std::string(32, '0') || prefix != "00" || iface == "lo") continue;
    // stoul throws on text that is not hexadecimal; read catches that, while a direct caller of
    // primaryInterface gets the exception.
    unsigned long flags = std::stoul(flagsText, nullptr, 16);
    if (!(flags & kRouteUp)) continue;
    unsigned long metric = std::stoul(metricText, nullptr, 16);
    if (metric < bestMetric) bestMetric = metric, best = iface;
  }
  return best;
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string AccessNetwork::primaryInterface(const std::string& procRoot) {
  std::string iface = ipv4DefaultInterface(procRoot + "/net/route");
  if (iface.empty()) iface = ipv6DefaultInterface(procRoot + "/net/ipv6_route");
  return iface;
}

int AccessNetwork::wifiKind(WifiPhyMode mode) {
  // Wi-Fi 4, 5 and 6; a newer mode, like the older ones, is plain Wi-Fi.
  switch (mode) {
    case WifiPhyMode::kHt: return 5;
    case WifiPhyMode::kVht: return 6;
    case WifiPhyMode::kHe: return 7;
    default: return 1;
  }
}

int AccessNetwork::read(const std::string& procRoot, const std::string& sysRoot, const PhyModeOf& phyMode) {
  try {
    const std::string iface = primaryInterface(procRoot);
    // The name becomes part of a path below, and a slash would make it point to another directory.
    if (iface.empty() || iface.find('/') != std::string::npos) return 0;
    const std::string base = sysRoot + "/class/net/" + iface;
    // Either entry marks the interface as Wi-Fi; a wired one has neither and ends here, before its
    // mode is asked for.
    if (!exists(base + "/wireless") && !exists(base + "/phy80211")) return 0;
    return wifiKind(phyMode ? phyMode(iface) : Nl80211Station::query(iface));
  } catch (...) {
    return 0;  // malformed route tables count as unknown
  }
}

int readMacAccessNetwork() { return AccessNetwork::read("/proc", "/sys"); }

}  // namespace corvane
