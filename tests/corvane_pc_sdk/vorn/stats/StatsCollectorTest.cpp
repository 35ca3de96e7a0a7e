/*
 * Feeds hand-written reports to the statistics code and checks what comes out, with no connection
 * behind them. A report goes through `VornStatsCollector` into a `Sample`, and `VornSessionStats`
 * turns a sample into JSON or a log line. The remaining tests cover address formatting, the
 * reporting period and tick rules, and the bookkeeping of path queries in `VornSelectedPath`. In a
 * sample, -1 marks a figure that was not reported, while the summed counters start at 0.
 */
#include <gtest/gtest.h>

#include "StatsBuilders.h"
#include "VornJson.h"
#include "stats/VornLinkAddress.h"
#include "stats/VornSelectedPath.h"
#include "stats/VornSessionStats.h"
#include "stats/VornStatsCollector.h"

namespace {

using namespace corvane;
using namespace vornstatstest;
using Sample = VornStatsCollector::Sample;

rtc::Stats inbound(const char* id, const char* mid, const char* track, int64_t lost, int64_t nacks, int64_t dropped,
                   int64_t received) {
  // The other figures derive from `received`, so a row needs few numbers: 900 packets give 90
  // frames received and 89 decoded. The jitter buffer is the same for each stream, 1.5 s over 100
  // emitted, an average of 15 ms.
  return stats(id, "inbound-rtp",
               {{"kind", s("video")},
                {"mid", s(mid)},
                {"trackIdentifier", s(track)},
                {"packetsLost", i(lost)},
                {"nackCount", u(nacks)},
                {"framesDropped", u(dropped)},
                {"packetsReceived", u(received)},
                {"framesReceived", u(received / 10)},
                {"framesDecoded", u(received / 10 - 1)},
                {"jitterBufferDelay", d(1.5)},
                {"jitterBufferEmittedCount", u(100)}});
}

// The two video streams have different values in each counter, so a result shows which stream was
// read. The audio object loses 50 packets: if it were counted, the unfiltered loss would be 57
// instead of 7.
const rtc::StatsReport kTwoStreams = report({inbound("IN-a", "0", "big", 3, 5, 1, 900),
                                             inbound("IN-b", "1", "small", 4, 6, 2, 500),
                                             stats("IN-c", "inbound-rtp", {{"kind", s("audio")}, {"packetsLost", i(50)}})});

// A new collector for each call keeps the sums of one table row out of the next.
Sample collect(const rtc::StatsReport& report, bool filtered, const char* mid, const char* track) {
  VornStatsCollector collector;
  collector.filtered = filtered;
  collector.filterMid = mid;
  collector.filterTrackId = track;
  return collector.build(report);
}

TEST(VornStatsCollectorTest, InboundVideoCountsByFilter) {
  struct Row {
    const char* name;
    bool filtered;
    const char* mid;
    const char* track;
    int64_t lost, nacks, dropped, received;
  };
  // Losses, nacks and drops add up over the matching streams (3 + 4 = 7), but the packets received
  // are those of the last match, 500 and not 1400. A mid takes precedence over a track id: the
  // second row gives mid "0" with track "small" and must get IN-a. With `filtered` set and both
  // filters empty, nothing matches, which differs from being unfiltered.
  const Row rows[] = {
      {"unfiltered sums both, last one's packets", false, "", "", 7, 11, 3, 500},
      {"mid picks its stream", true, "0", "small", 3, 5, 1, 900},
      {"track id when no mid", true, "", "small", 4, 6, 2, 500},
      {"neither filter counts nothing", true, "", "", 0, 0, 0, -1},
      {"unknown mid counts nothing", true, "7", "", 0, 0, 0, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Sample sample = collect(kTwoStreams, row.filtered, row.mid, row.track);
    EXPECT_EQ(sample.packetsLost, row.lost);
    EXPECT_EQ(sample.nackCount, row.nacks);
    EXPECT_EQ(sample.framesDropped, row.dropped);
    EXPECT_EQ(sample.packetsReceived, row.received);
    // A row without a matching stream expects -1 packets and so keeps the jitter value at its
    // start of 0.
    EXPECT_EQ(sample.jitterBufferMs, row.received < 0 ? 0 : 15);
  }
}

TEST(VornStatsCollectorTest, MissingMembersKeepTheirStartValues) {
  // The delay of 2.0 s is present but nothing was emitted, so the average would divide by zero;
  // the collector has to leave the value alone.
  const Sample sample = collect(report({stats("IN", "inbound-rtp", {{"kind", s("video")}, {"mid", s("0")},
                                                                    {"jitterBufferDelay", d(2.0)},
                                                                    {"jitterBufferEmittedCount", u(0)}})}),
                                false, "", "");
  EXPECT_EQ(sample.packetsReceived, -1);
  EXPECT_EQ(sample.framesReceived, -1);
  EXPECT_EQ(sample.framesDecoded, -1);
  EXPECT_EQ(sample.jitterBufferMs, 0) << "an emitted count of 0 gives no value";
  EXPECT_EQ(sample.rttMs, -1);
  EXPECT_EQ(sample.pubRttMs, -1);
  EXPECT_EQ(sample.selectedRttMs, -1);
  EXPECT_TRUE(sample.remoteAddress.empty());
}

TEST(VornStatsCollectorTest, CandidatePairRoundTripRules) {
  struct Row {
    const char* name;
    const char* state;
    std::optional<bool> nominated;
    int64_t rttMs;
  };
  // A pair counts when it has succeeded and is not explicitly marked as not nominated: a missing
  // flag is accepted, a false one is not. The round trip is given in seconds, so 0.25 becomes 250
  // ms.
  const Row rows[] = {{"succeeded nominated", "succeeded", true, 250},
                      {"succeeded without the flag", "succeeded", std::nullopt, 250},
                      {"succeeded but not nominated", "succeeded", false, -1},
                      {"in progress", "in-progress", true, -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    rtc::Stats pair = stats("CP", "candidate-pair", {{"state", s(row.state)}, {"currentRoundTripTime", d(0.25)}});
    // The member is added only when the row has a value, which keeps "absent" apart from "false".
    if (row.nominated) pair.members["nominated"] = V(*row.nominated);
    EXPECT_EQ(collect(report({pair}), false, "", "").rttMs, row.rttMs);
  }
}

TEST(VornStatsCollectorTest, PublishSideSumsOutboundVideoAndPrefersVideoRoundTrip) {
  // The audio stream's 100 nacks must stay out, or the sum would be 104. Among the round trips the
  // audio one comes first, so the collector must replace a value it already holds; 0.0625 s is
  // 62.5 ms and is cut to 62.
  const auto sample = collect(
      report({stats("OUT-v", "outbound-rtp", {{"kind", s("video")}, {"nackCount", u(4)}, {"retransmittedPacketsSent", u(9)}}),
              stats("OUT-a", "outbound-rtp", {{"kind", s("audio")}, {"nackCount", u(100)}}),
              stats("RI-a", "remote-inbound-rtp", {{"kind", s("audio")}, {"roundTripTime", d(0.125)}}),
              stats("RI-b", "remote-inbound-rtp", {{"kind", s("video")}, {"roundTripTime", d(0.0625)}})}),
      false, "", "");
  EXPECT_EQ(sample.pubNacksReceived, 4);
  EXPECT_EQ(sample.pubResendsQueued, 9);
  EXPECT_EQ(sample.pubRttMs, 62) << "the video stream replaces the first one's 125 ms (truncated)";
}

TEST(VornStatsCollectorTest, SelectedPathTable) {
  struct Row {
    const char* name;
    rtc::StatsReport report;
    std::string remote;
    bool directUdp;
    std::string localHost;
    int64_t rttMs;
  };
  // The parts of a path are judged separately. Port 0 removes the remote address, yet the path
  // stays direct UDP and keeps its local host address. A relayed local candidate or TCP clears the
  // direct flag, and the round trip is still read. The last two rows show that the search starts
  // at a transport and accepts only a candidate pair under the id it names.
  const Row rows[] = {
      {"udp host path", path("10.0.0.2", 3478, "udp", "host", 0.031), "10.0.0.2:3478", true, "127.0.0.1", 31},
      {"ipv6 in brackets", path("fd00::2", 443, "udp", "host", 0.5), "[fd00::2]:443", true, "127.0.0.1", 500},
      {"relayed local clears direct udp", path("10.0.0.2", 3478, "udp", "relay", 0.5), "10.0.0.2:3478", false, "",
       500},
      {"tcp is not direct udp", path("10.0.0.2", 443, "tcp", "srflx", 0.5), "10.0.0.2:443", false, "", 500},
      {"port 0 gives no address", path("10.0.0.2", 0, "udp", "host", 0.5), "", true, "127.0.0.1", 500},
      {"no transport, no path", report({stats("CP1", "candidate-pair", {{"remoteCandidateId", s("R1")}})}), "", false,
       "", -1},
      {"pair id naming another type is skipped",
       report({stats("T1", "transport", {{"selectedCandidatePairId", s("R1")}}),
               stats("R1", "remote-candidate", {{"address", s("10.0.0.9")}, {"port", i(1)}})}),
       "", false, "", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Sample sample;
    VornStatsCollector::readSelectedPath(row.report, sample);
    EXPECT_EQ(sample.remoteAddress, row.remote);
    EXPECT_EQ(sample.directUdp, row.directUdp);
    EXPECT_EQ(sample.localHostAddress, row.localHost);
    EXPECT_EQ(sample.selectedRttMs, row.rttMs);
  }
}

TEST(VornStatsCollectorTest, IpStandsInForAMissingAddress) {
  auto r = path("x", 9, "udp", "host", 0.5);
  // The address is removed and not emptied, so the lookup has to fall back to "ip"; the port 9
  // still comes from the original candidate.
  r.find("R1")->members.erase("address");
  r.find("R1")->members["ip"] = s("192.168.1.4");
  Sample sample;
  VornStatsCollector::readSelectedPath(r, sample);
  EXPECT_EQ(sample.remoteAddress, "192.168.1.4:9");
}

TEST(VornStatsCollectorTest, DeliveryCallsTheSampleCallbackOnce) {
  auto collector = std::make_shared<VornStatsCollector>();
  collector->filtered = false;
  int calls = 0;
  collector->onSample = [&calls](const Sample& sample) {
    ++calls;
    EXPECT_EQ(sample.packetsLost, 7);
  };
  auto done = collector->callback();
  collector.reset();  // the query keeps it
  done(std::make_shared<rtc::StatsReport>(kTwoStreams));
  // The test gave up its own reference before the delivery, so a collector kept alive by nothing
  // else than that reference would leave this at 0.
  EXPECT_EQ(calls, 1);
  auto silent = std::make_shared<VornStatsCollector>();
  silent->OnStatsDelivered(kTwoStreams);  // no callback: logged, not a crash
}

TEST(VornLinkAddressTest, FormatTable) {
  EXPECT_EQ(vornlink::formatAddr("1.2.3.4", 80), "1.2.3.4:80");
  EXPECT_EQ(vornlink::formatAddr("::1", 5), "[::1]:5");
  EXPECT_EQ(vornlink::formatAddr("", 5), "");
  EXPECT_EQ(vornlink::formatAddr("h", 0), "");
  EXPECT_EQ(vornlink::formatAddr("h", -3), "");
}

TEST(VornSessionStatsTest, ReportMembersFollowTheirConditions) {
  Sample sample;
  sample.packetsLost = 3;
  sample.nackCount = 2;
  sample.framesDropped = 1;
  sample.jitterBufferMs = 40;
  sample.pubNacksReceived = 5;
  sample.pubResendsQueued = 6;
  // With the last argument false there is no "pub" part, although the sample holds publish
  // counters. The round trip at its start value and the edge time of 0 are left out as well, while
  // the plain counters are written whatever their value.
  EXPECT_EQ(vornWriteCompact(VornSessionStats::build(sample, 0, false)),
            R"({"sub":{"framesDropped":1,"jitterBufferMs":40,"nackCount":2,"packetsLost":3}})");
  sample.rttMs = 1;
  sample.pubRttMs = 0;
  EXPECT_EQ(vornWriteCompact(VornSessionStats::build(sample, 17, true)),
            R"({"pub":{"nacks_received":5,"resends_queued":6,"rtt_ms":0},)"
            R"("sub":{"edgeRttMs":17,"framesDropped":1,"jitterBufferMs":40,"nackCount":2,"packetsLost":3,"rttMs":1}})");
  // The limits differ: a round trip of 0 is left out of "sub" here, whereas the report above
  // writes 0 for "pub". There only a negative value is left out.
  sample.rttMs = 0;
  sample.pubRttMs = -1;
  const Json::Value stats = VornSessionStats::build(sample, -5, true);
  EXPECT_FALSE(stats["sub"].isMember("rttMs"));
  EXPECT_FALSE(stats["sub"].isMember("edgeRttMs"));
  EXPECT_FALSE(stats["pub"].isMember("rtt_ms"));
}

TEST(VornSessionStatsTest, ReportTravelsAsABroadcastFrame) {
  Sample sample;
  const std::string frame = VornSessionStats::reportFrame(VornSessionStats::build(sample, 0, false));
  Json::Value parsed;
  std::string errors;
  // Parsing the frame back checks where the report sits in the payload without fixing the order or
  // number of the frame's other members. A loss of 0 must still be written.
  ASSERT_TRUE(parseJson(frame, parsed, {}, &errors));
  EXPECT_EQ(parsed["kind"], "broadcast");
  EXPECT_EQ(parsed["payload"]["__rtc_session_stats"]["sub"]["packetsLost"], 0);
}

TEST(VornSessionStatsTest, NetworkQualityAlwaysHasLossRateMinusOne) {
  Sample sample;
  sample.packetsLost = 12;
  EXPECT_EQ(VornSessionStats::networkQuality(sample, 33), R"({"lossRate":-1,"packetsLost":12,"rtt":33})");
  // Without a round trip the member is missing altogether; no placeholder such as -1 is written
  // for it.
  EXPECT_EQ(VornSessionStats::networkQuality(sample, std::nullopt), R"({"lossRate":-1,"packetsLost":12})");
}

TEST(VornSessionStatsTest, PeriodIsFixedPerDeviceAndSpread) {
  EXPECT_EQ(VornSessionStats::periodMs(""), 8000);
  // h = 'A' = 65 -> 8065; "AB" = 65*131+66 = 8581 -> 8000 + 581.
  EXPECT_EQ(VornSessionStats::periodMs("A"), 8065);
  // The offset is the hash's remainder by 4000, so 8581 leaves 581.
  EXPECT_EQ(VornSessionStats::periodMs("AB"), 8581);
  EXPECT_EQ(VornSessionStats::periodMs("AC32010250001"), VornSessionStats::periodMs("AC32010250001"));
  // Long codes wrap the signed hash; negative remainders keep the period above 4000.
  int below = 0;
  for (int n = 0; n < 2000; ++n) {
    const int period = VornSessionStats::periodMs("pad-with-a-long-code-" + std::to_string(n));
    // In C++ a remainder keeps the sign of its dividend, so dividing by 4000 gives -3999 to 3999.
    // Added to 8000 this makes 4001 the shortest and 11999 the longest period.
    EXPECT_GE(period, 4001);
    EXPECT_LE(period, 11999);
    if (period < 8000) ++below;
  }
  EXPECT_GT(below, 0) << "some hashes are negative";
}

TEST(VornSessionStatsTest, TierAndObserverlessTicks) {
  EXPECT_EQ(VornSessionStats::tierOf("weak"), VornSessionStats::Tier::kWeak);
  EXPECT_EQ(VornSessionStats::tierOf("small"), VornSessionStats::Tier::kSmall);
  EXPECT_EQ(VornSessionStats::tierOf("big"), VornSessionStats::Tier::kBig);
  // An unknown name falls back to the big tier.
  EXPECT_EQ(VornSessionStats::tierOf("mystery"), VornSessionStats::Tier::kBig);
  uint32_t ticks = 0;
  std::vector<bool> reported;
  // The caller owns the counter and passes it by reference, so it carries on from call to call.
  // With false only every fourth tick reports, here the 4th and the 8th.
  for (int n = 0; n < 8; ++n) reported.push_back(VornSessionStats::tickReports(false, ticks));
  EXPECT_EQ(reported, (std::vector<bool>{false, false, false, true, false, false, false, true}));
  EXPECT_TRUE(VornSessionStats::tickReports(true, ticks));
  // A call with true reports at once and leaves the counter at 8.
  EXPECT_EQ(ticks, 8u);
}

TEST(VornSessionStatsTest, SubStatsLine) {
  Sample sample;
  sample.packetsReceived = 10;
  // Figures never reported appear as -1 in the line, so a reader of the log can tell them from a
  // true 0.
  EXPECT_EQ(VornSessionStats::subStatsLine("P1", sample),
            "VORN SUBSTATS pad=P1 rx=10 f_rx=-1 dec=-1 lost=0 nack=0 drop=0 jitter=0 rtt=-1");
}

TEST(VornSelectedPathTest, AtMostTwoQueriesAndOneFollowUpARound) {
  VornSelectedPath path;
  EXPECT_TRUE(path.startQuery(false));
  EXPECT_FALSE(path.startQuery(true)) << "one in flight";
  // The result is an empty address in the current round, so true asks the caller for one
  // follow-up. The second result brings an address and asks for none.
  EXPECT_TRUE(path.finishQuery("", -1, 100, 100)) << "the round's first query";
  EXPECT_FALSE(path.known());
  EXPECT_TRUE(path.startQuery(true));
  EXPECT_FALSE(path.finishQuery("1.2.3.4:5", 20, 100, 100));
  EXPECT_TRUE(path.known());
  EXPECT_EQ(path.selectedPath(), "1.2.3.4:5");
  EXPECT_EQ(path.selectedRttMs(), 20);
  // This is read through the class and not through `path`, so the latest round trip is shared
  // beyond one object and outlives this test.
  EXPECT_EQ(VornSessionStats::recentRttMs(), 20);
  EXPECT_FALSE(path.startQuery(true)) << "no third follow-up";
  // A new round resets the query count and `known`, but the old address stays readable, as the
  // last check shows.
  path.beginRound();
  EXPECT_FALSE(path.known());
  EXPECT_EQ(path.queries(), 0);
  // A result of another round keeps its time but not its path.
  path.note("9.9.9.9:9", 44, 100, 200);
  EXPECT_EQ(path.selectedRttMs(), 44);
  EXPECT_EQ(path.selectedPath(), "1.2.3.4:5");
}

}  // namespace
