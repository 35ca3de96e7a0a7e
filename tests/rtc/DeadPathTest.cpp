/*
 * Halts the far side of a call with a signal and checks when our side goes disconnected and then
 * failed. The far side is a separate process, so it can fall silent without closing anything. The
 * test starts it, answers its offer, waits for frames, and then measures both verdicts from the
 * moment of the stop. One case wakes the process between the two timeouts and expects the call to
 * recover; the other wakes it after the failure and expects no return.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "FrameCounter.h"
#include "PhoneCall.h"
#include "StateRecorder.h"
#include "TestPeer.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReceivingTimeoutMs = 3000;
// Counted from the same silence as the receiving timeout, not after it: failed is due about 8000
// ms after the stop, not 11000.
constexpr int kInactiveTimeoutMs = 8000;
// How late a verdict may come on a loaded machine.
constexpr int kMarginMs = 4000;

// Our side of the call, remembering when each state came.
class WatchedPeer : public PhonePeer {
 public:
  WatchedPeer(PeerConnectionFactory& factory, JsonLineProcess& phone, Configuration config)
      : PhonePeer(factory, phone, std::move(config)) {}
  // Closed before the recorder goes: no callback reaches it after.
  ~WatchedPeer() override { if (pc) pc->close(); }
  void onIceConnectionChange(IceConnectionState state) override {
    TestPeer::onIceConnectionChange(state);
    recorder.record(state);
  }
  void onConnectionChange(PeerConnectionState state) override {
    TestPeer::onConnectionChange(state);
    recorder.record(state);
  }
  // Callers pass null for at when the moment does not matter.
  bool waitStates(std::initializer_list<IceConnectionState> ice, PeerConnectionState connection, int ms,
                  Clock::time_point* at) {
    return recorder.waitStates(ice, connection, ms, at);
  }
  std::string states() { return recorder.states(); }

  StateRecorder recorder;
};

struct Case {
  const char* name;
  // True wakes the far side after disconnected but before failed; false lets the silence last
  // until failed.
  bool resumeBeforeFailed;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DeadPathTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    factory = makeTestFactory("deadpath");
    ASSERT_TRUE(factory);
    Configuration config;
    config.iceConnectionReceivingTimeoutMs = kReceivingTimeoutMs;
    config.iceInactiveTimeoutMs = kInactiveTimeoutMs;
    peer = std::make_unique<WatchedPeer>(*factory, phone, config);
    ASSERT_TRUE(peer->pc);
  }
  void TearDown() override {
    // A stopped process cannot read the stop command, so without this stop() would wait out its
    // time and kill it. The check on the pid matters because kill() with 0 or -1 signals a whole
    // group of processes.
    if (phone.pid() > 0) kill(phone.pid(), SIGCONT);
    // Joins the thread that delivers the phone's events. It comes before peer.reset() because the
    // handler given to start() was made by the peer.
    phone.stop();
    peer.reset();
  }

  std::unique_ptr<PeerConnectionFactory> factory;
  JsonLineProcess phone;
  std::unique_ptr<WatchedPeer> peer;
};

TEST_P(DeadPathTest, SilentFarSideIsNoticed) {
  const Case& c = GetParam();
  ASSERT_TRUE(phone.start(PHONE_MEDIA_BINARY, {"--pad-code", "PM-DEADPATH", "--width", "320", "--height", "240"},
                          peer->candidateHandler()));
  ASSERT_TRUE(phone.waitEvent("ready", nullptr)) << "phone-media did not start";
  ASSERT_TRUE(answerPhoneOffer(phone, *peer));
  ASSERT_TRUE(peer->waitConnected());
  auto stream = peer->waitVideoStream();
  ASSERT_TRUE(stream);
  FrameCounter frames;
  stream->addOrUpdateSink(&frames);
  // The connection outlives the counter: it lets go of it first.
  struct Detach {
    VideoReceiveStream& stream;
    VideoSink* sink;
    // Also runs when a failed ASSERT leaves the test early, while frames and stream still exist.
    ~Detach() { stream.removeSink(sink); }
  } detach{*stream, &frames};
  ASSERT_TRUE(frames.waitFrames(10)) << "no picture before the far side stopped";
  EXPECT_EQ(peer->pc->connectionState(), PeerConnectionState::kConnected) << "a live path reads " << peer->states();

  // SIGSTOP cannot be caught or ignored, so the process gets no chance to say goodbye and its
  // sockets stay open.
  ASSERT_EQ(kill(phone.pid(), SIGSTOP), 0);
  const Clock::time_point stopped = Clock::now();
  Clock::time_point at;
  ASSERT_TRUE(peer->waitStates({IceConnectionState::kDisconnected}, PeerConnectionState::kDisconnected,
                               kReceivingTimeoutMs + kMarginMs, &at))
      << "a far side silent for " << msBetween(stopped, Clock::now()) << " ms still reads " << peer->states();
  // The last packet may have come shortly before the stop, so the silence can be a little older
  // than stopped. Disconnected after 2850 ms passes, after 2700 ms it does not.
  EXPECT_GE(msBetween(stopped, at), kReceivingTimeoutMs - 200) << "disconnected before the receiving timeout";

  // This branch ends by watching until 1 s past the inactive timeout. If 6000 ms have gone since
  // the stop, it waits 8000 - 6000 + 1000 = 3000 ms more; max() keeps that at 1000 or above.
  if (c.resumeBeforeFailed) {
    ASSERT_EQ(kill(phone.pid(), SIGCONT), 0);
    const Clock::time_point resumed = Clock::now();
    ASSERT_TRUE(peer->waitStates({IceConnectionState::kConnected, IceConnectionState::kCompleted},
                                 PeerConnectionState::kConnected, kMarginMs, &at))
        << "traffic is back for " << msBetween(resumed, Clock::now()) << " ms, yet the path reads " << peer->states();
    int before = frames.count();
    EXPECT_TRUE(frames.waitFrames(before + 10, 5000))
        << "only " << frames.count() - before << " frames in 5 s after the far side came back";
    // And it stays up past the point where it would have failed.
    EXPECT_FALSE(peer->waitStates({IceConnectionState::kFailed}, PeerConnectionState::kFailed,
                                  std::max(0, kInactiveTimeoutMs - msBetween(stopped, Clock::now())) + 1000, nullptr))
        << "a path that came back went failed";
    return;
  }
  // The limit is 12000 ms from the stop, so if disconnected took 3100 ms, 8900 ms remain.
  ASSERT_TRUE(peer->waitStates({IceConnectionState::kFailed}, PeerConnectionState::kFailed,
                               kInactiveTimeoutMs + kMarginMs - msBetween(stopped, Clock::now()), &at))
      << "a far side silent for " << msBetween(stopped, Clock::now()) << " ms still reads " << peer->states();
  EXPECT_GE(msBetween(stopped, at), kInactiveTimeoutMs - 200) << "failed before the inactive timeout";
  // Failed stays, even when the far side comes back.
  ASSERT_EQ(kill(phone.pid(), SIGCONT), 0);
  // Nothing should come, so a passing run spends the full 2 s here.
  EXPECT_FALSE(peer->waitStates({IceConnectionState::kConnected, IceConnectionState::kCompleted},
                                PeerConnectionState::kConnected, 2000, nullptr))
      << "a failed path came back as " << peer->states();
}

INSTANTIATE_TEST_SUITE_P(FarSide, DeadPathTest,
                         ::testing::Values(Case{"StopsForGood", false}, Case{"ComesBackBeforeFailed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rtc::test
