// The Wi-Fi link's mode from nl80211 station messages built as the kernel
// builds them, and the real query on a machine without Wi-Fi.
#include "core/media/Nl80211Station.h"

#include <gtest/gtest.h>
#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "core/media/AccessNetwork.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// How a rate is sent: the attributes cfg80211 writes for each kind of rate
// beside the bit rate (a one-byte value, or a flag).
enum class Rate { kAbsent, kLegacy, kHt, kVht, kHe, kEht };

struct RateAttribute {
  int type;
  int value;  // below 0: a flag
};

const std::map<Rate, std::vector<RateAttribute>> kRateAttributes = {
    {Rate::kLegacy, {}},
    {Rate::kHt, {{NL80211_RATE_INFO_MCS, 15}, {NL80211_RATE_INFO_40_MHZ_WIDTH, -1}, {NL80211_RATE_INFO_SHORT_GI, -1}}},
    {Rate::kVht,
     {{NL80211_RATE_INFO_VHT_MCS, 9}, {NL80211_RATE_INFO_VHT_NSS, 2}, {NL80211_RATE_INFO_80_MHZ_WIDTH, -1}}},
    {Rate::kHe,
     {{NL80211_RATE_INFO_HE_MCS, 11},
      {NL80211_RATE_INFO_HE_NSS, 2},
      {NL80211_RATE_INFO_HE_GI, NL80211_RATE_INFO_HE_GI_0_8},
      {NL80211_RATE_INFO_HE_DCM, 0},
      {NL80211_RATE_INFO_80_MHZ_WIDTH, -1}}},
    {Rate::kEht,
     {{NL80211_RATE_INFO_EHT_MCS, 13},
      {NL80211_RATE_INFO_EHT_NSS, 2},
      {NL80211_RATE_INFO_EHT_GI, NL80211_RATE_INFO_EHT_GI_0_8},
      {NL80211_RATE_INFO_160_MHZ_WIDTH, -1}}},
};

void putRate(nl_msg* message, int attribute, Rate rate) {
  if (rate == Rate::kAbsent) return;
  nlattr* nest = nla_nest_start(message, attribute);
  nla_put_u32(message, NL80211_RATE_INFO_BITRATE32, 1201);
  nla_put_u16(message, NL80211_RATE_INFO_BITRATE, 1201);
  for (const RateAttribute& a : kRateAttributes.at(rate)) {
    if (a.value < 0) nla_put_flag(message, a.type);
    else nla_put_u8(message, a.type, static_cast<uint8_t>(a.value));
  }
  nla_nest_end(message, nest);
}

// The bytes of one NL80211_CMD_NEW_STATION message of a station dump.
std::vector<uint32_t> stationMessage(Rate tx, Rate rx, bool withStationInfo = true) {
  std::unique_ptr<nl_msg, decltype(&nlmsg_free)> message(nlmsg_alloc(), &nlmsg_free);
  genlmsg_put(message.get(), 4242, 7, 0x1c, 0, NLM_F_MULTI, NL80211_CMD_NEW_STATION, 0);
  nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, 3);
  const unsigned char mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  nla_put(message.get(), NL80211_ATTR_MAC, sizeof mac, mac);
  nla_put_u32(message.get(), NL80211_ATTR_GENERATION, 9);
  if (withStationInfo) {
    nlattr* station = nla_nest_start(message.get(), NL80211_ATTR_STA_INFO);
    nla_put_u32(message.get(), NL80211_STA_INFO_INACTIVE_TIME, 20);
    nla_put_u64(message.get(), NL80211_STA_INFO_RX_BYTES64, 123456);
    nla_put_u8(message.get(), NL80211_STA_INFO_SIGNAL, static_cast<uint8_t>(-48));
    putRate(message.get(), NL80211_STA_INFO_TX_BITRATE, tx);
    putRate(message.get(), NL80211_STA_INFO_RX_BITRATE, rx);
    nla_put_u32(message.get(), NL80211_STA_INFO_CONNECTED_TIME, 600);
    nla_nest_end(message.get(), station);
  }
  const nlmsghdr* header = nlmsg_hdr(message.get());
  std::vector<uint32_t> bytes((header->nlmsg_len + 3) / 4);
  std::memcpy(bytes.data(), header, header->nlmsg_len);
  return bytes;
}

WifiPhyMode parse(std::vector<uint32_t> bytes) { return Nl80211Station::parse(reinterpret_cast<nlmsghdr*>(bytes.data())); }

TEST(Nl80211StationTest, TheStationsRatesGiveTheLinksModeAndGeneration) {
  struct Case {
    const char* name;
    Rate tx, rx;
    WifiPhyMode mode;
    int kind;
  };
  const Case cases[] = {
      {"802.11ax both ways", Rate::kHe, Rate::kHe, WifiPhyMode::kHe, 7},
      {"802.11ac both ways", Rate::kVht, Rate::kVht, WifiPhyMode::kVht, 6},
      {"802.11n both ways", Rate::kHt, Rate::kHt, WifiPhyMode::kHt, 5},
      {"802.11a/b/g both ways", Rate::kLegacy, Rate::kLegacy, WifiPhyMode::kLegacy, 1},
      {"802.11be both ways", Rate::kEht, Rate::kEht, WifiPhyMode::kEht, 1},
      {"a legacy frame sent on an 802.11ac link", Rate::kLegacy, Rate::kVht, WifiPhyMode::kVht, 6},
      {"802.11n sent, 802.11ax received", Rate::kHt, Rate::kHe, WifiPhyMode::kHe, 7},
      {"only the transmit rate", Rate::kVht, Rate::kAbsent, WifiPhyMode::kVht, 6},
      {"only the receive rate", Rate::kAbsent, Rate::kHt, WifiPhyMode::kHt, 5},
      {"no rate yet", Rate::kAbsent, Rate::kAbsent, WifiPhyMode::kUnknown, 1},
  };
  for (const Case& c : cases) {
    const WifiPhyMode mode = parse(stationMessage(c.tx, c.rx));
    EXPECT_EQ(mode, c.mode) << c.name << ": mode " << static_cast<int>(mode);
    EXPECT_EQ(AccessNetwork::wifiKind(mode), c.kind) << c.name;
  }
}

TEST(Nl80211StationTest, MessagesWithoutStationInformationGiveUnknown) {
  EXPECT_EQ(parse(stationMessage(Rate::kHe, Rate::kHe, false)), WifiPhyMode::kUnknown);
  // A bare netlink header, without the generic header that must follow it.
  std::vector<uint32_t> bare(4, 0);
  reinterpret_cast<nlmsghdr*>(bare.data())->nlmsg_len = NLMSG_HDRLEN;
  EXPECT_EQ(parse(bare), WifiPhyMode::kUnknown);
  EXPECT_EQ(Nl80211Station::parse(nullptr), WifiPhyMode::kUnknown);
}

// This machine has no Wi-Fi: every real query answers unknown, and answers at once.
TEST(Nl80211StationTest, WithoutWifiTheRealQueryAnswersUnknownQuickly) {
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(Nl80211Station::query("lo"), WifiPhyMode::kUnknown) << "loopback has no station";
  EXPECT_EQ(Nl80211Station::query("nosuchwlan9"), WifiPhyMode::kUnknown);
  EXPECT_EQ(Nl80211Station::query(""), WifiPhyMode::kUnknown);
  EXPECT_EQ(readMacAccessNetwork(), 0);

  // An interface that looks wireless to the system files but that nl80211
  // does not know is Wi-Fi of an unknown mode.
  const fs::path root = fs::temp_directory_path() / ("crv-nl80211-" + std::to_string(::getpid()));
  fs::create_directories(root / "proc/net");
  fs::create_directories(root / "sys/class/net/lo/wireless");
  std::ofstream(root / "proc/net/route") << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\n"
                                         << "lo\t00000000\t0100007F\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
  std::ofstream(root / "proc/net/ipv6_route") << "";
  EXPECT_EQ(AccessNetwork::read((root / "proc").string(), (root / "sys").string()), 1);
  std::error_code ignored;
  fs::remove_all(root, ignored);

  const auto took = std::chrono::steady_clock::now() - begin;
  // Each query waits for the kernel at most 300 ms a read; far less without nl80211.
  EXPECT_LT(took, std::chrono::seconds(3))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

}  // namespace
