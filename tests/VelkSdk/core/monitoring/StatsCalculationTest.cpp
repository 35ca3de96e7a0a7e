/*
 * Feeds hand-made WebRTC reports with fixed timestamps through the stats code and checks the
 * figures that come out. Inbound and Report build the input, the fixture hands it to a collector,
 * and Figures stores each snapshot the collector publishes. A rate needs two reports, so the
 * collector tests deliver a first one to set the baseline and read the snapshot that follows the
 * second. The later tests call the parser, the edge RTT calculator and PerfValue directly, without
 * a collector.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "core/monitoring/edge_rtt_calculator.h"
#include "core/monitoring/perf_value.h"
#include "core/monitoring/rtc_stats_collector.h"
#include "core/monitoring/stats_parser.h"

namespace velksdk {
namespace {

// The same number goes out as received and as decoded frames, so a test that needs them to differ
// must overwrite a member afterwards. The loss count is signed, while the other counters are
// unsigned.
rtc::Stats Inbound(const std::string& id, uint64_t ssrc, uint64_t packets, int64_t lost, uint64_t frames,
                   uint64_t bytes) {
  rtc::Stats s;
  s.id = id;
  s.type = "inbound-rtp";
  s.members = {{"kind", std::string("video")}, {"ssrc", ssrc},          {"packetsReceived", packets},
               {"packetsLost", lost},         {"framesReceived", frames}, {"framesDecoded", frames},
               {"bytesReceived", bytes},      {"nackCount", uint64_t{0}}};
  return s;
}

// The timestamp is in microseconds, and the distance between two reports is the interval that
// rates are divided by: 1000000 to 1500000 is half a second.
std::shared_ptr<rtc::StatsReport> Report(int64_t timestampUs, std::vector<rtc::Stats> stats) {
  auto report = std::make_shared<rtc::StatsReport>(timestampUs);
  for (auto& s : stats) report->add(std::move(s));
  return report;
}

// The accessor and observer the collector works against, as the session's collector would be.
class Figures : public IPerfValueAccessor, public IStatsObserver {
 public:
  std::shared_ptr<PerfValue> GetPerfValue() override { return value; }
  // The locks can be empty because the tests call the collector directly and read the results once
  // that call has returned.
  void LockPerfValue() override {}
  void UnlockPerfValue() override {}
  void OnCollect(std::shared_ptr<const PerfValueSnapshot> snapshot) override { snapshots.push_back(snapshot); }

  std::shared_ptr<PerfValue> value = std::make_shared<PerfValue>();
  // Every snapshot is kept, so a test can compare an earlier one with the latest, and references
  // into a snapshot stay valid after further deliveries.
  std::vector<std::shared_ptr<const PerfValueSnapshot>> snapshots;
};

class VelkStatsCalculationTest : public ::testing::Test {
 protected:
  // Must stay declared before the collector, whose initializer passes this one object as both
  // accessor and observer.
  std::shared_ptr<Figures> figures_ = std::make_shared<Figures>();
  std::shared_ptr<RTCStatsCollector> collector_ =
      std::make_shared<RTCStatsCollector>(figures_, figures_, "s1");
  void Deliver(int64_t us, std::vector<rtc::Stats> stats) { collector_->OnStatsDelivered(Report(us, std::move(stats))); }
  // Reads the latest snapshot, so at least one must have been published. The key is the SSRC as
  // text, and at() throws if that stream is not there.
  const VideoStreamPerfValue& Stream(const std::string& key) { return figures_->snapshots.back()->videoStreams_.at(key); }
};

TEST_F(VelkStatsCalculationTest, FirstReportPrimesTheSecondGivesASnapshot) {
  Deliver(1000000, {Inbound("in1", 11, 100, 0, 30, 10000)});
  EXPECT_TRUE(figures_->snapshots.empty());
  // Half a second later: 15 more frames give 30 per second, and 50000 more bytes give 50000 * 8 *
  // 2 = 800000 bits per second. Loss is measured against received plus lost packets, 10 of 110,
  // not against the 100 received.
  Deliver(1500000, {Inbound("in1", 11, 200, 10, 45, 60000)});
  ASSERT_EQ(figures_->snapshots.size(), 1u);
  EXPECT_EQ(figures_->snapshots[0]->playTime_, 1);
  const auto& s = Stream("11");
  EXPECT_EQ(s.frames_received_delta, 15);
  EXPECT_EQ(s.receive_frame_rate, 30);
  EXPECT_EQ(s.packets_received_delta, 100);
  EXPECT_EQ(s.packets_lost_delta, 10);
  EXPECT_NEAR(s.packet_loss_rate, 10.0 * 100 / 110, 1e-9);
  EXPECT_EQ(s.bitrate, 50000 * 8 * 2);
}

TEST_F(VelkStatsCalculationTest, SameTimestampKeepsBitratesAndZeroesIntervals) {
  Deliver(1000000, {Inbound("in1", 11, 100, 0, 30, 10000)});
  Deliver(2000000, {Inbound("in1", 11, 200, 0, 60, 20000)});
  const int64_t bitrate = Stream("11").bitrate;
  ASSERT_GT(bitrate, 0);
  // The counters grow but the time does not, so there is no interval to divide by. The stream's
  // own figures drop to 0, while the overall video bitrate keeps the value from the snapshot
  // before.
  Deliver(2000000, {Inbound("in1", 11, 300, 0, 90, 30000)});
  EXPECT_EQ(Stream("11").frames_received_delta, 0);
  EXPECT_EQ(Stream("11").bitrate, 0);  // rebuilt stream, no interval
  EXPECT_EQ(figures_->snapshots.back()->videoBitrate_, figures_->snapshots[0]->videoBitrate_);
}

TEST_F(VelkStatsCalculationTest, BoundAndUnboundStreamsAndTheWorstTracks) {
  // Streams 1 to 6 have an instance name and count as bound. Stream 7 counts as unbound because of
  // its streaming_track_ name, and stream 9, added below, because it has no entry at all.
  figures_->value->ssrc_instance_map_ = {{"1", "b"}, {"2", "c"}, {"3", "a"}, {"4", "d"},
                                         {"5", "e"}, {"6", "f"}, {"7", "streaming_track_7"}};
  const std::vector<uint64_t> deltas = {30, 10, 10, 50, 20, 40, 99};
  std::vector<rtc::Stats> before, after;
  for (size_t i = 0; i < deltas.size(); ++i) {
    before.push_back(Inbound("in" + std::to_string(i + 1), i + 1, 100, 0, 100, 1000));
    after.push_back(Inbound("in" + std::to_string(i + 1), i + 1, 110, 1, 100 + deltas[i], 2000));
  }
  // A stream of the current report only.
  after.push_back(Inbound("in9", 9, 5, 0, 5, 500));
  Deliver(1000000, before);
  Deliver(2000000, after);
  const auto& snapshot = *figures_->snapshots.back();
  EXPECT_EQ(snapshot.totalVideoTracks_, 8);
  EXPECT_EQ(snapshot.bound_tracks_, 6);
  EXPECT_EQ(snapshot.unbound_tracks_, 2);
  // Only bound streams are summed: 30 + 10 + 10 + 50 + 20 + 40 = 160, without the 99 of stream 7.
  // The packet totals follow the same rule, with 6 * 10 received and 6 * 1 lost.
  EXPECT_EQ(snapshot.total_frm_rx_delta_, 160);
  EXPECT_EQ(snapshot.total_pkt_recv_delta_, 60);
  EXPECT_EQ(snapshot.total_pkt_lost_delta_, 6);
  EXPECT_EQ(Stream("9").bitrate, 0);
  EXPECT_EQ(Stream("9").frames_received_delta, 0);
  // Stream 9 has no earlier counters and so a bitrate of 0, which must not pull the minimum down.
  // The others gained 1000 bytes in one second, which is 8000 bits.
  EXPECT_EQ(snapshot.min_video_bitrate_, 8000);
  EXPECT_EQ(snapshot.max_video_bitrate_, 8000);
  Json::Value records = snapshot.GetAllStreamRecords(1);
  ASSERT_EQ(records.size(), 1u);
  // The five bound tracks with the fewest new frames, lowest first. The tie at 10 puts a before c
  // although c has the lower SSRC, and d with 50 is the sixth and drops out.
  EXPECT_EQ(records[0]["s2"], "a,c,e,b,f");
  EXPECT_EQ(records[0]["s3"], "10,10,20,30,40");
  EXPECT_EQ(records[0]["s5"], "1,1,1,1,1");
  EXPECT_DOUBLE_EQ(records[0]["frm_per_track"].asDouble(), 160.0 / 6);
}

// No bytes arrive between the reports, so no stream has a bitrate to compare and the bounds must
// still come out as 0. The stream is also unbound, which leaves the frames per track with a
// divisor of zero; the expected result is 0.
TEST_F(VelkStatsCalculationTest, NoContributingStreamGivesZeroBitrateBounds) {
  Deliver(1000000, {Inbound("in1", 11, 1, 0, 1, 0)});
  Deliver(2000000, {Inbound("in1", 11, 2, 0, 2, 0)});
  const auto& snapshot = *figures_->snapshots.back();
  EXPECT_EQ(snapshot.min_video_bitrate_, 0);
  EXPECT_EQ(snapshot.max_video_bitrate_, 0);
  EXPECT_EQ(snapshot.avg_video_bitrate_, 0);
  Json::Value record = snapshot.GetAllStreamRecords(0)[0];
  EXPECT_FALSE(record.isMember("s2"));
  EXPECT_DOUBLE_EQ(record["frm_per_track"].asDouble(), 0.0);
}

// Two reports are needed here, since the first gives no snapshot even without the cancel.
TEST_F(VelkStatsCalculationTest, CancelledCollectorDropsReports) {
  collector_->Cancel();
  Deliver(1000000, {});
  Deliver(2000000, {});
  EXPECT_TRUE(figures_->snapshots.empty());
}

TEST(VelkStatsParserTest, TrackObjectsWinAndUnmatchedTracksAddAnEntry) {
  // The SSRC lies above the signed 32-bit maximum of 2147483647, so a signed conversion on the way
  // to the text key would show up as a wrong key.
  rtc::Stats inbound = Inbound("in1", 4000000000u, 10, 0, 5, 100);
  inbound.members["trackId"] = std::string("tr1");
  inbound.members["frameWidth"] = uint64_t{640};
  inbound.members["codecId"] = std::string("c1");
  rtc::Stats track;
  track.id = "tr1";
  track.type = "track";
  track.members = {{"kind", std::string("video")}, {"frameWidth", uint64_t{1280}}, {"framesDecoded", uint64_t{7}}};
  // A copy of the track under an id that no inbound stream refers to. It ends up as an entry of
  // its own, keyed by the track id and with an empty SSRC.
  rtc::Stats lone = track;
  lone.id = "tr9";
  rtc::Stats codec;
  codec.id = "c1";
  codec.type = "codec";
  codec.members = {{"mimeType", std::string("video/H264")}};
  rtc::Stats pair;
  pair.id = "p1";
  pair.type = "candidate-pair";
  pair.members = {{"currentRoundTripTime", 0.0456}, {"requestsSent", uint64_t{3}}};
  StatsParser parser;
  auto record = std::make_shared<StatsRecord>();
  parser.ParseReport(record, Report(7, {inbound, track, lone, codec, pair}));
  EXPECT_EQ(record->timestamp_us, 7);
  // 0.0456 seconds are 45.6 ms, and the fraction is cut off rather than rounded.
  EXPECT_EQ(record->rtt_ms, 45);
  EXPECT_EQ(record->stun_requests_sent, 3u);
  const auto& stream = record->video_streams.at("4000000000");
  // The track's 1280 and 7 replace the 640 and 5 that the inbound stream itself reported.
  EXPECT_EQ(stream.frame_width, 1280u);
  EXPECT_EQ(stream.frames_decoded, 7u);
  EXPECT_EQ(stream.codec_name, "video/H264");
  ASSERT_TRUE(record->video_streams.count("tr9"));
  EXPECT_EQ(record->video_streams.at("tr9").ssrc, "");
}

TEST(VelkEdgeRttTest, OffsetFloorAndWindowMinimum) {
  struct Case {
    int64_t rtt;
    int64_t proxy;
    int64_t expected;
  };
  // With an RTT of 400, a proxy value of 50 takes off 150 and one of 150 takes off 300. When too
  // little is left, as with 400/250 or 30/50, the result stops at 5. Each case gets a fresh
  // adapter so that no earlier value influences it.
  for (const Case& c : {Case{30, 50, 5}, Case{400, 250, 5}, Case{400, 50, 250}, Case{400, 150, 100}}) {
    EdgeRttCalculatorAdapter fresh(5);
    EXPECT_EQ(fresh.Calculate(c.rtt, c.proxy), c.expected) << c.rtt << "/" << c.proxy;
  }
  EdgeRttCalculator filter(5);
  // Until five values are in, each input comes back unchanged, even 260 after the smaller 250.
  for (int32_t v : {250, 260, 240, 255, 270}) EXPECT_EQ(filter.ApplyMedianFilter(v), v);
  // From the sixth value on the result is the smallest of the window, not its median: 240 here,
  // where the median of the last five would be 260.
  EXPECT_EQ(filter.ApplyMedianFilter(300), 240);
  EXPECT_EQ(filter.ApplyMedianFilter(-1), 0);
}

// The fields of a single stream are merged into the general record, 23 + 33, so the two sets may
// not share a name. With two streams there is still just one record.
TEST(VelkPerfValueTest, SnapshotRecordsByStreamCount) {
  PerfValue value;
  EXPECT_EQ(value.MakeSnapshot()->GetAllStreamRecords(1)[0].size(), 23u);
  value.videoStreams_["1"].ssrc = "1";
  Json::Value one = value.MakeSnapshot()->GetAllStreamRecords(1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].size(), 23u + 33u);
  value.videoStreams_["2"].ssrc = "2";
  Json::Value two = value.MakeSnapshot()->GetAllStreamRecords(1);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_TRUE(two[0].isMember("total_video_tracks"));
}

TEST(VelkPerfValueTest, UsageTextConversion) {
  struct Case {
    std::string text;
    float value;
  };
  // Leading blanks and a trailing percent sign are accepted. Text without a number gives 0, and so
  // does 1e99, which is too large for a float.
  for (const Case& c : {Case{"", 0}, Case{"12.5%", 12.5f}, Case{"  3", 3}, Case{"abc", 0}, Case{"1e99", 0}}) {
    EXPECT_FLOAT_EQ(PerfValue::ConvertStringToFloat(c.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace velksdk
