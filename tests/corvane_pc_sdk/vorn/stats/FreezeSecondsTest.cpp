// The weak sample's freeze time: an inbound stream's freezes and pauses
// together, so a stall the layer moves from freezes to pauses never falls.
#include <gtest/gtest.h>

#include "StatsBuilders.h"
#include "vorn/stats/StatsValues.h"

namespace {

using namespace vornstatstest;
using corvane::vornstats::freezeSeconds;

rtc::Stats inbound(double freezes, double pauses) {
  return stats("IN1", "inbound-rtp",
               {{"kind", s("video")}, {"totalFreezesDuration", d(freezes)}, {"totalPausesDuration", d(pauses)}});
}

TEST(FreezeSeconds, AStallThatBecomesAPauseKeepsGrowing) {
  // 1.5 s of earlier freezes; the stall is a freeze at 4.5 s and a pause at 5.5 s.
  const double before = *freezeSeconds(inbound(1.5 + 4.5, 0));
  const double after = *freezeSeconds(inbound(1.5, 5.5));
  EXPECT_GT(after, before) << "the freeze time fell from " << before << " s to " << after << " s";
  EXPECT_DOUBLE_EQ(after, 7.0);
}

TEST(FreezeSeconds, WithoutPausesItIsTheFreezes) {
  auto value = freezeSeconds(stats("IN1", "inbound-rtp", {{"totalFreezesDuration", d(2.25)}}));
  ASSERT_TRUE(value.has_value());
  EXPECT_DOUBLE_EQ(*value, 2.25);
}

TEST(FreezeSeconds, WithoutFreezesItIsAbsent) {
  EXPECT_FALSE(freezeSeconds(stats("IN1", "inbound-rtp", {{"totalPausesDuration", d(6.0)}})).has_value());
}

}  // namespace
