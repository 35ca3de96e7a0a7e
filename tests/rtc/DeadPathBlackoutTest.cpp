// Both directions of a call dropped for a while (the link's blackout), as
// when the network goes away: each side goes disconnected, then connected
// again or failed by its own timeouts.
#include <gtest/gtest.h>

#include "FrameCounter.h"
#include "LossyLink.h"
#include "StateRecorder.h"
#include "TestPeer.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReceivingTimeoutMs = 3000;
constexpr int kInactiveTimeoutMs = 8000;
// Added to a timeout to get the longest wait: disconnected may take 3000 + 4000 = 7000 ms from the
// start of the blackout, failed 12000 ms.
constexpr int kMarginMs = 4000;

// One side of the call: candidates reach the partner through the link.
class LinkedPeer : public TestPeer {
 public:
  LinkedPeer(PeerConnectionFactory& factory, LossyLink& link, std::string side, Configuration config)
      : TestPeer(factory, std::move(config)), link_(link), side_(std::move(side)) {}
  // Closed before the recorder goes: no callback reaches it after.
  ~LinkedPeer() override { if (pc) pc->close(); }
  void onIceCandidate(const IceCandidate& candidate) override {
    // A candidate for which the link returns nothing is dropped, not passed on as it was.
    auto rewritten = link_.rewrite(side_, candidate);
    // Copied once, so that the check and the call use the same pointer.
    TestPeer* to = partner;
    if (rewritten && to && to->pc) to->pc->addIceCandidate(*rewritten, nullptr);
  }
  void onIceConnectionChange(IceConnectionState state) override {
    TestPeer::onIceConnectionChange(state);
    recorder.record(state);
  }
  void onConnectionChange(PeerConnectionState state) override {
    TestPeer::onConnectionChange(state);
    recorder.record(state);
  }
  // Belongs to the derived class, so it is destroyed before the TestPeer part that holds pc. That
  // is why the destructor closes pc first.
  StateRecorder recorder;

 private:
  LossyLink& link_;
  const std::string side_;
};

struct Case {
  const char* name;
  int blackoutMs;
  bool failed;  // the blackout outlasts the inactive timeout
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DeadPathBlackoutTest : public ::testing::TestWithParam<Case> {};

TEST_P(DeadPathBlackoutTest, BothSidesNoticeTheSilence) {
  const Case& c = GetParam();
  // Declared before the peers, which keep a reference to it, so it outlives them.
  LossyLink link;
  std::string error;
  ASSERT_TRUE(link.start(&error)) << error;
  auto factory = makeTestFactory("blackout");
  ASSERT_TRUE(factory);
  Configuration config;
  config.iceConnectionReceivingTimeoutMs = kReceivingTimeoutMs;
  config.iceInactiveTimeoutMs = kInactiveTimeoutMs;
  LinkedPeer sender(*factory, link, "a", config), receiver(*factory, link, "b", config);
  auto video = sender.pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, {}});
  ASSERT_TRUE(video);
  ASSERT_TRUE(sender.pc->attachVideoSource(video, {}).ok());
  ASSERT_TRUE(TestPeer::negotiate(sender, receiver));
  ASSERT_TRUE(receiver.waitConnected());
  auto stream = receiver.waitVideoStream();
  ASSERT_TRUE(stream);
  FrameCounter frames;
  stream->addOrUpdateSink(&frames);
  // The connection outlives the counter: it lets go of it first.
  struct Detach {
    VideoReceiveStream& stream;
    VideoSink* sink;
    // Runs before frames is destroyed, also when a failed ASSERT returns early.
    ~Detach() { stream.removeSink(sink); }
  } detach{*stream, &frames};
  ASSERT_TRUE(frames.waitFrames(10)) << "no picture before the blackout";

  // The link takes seconds: 5000 ms becomes 5.0.
  ASSERT_TRUE(link.blackout(c.blackoutMs / 1000.0));
  const Clock::time_point dark = Clock::now();
  for (LinkedPeer* peer : {&sender, &receiver}) {
    Clock::time_point at;
    // Both sides share one deadline counted from dark. If the sender took 3500 ms, the receiver
    // has 3000 + 4000 - 3500 = 3500 ms left, not a fresh 7000.
    EXPECT_TRUE(peer->recorder.waitStates({IceConnectionState::kDisconnected}, PeerConnectionState::kDisconnected,
                                          kReceivingTimeoutMs + kMarginMs - msBetween(dark, Clock::now()), &at))
        << (peer == &sender ? "sender" : "receiver") << " in the dark for " << msBetween(dark, Clock::now())
        << " ms still reads " << peer->recorder.states();
  }
  if (c.failed) {
    for (LinkedPeer* peer : {&sender, &receiver})
      EXPECT_TRUE(peer->recorder.waitStates({IceConnectionState::kFailed}, PeerConnectionState::kFailed,
                                            kInactiveTimeoutMs + kMarginMs - msBetween(dark, Clock::now()), nullptr))
          << (peer == &sender ? "sender" : "receiver") << " in the dark for " << msBetween(dark, Clock::now())
          << " ms still reads " << peer->recorder.states();
    // This case ends with the failure; no recovery is expected from it.
    return;
  }
  // The blackout may still be running here, as disconnected comes before its end. The wait
  // therefore covers its whole length plus 5 s, and only frames beyond this count are taken as
  // new.
  const int before = frames.count();
  EXPECT_TRUE(frames.waitFrames(before + 10, c.blackoutMs + 5000))
      << "only " << frames.count() - before << " frames within 5 s of the link's return";
  // A working ICE path may read connected or completed, so either one will do.
  for (LinkedPeer* peer : {&sender, &receiver})
    EXPECT_TRUE(peer->recorder.waitStates({IceConnectionState::kConnected, IceConnectionState::kCompleted},
                                          PeerConnectionState::kConnected, kMarginMs, nullptr))
        << (peer == &sender ? "sender" : "receiver") << " reads " << peer->recorder.states()
        << " after the link came back";
}

// 5000 ms lies between the two timeouts, 3000 and 8000, so that call must recover. 12000 ms lies
// past both, so that one must fail. The names become part of the test names and must hold no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Link, DeadPathBlackoutTest,
                         ::testing::Values(Case{"FiveSeconds", 5000, false}, Case{"TwelveSeconds", 12000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rtc::test
