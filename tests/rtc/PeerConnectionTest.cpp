/*
 * Runs pairs of in-process peers through negotiation, data channels, closing and refused calls,
 * and checks the states and errors the application sees. Most tests create a channel first,
 * negotiate, wait for the connection and for open channels, and only then send. Callbacks arrive
 * on the factory's signalling thread while the test body runs on its own, so results cross over
 * through recorders, promises and timed waits.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "ProcessCounters.h"
#include "TestPeer.h"
#include "rtc/TaskThread.h"

namespace rtc::test {
namespace {

// The factory belongs to the fixture, so it outlives the peers, which are locals of each test
// body.
class PeerConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factory = makeTestFactory();
    // A fatal failure in SetUp keeps the test body from running, so the tests may dereference the
    // factory unchecked.
    ASSERT_TRUE(factory);
  }
  std::unique_ptr<PeerConnectionFactory> factory;
};

// Pins the numeric values, which code that passes states as plain integers would rely on:
// inserting or reordering an enumerator fails here.
TEST(StateNumbering, FollowsTheStandardOrder) {
  EXPECT_EQ(static_cast<int>(SignalingState::kHaveLocalOffer), 1);
  EXPECT_EQ(static_cast<int>(SignalingState::kHaveRemoteOffer), 3);
  EXPECT_EQ(static_cast<int>(SignalingState::kClosed), 5);
  EXPECT_EQ(static_cast<int>(IceConnectionState::kClosed), 6);
  EXPECT_EQ(static_cast<int>(PeerConnectionState::kFailed), 4);
  EXPECT_EQ(static_cast<int>(DataChannelState::kOpen), 1);
  EXPECT_STREQ(toString(SignalingState::kHaveRemoteOffer), "have-remote-offer");
}

TEST(AddressList, SplitsAndTrims) {
  // The blanks around both addresses go, and so do the empty pieces after the last two commas,
  // which leaves two entries.
  EXPECT_EQ(splitAddressList(" 127.0.0.1, ::1,,"), (std::vector<std::string>{"127.0.0.1", "::1"}));
  EXPECT_TRUE(splitAddressList("").empty());
}

TEST_F(PeerConnectionTest, DataChannelsCarryTextAndBinaryInOrderBothWays) {
  TestPeer a(*factory), b(*factory);
  ASSERT_TRUE(a.pc && b.pc);
  auto local = a.pc->createDataChannel("chat", {});
  ASSERT_TRUE(local);
  EXPECT_EQ(local->label(), "chat");
  EXPECT_TRUE(local->ordered());
  EXPECT_EQ(local->state(), DataChannelState::kConnecting);
  // A channel that is still connecting refuses the message with false rather than queueing it for
  // later.
  EXPECT_FALSE(local->send({"too early", false}));
  ChannelRecorder sender(local);

  ASSERT_TRUE(TestPeer::negotiate(a, b));
  ASSERT_TRUE(a.waitConnected());
  ASSERT_TRUE(b.waitConnected());
  EXPECT_EQ(a.pc->signalingState(), SignalingState::kStable);
  auto states = a.signalingStates();
  // At least two changes are needed for a round of negotiation: into have-local-offer and out of
  // it again.
  ASSERT_GE(states.size(), 2u);
  EXPECT_EQ(states[0], SignalingState::kHaveLocalOffer);
  EXPECT_EQ(b.signalingStates().at(0), SignalingState::kHaveRemoteOffer);

  ASSERT_TRUE(sender.waitState(DataChannelState::kOpen));
  auto remote = b.waitRemoteChannel();
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->label(), "chat");
  ChannelRecorder receiver(remote);
  ASSERT_TRUE(receiver.waitState(DataChannelState::kOpen));

  const int kCount = 50;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(local->send({"text " + std::to_string(i), false}));
    // The explicit length 3 keeps the leading zero byte; built from the bare literal the string
    // would end there and be empty. The payload thus shows that binary data is not cut at a NUL.
    ASSERT_TRUE(local->send({std::string("\0\x01\xff", 3) + std::to_string(i), true}));
  }
  ASSERT_TRUE(receiver.waitMessages(2 * kCount));
  auto got = receiver.messages();
  // Text and binary were sent in turn, so message pair i sits at 2i and 2i + 1: for i = 3 the text
  // is at index 6 and the binary at 7. This holds only because the channel is ordered.
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(got[2 * i].data, "text " + std::to_string(i));
    EXPECT_FALSE(got[2 * i].binary);
    EXPECT_EQ(got[2 * i + 1].data, std::string("\0\x01\xff", 3) + std::to_string(i));
    EXPECT_TRUE(got[2 * i + 1].binary);
  }
  ASSERT_TRUE(remote->send({"back", false}));
  ASSERT_TRUE(sender.waitMessages(1));
  EXPECT_EQ(receiver.bytesReportedSent(), 4u) << "the sent size reaches the observer";
  EXPECT_EQ(sender.messages()[0].data, "back");
  // By now the peer has received everything, so nothing may be left counted as buffered.
  EXPECT_EQ(local->bufferedAmount(), 0u);

  // Closed by the remote side: the local end reports it.
  remote->close();
  EXPECT_TRUE(sender.waitState(DataChannelState::kClosed));
  EXPECT_FALSE(local->send({"after close", false}));

  // Nothing of ours ran on a GStreamer thread.
  EXPECT_TRUE(a.callbacksOnSignalingThread());
  EXPECT_TRUE(b.callbacksOnSignalingThread());
  EXPECT_TRUE(sender.callbacksOnSignalingThread());
  EXPECT_TRUE(receiver.callbacksOnSignalingThread());
}

// Holds the signalling thread in its first buffered-amount notice.
class HeldSentRecorder : public DataChannelObserver {
 public:
  void onStateChange() override {}
  void onMessage(const DataBuffer&) override {}
  // Counts the notice before blocking, so waitCalls can return while the callback is still held.
  // The wait gives up the mutex, which lets the test thread read the counters and call release
  // meanwhile.
  void onBufferedAmountChange(uint64_t sent) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++calls_;
    bytes_ += sent;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  bool waitCalls(int calls) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_ >= calls; });
  }
  bool waitBytes(uint64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return bytes_ >= bytes; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  uint64_t bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;
  uint64_t bytes_ = 0;
  // Stays true once set, so only notices that come before the release block; later ones are just
  // counted.
  bool released_ = false;
};

// A sender faster than the signalling thread queues one notice, not one per
// message: otherwise the queue grows without end and nothing else runs.
TEST_F(PeerConnectionTest, SendsWhileTheSignallingThreadIsBusyShareOneNotice) {
  TestPeer a(*factory), b(*factory);
  ASSERT_TRUE(a.pc && b.pc);
  auto local = a.pc->createDataChannel("burst", {});
  ASSERT_TRUE(local);
  HeldSentRecorder recorder;
  local->registerObserver(&recorder);
  // Should an assertion end the test early, the held thread still goes before the peers close.
  struct LetGo {
    HeldSentRecorder& recorder;
    DataChannel& channel;
    // The release comes before unregistering, because the signalling thread may still sit inside
    // the recorder's callback. Being declared after the peers and the recorder, this guard is
    // destroyed before them.
    ~LetGo() {
      recorder.release();
      channel.unregisterObserver();
    }
  } letGo{recorder, *local};
  ASSERT_TRUE(TestPeer::negotiate(a, b));
  ASSERT_TRUE(orvo::test::waitUntil([&] { return local->state() == DataChannelState::kOpen; }));

  ASSERT_TRUE(local->send({"first", false}));
  // The burst must not start until the thread is held in the first notice; otherwise some sends
  // could get notices of their own and the limit below would not hold.
  ASSERT_TRUE(recorder.waitCalls(1));
  constexpr int kBurst = 1000;
  for (int i = 0; i < kBurst; ++i) ASSERT_TRUE(local->send({std::string(10, 'x'), true}));
  recorder.release();
  // "first" has 5 bytes and the burst 1000 times 10, so the notices must add up to 10005: merging
  // them may not lose any bytes.
  ASSERT_TRUE(recorder.waitBytes(5 + 10 * kBurst));
  EXPECT_EQ(recorder.bytes(), 5u + 10u * kBurst);
  // One notice for the first message and at most one for the whole burst.
  EXPECT_LE(recorder.calls(), 2);
}

TEST_F(PeerConnectionTest, NegotiatedUnorderedAndLateChannels) {
  TestPeer a(*factory), b(*factory);
  // Pre-negotiated channels exist on both sides before the offer (webrtcbin
  // 1.22 refuses a pinned id once the association runs).
  DataChannelInit negotiated;
  negotiated.negotiated = true;
  // Both ends must use the same id, because no in-band announcement will match the two channels
  // up.
  negotiated.id = 7;
  negotiated.ordered = false;
  negotiated.maxPacketLifeTimeMs = 3000;
  auto left = a.pc->createDataChannel("pinned", negotiated);
  auto right = b.pc->createDataChannel("pinned", negotiated);
  ASSERT_TRUE(left && right);
  EXPECT_TRUE(left->negotiated());
  EXPECT_EQ(left->id(), 7);
  EXPECT_FALSE(left->ordered());
  EXPECT_EQ(left->maxPacketLifeTime(), 3000);
  // The limit is unset here, which differs from a limit of 0: the late channel below sets 0 and
  // expects to read it back.
  EXPECT_FALSE(left->maxRetransmits());
  ChannelRecorder l(left), r(right);

  ASSERT_TRUE(TestPeer::negotiate(a, b));
  ASSERT_TRUE(a.waitConnected() && b.waitConnected());
  ASSERT_TRUE(l.waitState(DataChannelState::kOpen));
  ASSERT_TRUE(r.waitState(DataChannelState::kOpen));
  ASSERT_TRUE(left->send({"over pinned id", false}));
  ASSERT_TRUE(r.waitMessages(1));
  EXPECT_EQ(r.messages()[0].data, "over pinned id");
  // Success means waiting out the full time, so the wait is kept to 200 ms.
  EXPECT_FALSE(b.waitRemoteChannel(200)) << "a pinned channel is not announced";

  // In-band, created after negotiation, with retransmits: the remote side learns it.
  DataChannelInit lossy;
  lossy.ordered = false;
  lossy.maxRetransmits = 0;
  auto late = a.pc->createDataChannel("late", lossy);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->maxRetransmits(), 0);
  ChannelRecorder lateRecorder(late);
  ASSERT_TRUE(lateRecorder.waitState(DataChannelState::kOpen));
  auto announced = b.waitRemoteChannel();
  ASSERT_TRUE(announced);
  EXPECT_EQ(announced->label(), "late");
  EXPECT_FALSE(announced->ordered());
  ASSERT_TRUE(late->send({"lossy", true}));
  // The recorder registers only after the message was sent, so a channel that dropped messages
  // without an observer would fail here.
  ChannelRecorder announcedRecorder(announced);
  ASSERT_TRUE(announcedRecorder.waitMessages(1)) << "held until an observer registers";
}

// Closing a channel and then at once its connection: the peer still hears
// that the channel closed (the transport outlives the channel's closing).
TEST_F(PeerConnectionTest, AChannelClosedRightBeforeItsConnectionIsClosedAtThePeerToo) {
  // Whether the closing gets through depends on how the threads interleave, so one good round
  // proves little.
  for (int round = 0; round < 5; ++round) {
    TestPeer a(*factory), b(*factory);
    auto local = a.pc->createDataChannel("last", {});
    ASSERT_TRUE(local);
    ChannelRecorder sender(local);
    ASSERT_TRUE(TestPeer::negotiate(a, b));
    ASSERT_TRUE(a.waitConnected(20000));
    auto remote = b.waitRemoteChannel(20000);
    ASSERT_TRUE(remote);
    // Both recorders see the channel open before the close, so the closed state awaited below can
    // only come from closing a working channel.
    ChannelRecorder peer(remote);
    ASSERT_TRUE(sender.waitState(DataChannelState::kOpen, 20000));
    ASSERT_TRUE(peer.waitState(DataChannelState::kOpen, 20000));
    local->close();
    a.pc->close();
    EXPECT_TRUE(peer.waitState(DataChannelState::kClosed, 10000)) << "round " << round;
  }
}

TEST_F(PeerConnectionTest, ConnectsWithoutTrickleFromTheFullDescription) {
  TestPeer a(*factory), b(*factory);
  auto channel = a.pc->createDataChannel("full", {});
  ASSERT_TRUE(TestPeer::negotiateWithoutTrickle(a, b));
  auto offer = a.pc->localDescription();
  ASSERT_TRUE(offer);
  // Without trickling, the candidates can reach the peer only inside the description, so the
  // offer's SDP must list them.
  EXPECT_NE(offer->sdp.find("a=candidate:"), std::string::npos);
  EXPECT_NE(offer->sdp.find("127.0.0.1"), std::string::npos);
  EXPECT_TRUE(a.waitConnected());
  EXPECT_TRUE(b.waitConnected());
}

TEST_F(PeerConnectionTest, IceServersAndPoliciesLeaveHostCandidatesWorking) {
  Configuration config;
  // A STUN server, a TURN server with credentials and an entry with an unknown scheme: none of
  // them may keep the peers from connecting over loopback.
  config.iceServers = {{{"stun:127.0.0.1:3478"}, "", ""},
                       {{"turn:127.0.0.1:3479?transport=udp"}, "user", "secret-password"},
                       {{"bogus:x"}, "", ""}};
  config.tcpCandidates = false;
  config.bundlePolicy = BundlePolicy::kMaxBundle;
  config.iceLocalAddresses = {"127.0.0.1"};  // per connection, over the factory's list
  TestPeer a(*factory, config), b(*factory, config);
  ASSERT_TRUE(a.pc && b.pc);
  auto channel = a.pc->createDataChannel("servers", {});
  ASSERT_TRUE(TestPeer::negotiate(a, b));
  EXPECT_TRUE(a.waitConnected());
  EXPECT_TRUE(b.waitConnected());
}

TEST_F(PeerConnectionTest, RefusesBadInputWithErrors) {
  TestPeer a(*factory);
  RtcError error;
  DataChannelInit noId;
  noId.negotiated = true;
  // A pre-negotiated channel needs an id from the caller, since the ends do not agree on one
  // in-band.
  EXPECT_FALSE(a.pc->createDataChannel("x", noId, &error));
  EXPECT_EQ(error.type, RtcError::Type::kInvalidParameter);
  DataChannelInit both;
  both.maxRetransmits = 1;
  both.maxPacketLifeTimeMs = 1;
  // The retransmit limit and the lifetime limit exclude each other; each alone is accepted in the
  // channel tests above.
  EXPECT_FALSE(a.pc->createDataChannel("x", both, &error));

  // The callback holds a share of the promise, so the promise lives until the callback has run,
  // whichever thread that is on.
  auto result = std::make_shared<std::promise<RtcError>>();
  a.pc->setRemoteDescription({SdpType::kOffer, "not sdp"}, [result](const RtcError& e) { result->set_value(e); });
  EXPECT_FALSE(result->get_future().get().ok());

  EXPECT_FALSE(a.pc->addTransceiver(MediaKind::kData, {}, &error));

  a.pc->close();
  EXPECT_TRUE(a.pc->isClosed());
  EXPECT_EQ(a.pc->signalingState(), SignalingState::kClosed);
  EXPECT_EQ(a.lastConnectionState(), PeerConnectionState::kClosed);
  // The same call with valid arguments now fails for the state, not for a parameter.
  EXPECT_FALSE(a.pc->createDataChannel("after", {}, &error));
  EXPECT_EQ(error.type, RtcError::Type::kInvalidState);
}

// With its signalling thread stopped a connection can do nothing: calls say
// so instead of handing back values that look like results.
TEST_F(PeerConnectionTest, CallsOnAStoppedSignallingThreadSayTheyDidNotRun) {
  TestPeer a(*factory);
  ASSERT_TRUE(a.pc);
  // Made while the thread still runs, because attachVideoSource below needs a real transceiver to
  // be refused for the right reason.
  auto transceiver = a.pc->addTransceiver(MediaKind::kVideo, {});
  ASSERT_TRUE(transceiver);
  factory->signalingThread().stop();

  RtcError error;
  EXPECT_FALSE(a.pc->addTransceiver(MediaKind::kAudio, {}, &error));
  EXPECT_EQ(error.type, RtcError::Type::kInvalidState);
  EXPECT_EQ(error.message, "signalling thread stopped");
  // Cleared so that the message checked next must come from the next call and not from the one
  // before.
  error = {};
  EXPECT_FALSE(a.pc->createDataChannel("late", {}, &error));
  EXPECT_EQ(error.message, "signalling thread stopped");
  EXPECT_EQ(a.pc->attachVideoSource(transceiver, {}).message, "signalling thread stopped");
  EXPECT_FALSE(a.pc->localDescription());
  EXPECT_FALSE(a.pc->isClosed()) << "the states are what the signalling thread last saw";
  a.pc->close();  // runs on the caller instead
  EXPECT_TRUE(a.pc->isClosed());
  EXPECT_EQ(a.pc->signalingState(), SignalingState::kClosed);
  EXPECT_EQ(a.pc->connectionState(), PeerConnectionState::kClosed);
  EXPECT_EQ(a.lastConnectionState(), PeerConnectionState::kClosed);
  // The factory refuses new connections too, with a message of its own.
  EXPECT_FALSE(factory->createPeerConnection({}, nullptr, &error));
  EXPECT_EQ(error.message, "factory stopped");
}

TEST_F(PeerConnectionTest, CandidatesBeforeTheRemoteDescriptionAreHeld) {
  TestPeer a(*factory), b(*factory);
  auto channel = a.pc->createDataChannel("held", {});
  // Trickle from the offerer starts before the answerer has the offer.
  a.partner = &b;
  b.partner = &a;
  auto offerDone = std::make_shared<std::promise<SessionDescription>>();
  // Only the offerer's half runs here: b gets no description yet, while a's candidates already go
  // to it through partner.
  a.pc->createOffer([offerDone](const RtcError&, const SessionDescription& d) { offerDone->set_value(d); });
  SessionDescription offer = offerDone->get_future().get();
  auto set = std::make_shared<std::promise<void>>();
  a.pc->setLocalDescription(offer, [set](const RtcError&) { set->set_value(); });
  // Waits until the local description is applied, since gathering starts from it.
  set->get_future().get();
  ASSERT_TRUE(a.waitGatheringComplete());
  // Every candidate is now queued on b; the normal exchange follows.
  ASSERT_TRUE(TestPeer::negotiate(a, b));
  EXPECT_TRUE(b.waitConnected());
}

}  // namespace
}  // namespace rtc::test
