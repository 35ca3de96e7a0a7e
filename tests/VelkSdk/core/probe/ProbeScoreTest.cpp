/*
 * Checks how probe samples become a score: SampleBuffer keeps recent values, CalculateQualityScore
 * weighs one set of figures, and ProbeStatsCollector joins both per domain. Expected values rest
 * on the limits and weights of test::ScoringConfig.
 */
#include <gtest/gtest.h>

#include "ProbeFakes.h"
#include "core/probe/probe_stats_collector.h"

namespace velksdk::probe {
namespace {

ProbeConfig Config() { return test::ScoringConfig(); }

TEST(VelkProbeSampleTest, BuffersKeepTheLastSixAndTheirOrderStatistics) {
  SampleBuffer buffer(6);
  // Seven values into six places drop the 1, so the median lies between 4 and 5.
  for (int v = 1; v <= 7; ++v) buffer.Add(v);
  EXPECT_EQ(buffer.Size(), 6u);
  EXPECT_DOUBLE_EQ(buffer.Median(), 4.5);
  SampleBuffer four(6);
  for (double v : {40.0, 10.0, 30.0, 20.0}) four.Add(v);
  // Interpolated between sorted neighbours: position 0.95 * 3 = 2.85 gives 30 + 0.85 * 10 = 38.5.
  EXPECT_DOUBLE_EQ(four.Percentile(0.95), 38.5);
  EXPECT_DOUBLE_EQ(four.Percentile(1), 40);
  EXPECT_DOUBLE_EQ(SampleBuffer(6).Median(), 0);
}

TEST(VelkProbeScoreTest, WeighedPartialScoresClampedToTheRange) {
  struct Case {
    double rtt, jitter, loss;
    int64_t connect;
    double expected;
  };
  for (const Case& c : {Case{40, 5, 0.02, 300, 81}, Case{500, 50, 0.1, 1000, 0}, Case{0, 0, 0, 0, 100}}) {
    EXPECT_NEAR(CalculateQualityScore(c.rtt, c.jitter, c.loss, c.connect, Config()), c.expected, 1e-9) << c.rtt;
  }
  ProbeConfig heavy = Config();
  heavy.rtt_weight = 2;
  // The doubled weight would push the sum past 100, so this shows the upper clamp.
  EXPECT_DOUBLE_EQ(CalculateQualityScore(0, 0, 0, 0, heavy), 100);
  ProbeConfig zero = Config();
  zero.rtt_limit_ms = 0;
  // A zero limit drops the round trip's share of 32 points rather than dividing by zero.
  EXPECT_NEAR(CalculateQualityScore(40, 5, 0.02, 300, zero), 81 - 32, 1e-9);
}

TEST(VelkProbeScoreTest, CollectorAggregatesOnlyWhenScoring) {
  ProbeStatsCollector collector(Config());
  collector.Feed("a.example", {40, 5, 0.02, 300, 1});
  // Feeding only stores the sample; the aggregate appears once GetAllQualityScores has run.
  EXPECT_EQ(collector.GetAggregatedQuality("a.example"), nullptr);
  auto scores = collector.GetAllQualityScores();
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_NEAR(scores["a.example"], 81, 1e-9);
  const AggregatedQuality* quality = collector.GetAggregatedQuality("a.example");
  ASSERT_NE(quality, nullptr);
  EXPECT_DOUBLE_EQ(quality->median_rtt_ms, 40);
  EXPECT_DOUBLE_EQ(quality->p95_jitter_ms, 5);
  EXPECT_DOUBLE_EQ(quality->max_loss_rate, 0.02);
  collector.RemoveDomain("a.example");
  collector.RemoveDomain("absent");
  EXPECT_TRUE(collector.GetAllQualityScores().empty());
}

}  // namespace
}  // namespace velksdk::probe
