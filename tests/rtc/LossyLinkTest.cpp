#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <vector>

#include "LossyLink.h"

// The test fixture itself: what it loses, delays and blacks out, with plain
// UDP sockets on 127.0.0.1 standing for the two peers.
namespace rtc::test {
namespace {

using Clock = std::chrono::steady_clock;

class Endpoint {
 public:
  Endpoint() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Endpoint() { close(fd_); }
  int port() const { return port_; }
  void sendTo(int port, uint32_t sequence) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    sendto(fd_, &sequence, sizeof sequence, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // The next datagram's sequence number, or -1 when none comes within ms.
  long receive(int ms) {
    pollfd wait{fd_, POLLIN, 0};
    if (poll(&wait, 1, ms) <= 0) return -1;
    uint32_t sequence = 0;
    if (recv(fd_, &sequence, sizeof sequence, 0) != sizeof sequence) return -1;
    return static_cast<long>(sequence);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The candidate line a peer on this port would give.
IceCandidate candidateOn(int port) {
  return {"0", 0, "candidate:1 1 UDP 2015363327 127.0.0.1 " + std::to_string(port) + " typ host"};
}

int portOf(const IceCandidate& candidate) {
  std::istringstream in(candidate.candidate);
  std::string field;
  for (int i = 0; i < 6 && in >> field; ++i) {
  }
  return std::stoi(field);
}

class LossyLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(link.start(&error)) << error;
    auto toB = link.rewrite("b", candidateOn(b.port()));
    auto toA = link.rewrite("a", candidateOn(a.port()));
    ASSERT_TRUE(toB && toA);
    relayOfB = portOf(*toB);
    relayOfA = portOf(*toA);
    EXPECT_NE(relayOfB, b.port());
  }

  // Sends count datagrams from a to b through the link; the sequence numbers b got.
  std::vector<long> sendAToB(uint32_t count, int spacingUs = 200) {
    std::vector<long> got;
    // Read as they come, so that b's socket buffer never overflows.
    for (uint32_t i = 0; i < count; ++i) {
      a.sendTo(relayOfB, i);
      if (spacingUs) usleep(spacingUs);
      for (long s; (s = b.receive(0)) >= 0;) got.push_back(s);
    }
    for (long s; (s = b.receive(500)) >= 0;) got.push_back(s);
    return got;
  }

  LossyLink link;
  Endpoint a, b;
  int relayOfA = 0, relayOfB = 0;
};

TEST_F(LossyLinkTest, CandidatesAndDescriptionsNameTheRelayAndTcpIsLeftOut) {
  const std::string sdp = "v=0\r\na=candidate:1 1 UDP 2015363327 127.0.0.1 " + std::to_string(b.port()) +
                          " typ host\r\na=candidate:2 1 TCP 1015021823 127.0.0.1 9 typ host tcptype active\r\n";
  const std::string rewritten = link.rewriteDescription("b", sdp);
  EXPECT_NE(rewritten.find(" 127.0.0.1 " + std::to_string(relayOfB) + " typ host"), std::string::npos) << rewritten;
  EXPECT_EQ(rewritten.find("TCP"), std::string::npos) << rewritten;
  EXPECT_FALSE(link.rewrite("a", {"0", 0, "candidate:2 1 TCP 1015021823 127.0.0.1 9 typ host tcptype active"}));
  EXPECT_FALSE(link.rewrite("a", {"0", 0, "candidate:1 1 UDP 2015363327 10.0.0.1 5000 typ host"}));
}

TEST_F(LossyLinkTest, LosesAboutTheShareAskedAndDelaysEachWay) {
  ASSERT_TRUE(link.shape("b", {5, 0, 1}));
  const auto got = sendAToB(4000);
  const double lost = 100.0 * (4000 - got.size()) / 4000;
  EXPECT_GT(lost, 3.0) << got.size() << " of 4000 arrived";
  EXPECT_LT(lost, 7.5) << got.size() << " of 4000 arrived";
  EXPECT_EQ(link.counts("b").dropped, 4000 - got.size());

  // Delay towards a only: b's datagram takes at least 50 ms, and arrives from a's view of b.
  ASSERT_TRUE(link.shape("both", {0, 0, 1}));
  ASSERT_TRUE(link.shape("a", {0, 50, 1}));
  const auto sent = Clock::now();
  b.sendTo(relayOfA, 7);
  ASSERT_EQ(a.receive(2000), 7);
  EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(50));
  const auto back = Clock::now();
  a.sendTo(relayOfB, 8);
  ASSERT_EQ(b.receive(2000), 8);
  EXPECT_LT(Clock::now() - back, std::chrono::milliseconds(50)) << "no delay towards b";
}

TEST_F(LossyLinkTest, BurstLossTakesRunsOfDatagramsAndKeepsTheShare) {
  ASSERT_TRUE(link.shape("b", {10, 0, 5}));
  const auto got = sendAToB(4000);
  // Every gap between consecutive arrivals is a whole number of bursts (runs may join).
  int gaps = 0;
  for (size_t i = 1; i < got.size(); ++i) {
    const long gap = got[i] - got[i - 1] - 1;
    if (gap == 0) continue;
    ++gaps;
    EXPECT_EQ(gap % 5, 0) << "a run of " << gap << " lost before datagram " << got[i];
  }
  EXPECT_GT(gaps, 0);
  const double lost = 100.0 * (4000 - got.size()) / 4000;
  EXPECT_GT(lost, 6.0) << got.size() << " of 4000 arrived";
  EXPECT_LT(lost, 14.0) << got.size() << " of 4000 arrived";
}

TEST_F(LossyLinkTest, BlackoutDropsEverythingBothWaysUntilItEnds) {
  ASSERT_TRUE(link.blackout(1.0));
  a.sendTo(relayOfB, 1);
  b.sendTo(relayOfA, 2);
  EXPECT_EQ(b.receive(300), -1);
  EXPECT_EQ(a.receive(300), -1);
  // Then datagrams pass again: wait for the first that does.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  long got = -1;
  for (uint32_t i = 10; got < 0 && Clock::now() < deadline; ++i) {
    a.sendTo(relayOfB, i);
    got = b.receive(100);
  }
  EXPECT_GE(got, 10) << "nothing passed after the blackout";
  EXPECT_GE(link.counts("b").dropped, 1u);
  EXPECT_GE(link.counts("a").dropped, 1u);
}

}  // namespace
}  // namespace rtc::test
