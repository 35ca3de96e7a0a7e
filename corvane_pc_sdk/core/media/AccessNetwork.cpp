#include "core/media/AccessNetwork.h"

#include <linux/wireless.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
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
  long bestMetric = std::numeric_limits<long>::max();
  std::getline(file, line);  // header
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, mask;
    unsigned flags = 0;
    long refs = 0, use = 0, metric = 0;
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
    if (destination != std::string(32, '0') || prefix != "00" || iface == "lo") continue;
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

int AccessNetwork::wifiKind(const std::string& protocolName) {
  // "IEEE 802.11" followed by the modes the interface runs, e.g. "bgn", "ac", "ax".
  static const std::string kPrefix = "ieee 802.11";
  std::string name = protocolName;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name.rfind(kPrefix, 0) != 0) return 1;
  const std::string modes = name.substr(kPrefix.size());
  if (modes.find("ax") != std::string::npos) return 7;
  if (modes.find("ac") != std::string::npos) return 6;
  if (modes.find('n') != std::string::npos) return 5;
  return 1;
}

std::string AccessNetwork::kernelProtocolName(const std::string& interfaceName) {
  if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ) return {};
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  iwreq request;
  std::memset(&request, 0, sizeof request);
  std::memcpy(request.ifr_name, interfaceName.data(), interfaceName.size());
  const bool ok = ::ioctl(fd, SIOCGIWNAME, &request) == 0;
  ::close(fd);
  if (!ok) return {};
  return std::string(request.u.name, strnlen(request.u.name, sizeof request.u.name));
}

int AccessNetwork::read(const std::string& procRoot, const std::string& sysRoot, const ProtocolName& protocolName) {
  try {
    const std::string iface = primaryInterface(procRoot);
    if (iface.empty() || iface.find('/') != std::string::npos) return 0;
    const std::string base = sysRoot + "/class/net/" + iface;
    if (!exists(base + "/wireless") && !exists(base + "/phy80211")) return 0;
    return wifiKind(protocolName ? protocolName(iface) : kernelProtocolName(iface));
  } catch (...) {
    return 0;  // malformed route tables count as unknown
  }
}

int readMacAccessNetwork() { return AccessNetwork::read("/proc", "/sys"); }

}  // namespace corvane
