#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LinkedPeer.h"
#include "ProcessCounters.h"
#include "TestPeer.h"

// Round-trip times on a connection whose offerer sends video and whose
// answerer only receives (so RTCP gives it no round trip), directly on
// loopback and through a relay that delays every datagram.
namespace rtc::test {
namespace {

struct Sample {
  double rttMs = -1;
  uint64_t answers = 0;
  uint64_t checks = 0;
  std::string remoteCandidate;
};

// The selected pair's figures in the peer's next report.
Sample selectedPair(PeerConnection& pc) {
  Sample sample;
  auto report = statsReport(pc);
  if (!report) return sample;
  for (const Stats* transport : report->ofType("transport")) {
    auto id = transport->text("selectedCandidatePairId");
    const Stats* pair = id ? report->get(*id) : nullptr;
    if (!pair) continue;
    if (auto rtt = pair->number("currentRoundTripTime")) sample.rttMs = *rtt * 1000;
    sample.answers = static_cast<uint64_t>(pair->number("responsesReceived").value_or(0));
    sample.checks = static_cast<uint64_t>(pair->number("requestsSent").value_or(0));
    sample.remoteCandidate = pair->text("remoteCandidateId").value_or("");
  }
  return sample;
}

// Round trips measured one after another until `count` came; each is the
// latest the report holds after a new answer. The remote candidates the
// selected pair had meanwhile are collected.
std::vector<double> roundTrips(PeerConnection& pc, size_t count, std::set<std::string>* remoteCandidates) {
  std::vector<double> rtts;
  uint64_t seen = 0;
  orvo::test::waitUntil([&] {
    Sample sample = selectedPair(pc);
    if (!sample.remoteCandidate.empty()) remoteCandidates->insert(sample.remoteCandidate);
    if (sample.answers > seen && sample.rttMs >= 0) {
      seen = sample.answers;
      rtts.push_back(sample.rttMs);
    }
    return rtts.size() >= count;
  }, std::chrono::seconds(30));
  if (std::getenv("RTC_TEST_LOG")) print(*statsReport(pc));
  return rtts;
}

struct RoundTripCase {
  const char* name;
  int delayMsEachWay;  // 0: straight on loopback, no relay
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
  if (c.delayMsEachWay == 0) {
    *os << "straight on loopback";
  } else {
    *os << "through a relay adding " << c.delayMsEachWay << " ms each way";
  }
}

const RoundTripCase kCases[] = {
    {"Loopback", 0},
    {"RelayAdding80MsRoundTrip", 40},
};

class PairRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// Both ends, the controlling offerer and the controlled answerer, measure the
// pair; the checks leave the connection on the pair it uses and its channel working.
TEST_P(PairRoundTripTest, BothEndsReportTheSelectedPairsRoundTrip) {
  const RoundTripCase& c = GetParam();
  std::unique_ptr<LossyLink> link;
  if (c.delayMsEachWay > 0) {
    link = std::make_unique<LossyLink>();
    std::string error;
    ASSERT_TRUE(link->start(&error)) << error;
    ASSERT_TRUE(link->shape("both", {0, c.delayMsEachWay, 1}));
  }
  auto factory = makeTestFactory("rtt");
  ASSERT_TRUE(factory);
  LinkedPeer offerer(*factory, link.get(), "a"), answerer(*factory, link.get(), "b");
  auto channel = offerer.pc->createDataChannel("rtt", {});
  ASSERT_TRUE(channel);
  ASSERT_TRUE(connectVideoSenderToReceiver(offerer, answerer)) << c.name;
  auto remote = answerer.waitRemoteChannel(20000);
  ASSERT_TRUE(remote);
  ChannelRecorder received(remote);

  const double addedMs = 2.0 * c.delayMsEachWay;
  for (TestPeer* peer : {static_cast<TestPeer*>(&offerer), static_cast<TestPeer*>(&answerer)}) {
    const char* end = peer == &offerer ? "offerer" : "answerer";
    std::set<std::string> remoteCandidates;
    const std::vector<double> rtts = roundTrips(*peer->pc, 5, &remoteCandidates);
    ASSERT_EQ(rtts.size(), 5u) << c.name << ": the " << end << " reported " << rtts.size()
                               << " round trips of its selected pair in 30 s";
    std::string figures;
    for (double rtt : rtts) figures += " " + std::to_string(rtt);
    std::printf("%s, %s: round trips (ms):%s\n", c.name, end, figures.c_str());
    // A busy machine only ever adds to a round trip: the shortest tells the link.
    const double shortest = *std::min_element(rtts.begin(), rtts.end());
    EXPECT_GT(shortest, 0) << c.name << ": the " << end << "'s round trips:" << figures;
    EXPECT_GE(shortest, addedMs - 1) << c.name << ": the " << end << "'s round trips:" << figures;
    EXPECT_LE(shortest, addedMs + 10) << c.name << ": the " << end << "'s round trips (ms):" << figures
                                      << " against " << addedMs << " ms the link adds";
    EXPECT_EQ(remoteCandidates.size(), 1u) << c.name << ": the " << end << "'s pair changed while it was measured";
  }
  // The sender also has the round trip its receiver's reports show, when
  // webrtcbin matched one to its stream (not in every run): then it is the link's.
  double fromRtcp = -1;
  orvo::test::waitUntil([&] {
    auto report = statsReport(*offerer.pc);
    for (const Stats* remoteInbound : report ? report->ofType("remote-inbound-rtp") : std::vector<const Stats*>{})
      fromRtcp = std::max(fromRtcp, remoteInbound->number("roundTripTime").value_or(-1) * 1000);
    return fromRtcp > 0;
  }, std::chrono::seconds(10));
  std::printf("%s, offerer: round trip from RTCP %.2f ms\n", c.name, fromRtcp);
  if (fromRtcp > 0) {
    EXPECT_GE(fromRtcp, addedMs - 1) << c.name << ": the sender's round trip from RTCP against " << addedMs << " ms";
    // RTCP's round trip also holds both ends' scheduling of their reports,
    // which a loaded machine stretches.
    EXPECT_LE(fromRtcp, addedMs + 150) << c.name << ": the sender's round trip from RTCP against " << addedMs << " ms";
  }
  EXPECT_EQ(offerer.pc->connectionState(), PeerConnectionState::kConnected) << c.name;
  EXPECT_TRUE(channel->send({"after the checks", false}));
  EXPECT_TRUE(received.waitMessages(1)) << c.name << ": the channel carried nothing after the checks";
}

// A check whose request or answer the link loses gets no round trip: the next
// answered check gives the link's, without the wait for it.
TEST(PairRoundTripLossTest, AChecksLostRequestOrAnswerAddsNoWaitToTheRoundTrip) {
  constexpr int kDelayMsEachWay = 40;
  LossyLink link;
  std::string error;
  ASSERT_TRUE(link.start(&error)) << error;
  ASSERT_TRUE(link.shape("both", {0, kDelayMsEachWay, 1}));
  auto factory = makeTestFactory("rtt-loss");
  ASSERT_TRUE(factory);
  LinkedPeer offerer(*factory, &link, "a"), answerer(*factory, &link, "b");
  ASSERT_TRUE(connectVideoSenderToReceiver(offerer, answerer));
  std::set<std::string> remoteCandidates;
  ASSERT_EQ(roundTrips(*answerer.pc, 2, &remoteCandidates).size(), 2u) << "no round trip before the losses";
  const double addedMs = 2.0 * kDelayMsEachWay;
  // The answerer's checks go to side a; their answers come back to side b.
  const struct {
    const char* lost;
    const char* to;
    bool responses;
  } cases[] = {{"requests", "a", false}, {"answers", "b", true}};
  for (const auto& c : cases) {
    const auto countsBefore = link.counts(c.to);
    const Sample before = selectedPair(*answerer.pc);
    // Lost until two checks left and the link dropped what it was told to.
    ASSERT_TRUE(link.dropStun(c.to, c.responses, 120));
    const bool lost = orvo::test::waitUntil([&] {
      return selectedPair(*answerer.pc).checks >= before.checks + 2 && link.counts(c.to).dropped > countsBefore.dropped;
    }, std::chrono::seconds(60));
    ASSERT_TRUE(link.dropStun(c.to, c.responses, 0));
    ASSERT_TRUE(lost) << "the link lost no check " << c.lost;
    const Sample during = selectedPair(*answerer.pc);
    Sample after;
    const bool answered = orvo::test::waitUntil([&] {
      after = selectedPair(*answerer.pc);
      return after.answers > during.answers;
    }, std::chrono::seconds(30));
    ASSERT_TRUE(answered) << "no check was answered after the link lost the checks' " << c.lost;
    std::printf("lost %s: %llu checks sent while %llu answered; the next round trip %.1f ms\n", c.lost,
                static_cast<unsigned long long>(during.checks - before.checks),
                static_cast<unsigned long long>(during.answers - before.answers), after.rttMs);
    EXPECT_LT(during.answers - before.answers, during.checks - before.checks) << "no check " << c.lost << " was lost";
    EXPECT_GE(after.rttMs, addedMs - 1) << "lost " << c.lost;
    // A check waits a second before the next leaves: a round trip that counted
    // the wait for a later check would be over a second.
    EXPECT_LT(after.rttMs, addedMs + 500) << "the round trip after the lost " << c.lost << " against " << addedMs
                                          << " ms the link adds";
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, PairRoundTripTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rtc::test
