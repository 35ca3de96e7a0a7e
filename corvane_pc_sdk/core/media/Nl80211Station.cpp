/*
 * Asks the kernel over generic netlink for the rates of an interface's station and reduces them to
 * one PHY mode. query sends a dump request and reads until a callback marks the dump as over or
 * the deadline passes; onStation hands each valid message to parse, which rates both directions
 * through rateMode. Failures on the way come back as kUnknown, not as a separate error.
 */
#include "core/media/Nl80211Station.h"

#include <linux/nl80211.h>
#include <net/if.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace corvane {
namespace {

// A rate names the newest of these it uses; a rate with none of them is legacy (a, b, g).
struct RateMark {
  int attribute;
  WifiPhyMode mode;
};
// The order is the rule: rateMode takes the first match, so a rate with both HE and VHT attributes
// counts as kHe.
constexpr RateMark kRateMarks[] = {
    {NL80211_RATE_INFO_EHT_MCS, WifiPhyMode::kEht},
    {NL80211_RATE_INFO_HE_MCS, WifiPhyMode::kHe},
    {NL80211_RATE_INFO_VHT_MCS, WifiPhyMode::kVht},
    {NL80211_RATE_INFO_MCS, WifiPhyMode::kHt},
};

WifiPhyMode rateMode(nlattr* rate) {
  // An absent rate is unknown, while a rate that is present but has no mark is legacy.
  if (!rate) return WifiPhyMode::kUnknown;
  // Attribute numbers serve as indexes up to and including the maximum, hence the extra slot.
  nlattr* info[NL80211_RATE_INFO_MAX + 1] = {};
  if (nla_parse_nested(info, NL80211_RATE_INFO_MAX, rate, nullptr) < 0) return WifiPhyMode::kUnknown;
  for (const RateMark& mark : kRateMarks) {
    if (info[mark.attribute]) return mark.mode;
  }
  return WifiPhyMode::kLegacy;
}

// What the dump's callbacks collect.
struct Dump {
  WifiPhyMode mode = WifiPhyMode::kUnknown;
  // Set by a normal end and by an error alike, so the loop in query stops in both cases.
  bool over = false;
};

// Keeps the first known mode; a message without a rate leaves the next one its chance.
int onStation(nl_msg* message, void* arg) {
  auto* dump = static_cast<Dump*>(arg);
  // An interface in station mode has one peer, its access point.
  if (dump->mode == WifiPhyMode::kUnknown) dump->mode = Nl80211Station::parse(nlmsg_hdr(message));
  return NL_SKIP;
}

int onOver(nl_msg*, void* arg) {
  static_cast<Dump*>(arg)->over = true;
  return NL_STOP;
}

int onError(sockaddr_nl*, nlmsgerr*, void* arg) {
  static_cast<Dump*>(arg)->over = true;
  return NL_STOP;
}

using Socket = std::unique_ptr<nl_sock, decltype(&nl_socket_free)>;
using Message = std::unique_ptr<nl_msg, decltype(&nlmsg_free)>;
using Callbacks = std::unique_ptr<nl_cb, decltype(&nl_cb_put)>;

}  // namespace

WifiPhyMode Nl80211Station::parse(nlmsghdr* message) {
  if (!message) return WifiPhyMode::kUnknown;
  nlattr* top[NL80211_ATTR_MAX + 1] = {};
  if (genlmsg_parse(message, 0, top, NL80211_ATTR_MAX, nullptr) < 0 || !top[NL80211_ATTR_STA_INFO])
    return WifiPhyMode::kUnknown;
  nlattr* station[NL80211_STA_INFO_MAX + 1] = {};
  if (nla_parse_nested(station, NL80211_STA_INFO_MAX, top[NL80211_ATTR_STA_INFO], nullptr) < 0)
    return WifiPhyMode::kUnknown;
  // Relies on the rising order of WifiPhyMode: kVht sent and kHe received give kHe, and a missing
  // rate, being kUnknown, loses to any other.
  return std::max(rateMode(station[NL80211_STA_INFO_TX_BITRATE]), rateMode(station[NL80211_STA_INFO_RX_BITRATE]));
}

WifiPhyMode Nl80211Station::query(const std::string& interfaceName, int timeoutMs) {
  const unsigned index = if_nametoindex(interfaceName.c_str());
  // Interface indexes start at 1; zero means there is no such name.
  if (index == 0) return WifiPhyMode::kUnknown;
  Socket socket(nl_socket_alloc(), &nl_socket_free);
  if (!socket || genl_connect(socket.get()) < 0) return WifiPhyMode::kUnknown;
  // Every read below, the family's resolution included, ends within the limit.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  // Needs the connected socket, whose descriptor genl_connect creates. A timeout of 1500 ms
  // becomes 1 s and 500000 µs.
  if (setsockopt(nl_socket_get_fd(socket.get()), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) < 0)
    return WifiPhyMode::kUnknown;
  const int family = genl_ctrl_resolve(socket.get(), NL80211_GENL_NAME);
  if (family < 0) return WifiPhyMode::kUnknown;

  Message request(nlmsg_alloc(), &nlmsg_free);
  // The dump flag asks for the interface's stations as a list, so the access point's address need
  // not be known.
  if (!request ||
      !genlmsg_put(request.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, NLM_F_DUMP, NL80211_CMD_GET_STATION, 0) ||
      nla_put_u32(request.get(), NL80211_ATTR_IFINDEX, index) < 0)
    return WifiPhyMode::kUnknown;
  Callbacks callbacks(nl_cb_alloc(NL_CB_DEFAULT), &nl_cb_put);
  if (!callbacks) return WifiPhyMode::kUnknown;
  Dump dump;
  nl_cb_set(callbacks.get(), NL_CB_VALID, NL_CB_CUSTOM, onStation, &dump);
  nl_cb_set(callbacks.get(), NL_CB_FINISH, NL_CB_CUSTOM, onOver, &dump);
  nl_cb_set(callbacks.get(), NL_CB_ACK, NL_CB_CUSTOM, onOver, &dump);
  nl_cb_err(callbacks.get(), NL_CB_CUSTOM, onError, &dump);
  if (nl_send_auto(socket.get(), request.get()) < 0) return WifiPhyMode::kUnknown;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The socket timeout limits a single read; the deadline keeps a new round from starting once the
  // whole time is used up.
  while (!dump.over && std::chrono::steady_clock::now() < deadline) {
    if (nl_recvmsgs(socket.get(), callbacks.get()) < 0) return WifiPhyMode::kUnknown;
  }
  // A dump cut off by the deadline counts as unknown even if a mode was already read.
  return dump.over ? dump.mode : WifiPhyMode::kUnknown;
}

}  // namespace corvane
