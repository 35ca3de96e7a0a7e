#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "LinkedPeer.h"
#include "core/monitoring/perf_value.h"
#include "core/monitoring/rtc_stats_collector.h"

// A cloud-rendering session's figures from a real connection whose datagrams
// a relay delays by 100 ms each way: the pair's round trip becomes "raw_rtt",
// and the edge filter takes its offset off it for "edge_rtt".
namespace velksdk {
namespace {

class Figures : public IPerfValueAccessor, public IStatsObserver {
 public:
  std::shared_ptr<PerfValue> GetPerfValue() override { return value; }
  void LockPerfValue() override {}
  void UnlockPerfValue() override {}
  void OnCollect(std::shared_ptr<const PerfValueSnapshot> snapshot) override { latest = snapshot; }

  std::shared_ptr<PerfValue> value = std::make_shared<PerfValue>();
  std::shared_ptr<const PerfValueSnapshot> latest;
};

TEST(VelkRealPeerRoundTrip, TheMeasuredRoundTripBecomesRawAndEdgeRtt) {
  rtc::test::LossyLink link;
  std::string error;
  ASSERT_TRUE(link.start(&error)) << error;
  constexpr int kDelayMsEachWay = 100;
  ASSERT_TRUE(link.shape("both", {0, kDelayMsEachWay, 1}));
  auto factory = rtc::test::makeTestFactory("velk-rtt");
  ASSERT_TRUE(factory);
  rtc::test::LinkedPeer phone(*factory, &link, "a"), session(*factory, &link, "b");
  ASSERT_TRUE(rtc::test::connectVideoSenderToReceiver(phone, session));

  auto figures = std::make_shared<Figures>();
  auto collector = std::make_shared<RTCStatsCollector>(figures, figures, "rtt");
  const int64_t added = 2 * kDelayMsEachWay;
  int64_t raw = 0, edge = 0, least = 0;
  // The edge filter keeps the least of its last five values: the ones from
  // before the first answer leave it after five more reports.
  int measured = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  // A busy machine adds to single readings: the readings go on until one
  // comes within 30 ms of the link's delay, or the time is up.
  while ((measured < 8 || least > added + 30) && std::chrono::steady_clock::now() < deadline) {
    auto report = rtc::test::statsReport(*session.pc);
    ASSERT_TRUE(report);
    collector->OnStatsDelivered(report);
    if (!figures->latest) continue;
    raw = figures->latest->raw_rtt_;
    edge = figures->latest->edge_rtt_;
    if (raw > 0) {
      ++measured;
      least = least == 0 ? raw : std::min(least, raw);
    }
  }
  std::printf("raw_rtt %lld ms (least %lld), edge_rtt %lld ms through a link adding %lld ms\n",
              static_cast<long long>(raw), static_cast<long long>(least), static_cast<long long>(edge),
              static_cast<long long>(added));
  EXPECT_GE(least, added - 1) << "raw_rtt against the " << added << " ms the link adds";
  EXPECT_LE(least, added + 30) << "the least raw_rtt of " << measured << " readings in 40 s against the " << added
                                << " ms the link adds";
  // No proxy delay: the filter takes 150 ms off.
  EXPECT_GE(edge, added - 150 - 1) << "edge_rtt with raw_rtt " << raw;
  EXPECT_LE(edge, raw - 150) << "edge_rtt with raw_rtt " << raw;
}

}  // namespace
}  // namespace velksdk
