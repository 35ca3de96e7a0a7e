/*
 * Connects two real peers in one process, a phone that sends VP8 and a leg that receives it, and
 * checks the statistics code against what the layer really reports. One test waits for decoded
 * video and has the collectors read the same report. The other lets a VornConnectReporter send
 * over the data channel to an observer that records its reports and may acknowledge them.
 * Acknowledgements travel back over the channel and are posted to the leg's task thread. Timers
 * run in real time here, so the waits have generous limits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "ReporterHarness.h"
#include "TestPeer.h"
#include "VornMessages.h"
#include "probe/FirstFrameProbeCollector.h"
#include "probe/LinkProbeCollector.h"
#include "stats/VornStatsCollector.h"

namespace {

using namespace corvane;
using namespace std::chrono;
using rtc::test::TestPeer;

// The phone's side of the control channel: records the statistics reports and,
// when told, acknowledges each one as the service does.
class PhoneControl : public rtc::DataChannelObserver {
 public:
  // The channel is handed a bare pointer to this object, so the destructor must unregister it
  // before the members go away.
  explicit PhoneControl(std::shared_ptr<rtc::DataChannel> channel) : channel_(std::move(channel)) {
    channel_->registerObserver(this);
  }
  ~PhoneControl() override { channel_->unregisterObserver(); }

  void onStateChange() override {}
  void onMessage(const rtc::DataBuffer& buffer) override {
    std::string kind, payload, from;
    if (!VornParseInbound(buffer.data, kind, payload, from) || kind != "broadcast") return;
    Json::Value report;
    std::string errors;
    // Only broadcasts that carry a report sequence number are kept, so other traffic on the
    // channel does not disturb the count.
    if (!parseJson(payload, report, {}, &errors) || !report.isMember("__rtc_report_seq")) return;
    {
      // Messages arrive while the test thread waits or reads. The lock ends before the notify and
      // the send, so neither happens while it is held.
      std::lock_guard<std::mutex> lock(mutex_);
      reports_.push_back({steady_clock::now(), report});
    }
    changed_.notify_all();
    if (!acknowledge) return;
    Json::Value ack(Json::objectValue);
    ack["kind"] = "rtcReportAck";
    // Echoes the report's own number; LegControl reads it back from the payload as `seq`.
    ack["payload"]["seq"] = report["__rtc_report_seq"];
    channel_->send({vornWriteCompact(ack), false});
  }
  bool waitReports(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits for at least `count` reports and returns false after 20 seconds. A surplus report does
    // not fail here, so the test checks the exact number later.
    return changed_.wait_for(lock, seconds(20), [&] { return reports_.size() >= count; });
  }
  std::vector<vornstatstest::ReporterHarness::Sent> reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }

  std::atomic<bool> acknowledge{false};

 private:
  std::shared_ptr<rtc::DataChannel> channel_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<vornstatstest::ReporterHarness::Sent> reports_;
};

// The leg's side: acknowledgements reach the reporter on the leg's task thread.
class LegControl : public rtc::DataChannelObserver {
 public:
  LegControl(std::shared_ptr<rtc::DataChannel> channel, rtc::TaskThread& thread)
      : channel_(std::move(channel)), thread_(thread) {
    channel_->registerObserver(this);
  }
  ~LegControl() override { channel_->unregisterObserver(); }
  void onStateChange() override {}
  void onMessage(const rtc::DataBuffer& buffer) override {
    std::string kind, payload, from;
    if (!VornParseInbound(buffer.data, kind, payload, from) || kind != "rtcReportAck") return;
    Json::Value ack;
    std::string errors;
    // An acknowledgement whose number is missing, negative or not an integer is dropped before the
    // conversion below.
    if (!parseJson(payload, ack, {}, &errors) || !ack["seq"].isUInt64()) return;
    const uint64_t seq = ack["seq"].asUInt64();
    // The posted task holds no ownership: if the reporter is gone when it runs, the
    // acknowledgement is ignored.
    std::weak_ptr<VornConnectReporter> weak = reporter;
    const int64_t round = roundStart;
    thread_.post([weak, seq, round] {
      if (auto self = weak.lock()) self->onReportAck(seq, round);
    });
  }

  // Set after construction, because the reporter is created later. Until then the weak pointer is
  // empty and acknowledgements are dropped.
  std::shared_ptr<VornConnectReporter> reporter;
  // Must equal the value given to beginRound, since it goes back with each acknowledgement as its
  // round.
  int64_t roundStart = 10'000;

 private:
  std::shared_ptr<rtc::DataChannel> channel_;
  // Held by reference, so the thread must be declared before this object and outlive it.
  rtc::TaskThread& thread_;
};

// A phone streaming VP8 to a leg over loopback, with the control channel open.
class RealPeerStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factory_ = rtc::test::makeTestFactory("vorn-stats");
    phone_ = std::make_unique<TestPeer>(*factory_);
    leg_ = std::make_unique<TestPeer>(*factory_);
    rtc::RtpCodec vp8;
    vp8.name = "VP8";
    vp8.payloadType = 96;
    // The video and the data channel are both added before negotiating, so one offer and answer
    // covers them.
    auto video = phone_->pc->addTransceiver(rtc::MediaKind::kVideo, {rtc::Direction::kSendOnly, {vp8}});
    ASSERT_TRUE(video);
    ASSERT_TRUE(phone_->pc->attachVideoSource(video, {}).ok());
    phoneChannel_ = phone_->pc->createDataChannel("control", {});
    ASSERT_TRUE(phoneChannel_);
    ASSERT_TRUE(TestPeer::negotiate(*phone_, *leg_));
    legChannel_ = leg_->waitRemoteChannel();
    ASSERT_TRUE(legChannel_);
    // Polls for up to about 10 seconds (1000 times 10 ms); the check after the loop turns a
    // channel that never opens into a failure.
    for (int n = 0; n < 1000 && legChannel_->state() != rtc::DataChannelState::kOpen; ++n)
      std::this_thread::sleep_for(milliseconds(10));
    ASSERT_EQ(legChannel_->state(), rtc::DataChannelState::kOpen);
  }
  // Destroys the peers while the factory that made them still exists.
  void TearDown() override {
    leg_.reset();
    phone_.reset();
  }

  // The leg's report once its inbound video has decoded frames and its pair's
  // round trip was measured.
  std::shared_ptr<const rtc::StatsReport> decodingReport() {
    // Tries up to 200 times, 50 ms apart, so about 10 seconds plus the time the reports take.
    // Returns null if a report fails or the values never appear.
    for (int n = 0; n < 200; ++n) {
      auto report = rtc::test::statsReport(*leg_->pc);
      if (!report) return nullptr;
      VornStatsCollector unfiltered;
      // The mid is not known yet, so this collector must not filter by it.
      unfiltered.filtered = false;
      const auto sample = unfiltered.build(*report);
      // A round trip of 0 is valid on loopback; only a negative value means that none was
      // measured.
      if (sample.framesDecoded > 0 && sample.rttMs >= 0) return report;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return nullptr;
  }

  std::unique_ptr<rtc::PeerConnectionFactory> factory_;
  std::unique_ptr<TestPeer> phone_;
  std::unique_ptr<TestPeer> leg_;
  std::shared_ptr<rtc::DataChannel> phoneChannel_;
  std::shared_ptr<rtc::DataChannel> legChannel_;
};

TEST_F(RealPeerStatsTest, CollectorsReadTheLayersReport) {
  auto report = decodingReport();
  ASSERT_TRUE(report) << "no decoded frames with a measured round trip";
  // The mid is taken from the report itself, so the filter is tested with the value the layer
  // really assigned.
  std::string mid;
  for (const rtc::Stats* in : report->ofType("inbound-rtp"))
    if (in->text("kind") == std::string("video")) mid = in->text("mid").value_or("");
  ASSERT_FALSE(mid.empty());

  VornStatsCollector collector;
  collector.filterMid = mid;
  const auto sample = collector.build(*report);
  EXPECT_GT(sample.packetsReceived, 0);
  EXPECT_GT(sample.framesReceived, 0);
  EXPECT_GE(sample.packetsLost, 0);
  // Loopback: well under a millisecond, so 0 once in whole milliseconds.
  EXPECT_GE(sample.rttMs, 0) << "the selected pair's round trip did not reach the sample";
  EXPECT_LE(sample.rttMs, 50);
  EXPECT_EQ(sample.selectedRttMs, sample.rttMs);
  EXPECT_EQ(sample.remoteAddress.rfind("127.0.0.1:", 0), 0u) << sample.remoteAddress;
  EXPECT_TRUE(sample.directUdp);
  EXPECT_EQ(sample.localHostAddress, "127.0.0.1");
  // No stream has this mid. The count must then be -1, which differs from a matching stream that
  // received 0 packets.
  collector.filterMid = mid + "x";
  EXPECT_EQ(collector.build(*report).packetsReceived, -1) << "another mid counts nothing";

  const auto link = LinkProbeCollector::measure(*report);
  // Both collectors read the same report, so their values must match exactly, without tolerance.
  EXPECT_EQ(link.rttMs, sample.rttMs);
  EXPECT_EQ(link.packetsLost, sample.packetsLost);
  const auto entries = FirstFrameProbeCollector::inboundVideo(*report);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].find("\"framesDecoded\""), std::string::npos);
}

TEST_F(RealPeerStatsTest, ConnectReportOverTheControlChannel) {
  // Both passes share the connected peers, but each has its own thread, observers and reporter, so
  // numbering starts again at 1.
  for (bool acknowledged : {false, true}) {
    SCOPED_TRACE(acknowledged ? "acknowledged" : "never acknowledged");
    auto thread = rtc::TaskThread::create("vorn-leg");
    thread->start();
    PhoneControl phone(phoneChannel_);
    phone.acknowledge = acknowledged;
    LegControl legSide(legChannel_, *thread);
    VornConnectReporter::Hooks hooks;
    hooks.round = [] {
      VornConnectStats::Round round;
      round.roundStartMs = 10'000;
      // The frame comes at 10'700 in a round started at 10'000, which gives the 700 ms expected in
      // the report below.
      round.firstFrame = VornConnectStats::FirstFrame{10'000, 10'700, 0, 0, "big"};
      return round;
    };
    hooks.observeIce = [](const std::string&, int64_t, bool) {};
    hooks.channelOpen = [this] { return legChannel_->state() == rtc::DataChannelState::kOpen; };
    std::vector<steady_clock::time_point> sends;  // on the leg's thread only
    hooks.sendControl = [this, &sends](const std::string& frame) {
      sends.push_back(steady_clock::now());
      legChannel_->send({frame, false});
    };
    hooks.postDelayed = [&thread](int ms, std::function<void()> task) { thread->postDelayed(std::move(task), ms); };
    hooks.closing = [] { return false; };
    // This clock stands still, so the spacing of the resends has to come from postDelayed, which
    // runs in real time.
    hooks.steadyMs = [] { return int64_t(0); };
    auto reporter = VornConnectReporter::create(std::move(hooks));
    reporter->beginRound(10'000);
    legSide.reporter = reporter;
    // Runs the capture on the leg's thread, where `sends` is filled, and returns once it is done.
    thread->blockingCall([&] { reporter->captureConnectStats(true); });
    // Without an acknowledgement the first report is followed by two resends, three in all; with
    // one, a single report is enough.
    ASSERT_TRUE(phone.waitReports(acknowledged ? 1 : 3));
    // Every quick resend is due within 300 ms of the last report; wait past it.
    std::promise<void> settled;
    // A wait of 450 ms leaves 150 ms beyond the last possible resend, so an unwanted extra report
    // would show up in the exact count below.
    thread->postDelayed([&settled] { settled.set_value(); }, 450);
    settled.get_future().wait();
    const auto reports = phone.reports();
    ASSERT_EQ(reports.size(), acknowledged ? 1u : 3u);
    // Gaps are measured where the leg sends: delivery over the channel adds its own jitter.
    const auto sent = thread->blockingCall([&sends] { return sends; });
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->size(), reports.size());
    // Only a lower limit is checked, as a busy machine can stretch the gaps.
    for (size_t n = 1; n < sent->size(); ++n)
      EXPECT_GE(duration_cast<milliseconds>((*sent)[n] - (*sent)[n - 1]).count(), 150);
    EXPECT_EQ(reports[0].report["__rtc_connect_stats"]["start_to_first_frame_ms"], 700);
    EXPECT_EQ(reporter->ackedReportSeq(), acknowledged ? 1u : 0u);
    // The hooks use locals of this pass, such as `sends`, so the thread must stop before they are
    // destroyed.
    thread->stop();
  }
}

}  // namespace
