// A Vorn leg's session totals: each connection's counters summed over the
// rebuilds, and the freezes of the picture, one spanning a rebuild included.
#include <gtest/gtest.h>

#include "stats/VornSessionTotals.h"

namespace {

using corvane::VornSessionTotals;
using Sample = corvane::VornStatsCollector::Sample;

Sample counters(int64_t lost, int64_t nacks, int64_t dropped) {
  Sample sample;
  sample.packetsLost = lost;
  sample.nackCount = nacks;
  sample.framesDropped = dropped;
  return sample;
}

// Pictures every 33 ms from `fromMs` until before `toMs`; the last one's time.
int64_t play(VornSessionTotals& totals, int64_t fromMs, int64_t toMs) {
  int64_t at = fromMs;
  for (; at + 33 < toMs; at += 33) totals.notePicture(at);
  totals.notePicture(at);
  return at;
}

TEST(VornSessionTotals, EachConnectionsCountersAddUpOverTheRebuilds) {
  VornSessionTotals totals;
  totals.noteSample(1, counters(5, 7, 2));
  EXPECT_EQ(totals.noteSample(1, counters(9, 10, 3)).packetsLost, 9) << "one connection's later sample replaces its earlier";
  // The rebuilt connection counts from 0 again.
  const Sample second = totals.noteSample(2, counters(4, 1, 1));
  EXPECT_EQ(second.packetsLost, 13);
  EXPECT_EQ(second.nackCount, 11);
  EXPECT_EQ(second.framesDropped, 4);
  EXPECT_EQ(totals.noteSample(1, counters(50, 50, 50)).packetsLost, 13)
      << "a late sample of the replaced connection counted again";
  const auto figures = totals.figures(0);
  EXPECT_EQ(figures.packetsLost, 13);
  EXPECT_EQ(figures.nackCount, 11);
  EXPECT_EQ(figures.framesDropped, 4);
}

TEST(VornSessionTotals, APictureStillAcrossARebuildIsOneFreezeOfItsWholeLength) {
  VornSessionTotals totals;
  const int64_t last = play(totals, 1000, 5000);
  // The edge stops: the picture stands still 21.3 s, a new connection brings it back.
  EXPECT_EQ(totals.figures(last + 10'000).freezeCount, 1u) << "a picture standing still now is a freeze already";
  EXPECT_DOUBLE_EQ(totals.figures(last + 10'000).freezeSeconds, 10.0);
  totals.noteSample(2, counters(0, 0, 0));
  play(totals, last + 21'300, last + 23'000);
  const auto figures = totals.figures(last + 23'000);
  EXPECT_EQ(figures.freezeCount, 1u);
  EXPECT_DOUBLE_EQ(figures.freezeSeconds, 21.3) << "the session holds " << figures.freezeSeconds << " s of freezes";
}

TEST(VornSessionTotals, ShortGapsAndAPictureSwitchedOffAreNoFreezes) {
  VornSessionTotals totals;
  int64_t last = play(totals, 1000, 3000);
  last = play(totals, last + 90, last + 1000);  // under three intervals: still smooth
  EXPECT_EQ(totals.figures(last).freezeCount, 0u);
  totals.notePictureOff();
  EXPECT_EQ(totals.figures(last + 30'000).freezeCount, 0u) << "the picture switched off counts as frozen";
  last = play(totals, last + 30'000, last + 31'000);
  EXPECT_EQ(totals.figures(last).freezeCount, 0u) << "the picture switched on again counted the pause";
  totals.notePicture(last + 400);
  EXPECT_EQ(totals.figures(last + 400).freezeCount, 1u) << "a 400 ms gap at 30 pictures a second is a freeze";
}

}  // namespace
