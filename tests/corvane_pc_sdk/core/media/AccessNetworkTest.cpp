/*
 * Checks how the access network kind is worked out from the routing tables and the system's
 * interface directories. The fixture builds small proc and sys trees in a temporary directory and
 * passes them in as roots, with a lambda standing in for the query of the Wi-Fi mode, so results
 * do not depend on the machine. One check at the end does read the real system.
 */
#include "core/media/AccessNetwork.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace corvane;
namespace fs = std::filesystem;

namespace {

class AccessNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's trees.
    root = fs::temp_directory_path() / ("crv-access-" + std::to_string(::getpid()));
    fs::create_directories(root / "proc/net");
    fs::create_directories(root / "sys/class/net/eth0");
    // The wireless directory is the one difference between the two interfaces here, so it is what
    // marks wlan0 as Wi-Fi.
    fs::create_directories(root / "sys/class/net/wlan0/wireless");
  }
  void TearDown() override { { std::error_code ignored; fs::remove_all(root, ignored); } }
  // The stream is a temporary, so the file is closed, with its old text replaced, before the next
  // read.
  void write(const std::string& file, const std::string& text) { std::ofstream(root / "proc/net" / file) << text; }
  int read(WifiPhyMode mode = WifiPhyMode::kUnknown) {
    return AccessNetwork::read((root / "proc").string(), (root / "sys").string(),
                               [mode](const std::string&) { return mode; });
  }

  fs::path root;
  const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
};

TEST_F(AccessNetworkTest, DefaultRouteDecides) {
  struct Case {
    const char* name;
    std::string route;
    int expected;
  };
  // Addresses are hex with the lowest byte first: 0100A8C0 is 192.168.0.1. Flag 1 means up and 2
  // means gateway, so 0003 is a usable default route and 0002 one that is down.
  const Case cases[] = {
      {"no default route", "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", 0},
      {"ethernet", "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", 0},
      {"wifi", "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n", 1},
      {"lowest metric wins",
       "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
       "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       0},
      {"route down", "wlan0\t00000000\t0100A8C0\t0002\t0\t0\t600\t00000000\t0\t0\t0\n", 0},
      {"garbage", "wlan0 zz\n\n", 0},
  };
  for (const Case& c : cases) {
    write("route", header + c.route);
    // Emptied so that the IPv6 fallback cannot supply an answer.
    write("ipv6_route", "");
    EXPECT_EQ(read(), c.expected) << c.name;
  }
}

TEST_F(AccessNetworkTest, Ipv6DefaultRouteWhenIpv4HasNone) {
  write("route", header);
  // An all-zero destination with prefix length 00 is the default route, and flags 00000003 mean up
  // with a gateway.
  write("ipv6_route",
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fe800000000000000000000000000001 "
        "00000400 00000001 00000000 00000003     wlan0\n");
  EXPECT_EQ(AccessNetwork::primaryInterface((root / "proc").string()), "wlan0");
  EXPECT_EQ(read(), 1);
}

// The link's PHY mode tells the Wi-Fi generation.
TEST_F(AccessNetworkTest, WifiModesGiveTheirGeneration) {
  write("route", header + "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n");
  write("ipv6_route", "");
  const std::pair<WifiPhyMode, int> cases[] = {
      {WifiPhyMode::kUnknown, 1}, {WifiPhyMode::kLegacy, 1}, {WifiPhyMode::kHt, 5},
      {WifiPhyMode::kVht, 6},     {WifiPhyMode::kHe, 7},     {WifiPhyMode::kEht, 1},
  };
  for (const auto& [mode, expected] : cases)
    EXPECT_EQ(read(mode), expected) << "a Wi-Fi interface in mode " << static_cast<int>(mode) << " read as "
                                    << read(mode);
  write("route", header + "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
  // The mode passed in would give 7 on wlan0; on eth0 it must have no effect.
  EXPECT_EQ(read(WifiPhyMode::kHe), 0) << "an interface that is not wireless is not Wi-Fi";
}

TEST_F(AccessNetworkTest, MissingFilesGiveUnknown) {
  EXPECT_EQ(AccessNetwork::read((root / "absent").string(), (root / "sys").string()), 0);
  // The real answer depends on the machine, so only its lower bound is checked.
  EXPECT_GE(readMacAccessNetwork(), 0);
}

}  // namespace
