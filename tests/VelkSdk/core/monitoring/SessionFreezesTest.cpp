// A session's freezes over its connections: each connection's own totals
// carried on, and the picture's stand-still across a reconnection added once.
#include <gtest/gtest.h>

#include "core/monitoring/session_freezes.h"

namespace velksdk {
namespace {

// One report of one stream: its connection's own totals and frames decoded.
PerfValueFields Report(uint64_t decoded, uint64_t freezes = 0, double frozenSeconds = 0) {
  PerfValueFields fields;
  VideoStreamPerfValue& stream = fields.videoStreams_["1"];
  stream.instance_id = "pad-1";
  stream.frames_decoded = decoded;
  stream.freeze_count = freezes;
  stream.total_freezes_duration = frozenSeconds;
  return fields;
}

const VideoStreamPerfValue& Stream(const PerfValueFields& fields) { return fields.videoStreams_.at("1"); }

TEST(SessionFreezesTest, TheFreezeAcrossAReconnectionAndTheEarlierConnectionsTotalsAreKept) {
  SessionFreezes freezes;
  auto first = Report(30, 1, 0.5);
  freezes.Apply(first, 1000);
  EXPECT_EQ(Stream(first).freeze_count, 1u);
  auto stood = Report(30, 1, 0.5);  // the picture stands still from here
  freezes.Apply(stood, 2000);
  freezes.EndConnection();
  freezes.EndConnection();  // a failed attempt
  auto dark = Report(0);
  freezes.Apply(dark, 20000);
  EXPECT_EQ(Stream(dark).freeze_count, 1u) << "a picture not yet back is no finished freeze";
  EXPECT_DOUBLE_EQ(Stream(dark).total_freezes_duration, 0.5);
  auto back = Report(12, 0, 0);
  freezes.Apply(back, 21000);
  EXPECT_EQ(Stream(back).freeze_count, 2u);
  EXPECT_DOUBLE_EQ(Stream(back).total_freezes_duration, 0.5 + 20.0);
  auto later = Report(40, 1, 0.25);
  freezes.Apply(later, 22000);
  EXPECT_EQ(Stream(later).freeze_count, 3u) << "the stand-still was counted more than once";
  EXPECT_DOUBLE_EQ(Stream(later).total_freezes_duration, 0.5 + 20.0 + 0.25);
}

TEST(SessionFreezesTest, ASessionWithOneConnectionKeepsItsOwnFigures) {
  SessionFreezes freezes;
  auto report = Report(90, 2, 1.5);
  freezes.Apply(report, 3000);
  EXPECT_EQ(Stream(report).freeze_count, 2u);
  EXPECT_DOUBLE_EQ(Stream(report).total_freezes_duration, 1.5);
}

TEST(SessionFreezesTest, APictureThatNeverShowedHasNoFreezeAcrossTheReconnection) {
  SessionFreezes freezes;
  auto dark = Report(0);
  freezes.Apply(dark, 1000);
  freezes.EndConnection();
  auto first = Report(5);
  freezes.Apply(first, 9000);
  EXPECT_EQ(Stream(first).freeze_count, 0u);
  EXPECT_DOUBLE_EQ(Stream(first).total_freezes_duration, 0.0);
}

}  // namespace
}  // namespace velksdk
