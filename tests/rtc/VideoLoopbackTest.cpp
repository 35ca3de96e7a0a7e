/*
 * Sends a generated test picture from one peer to another in the same process and checks that
 * decoded frames come out at the far end. Each test makes a factory and two peers, adds a video
 * transceiver on the sending side, negotiates, waits for the receiver's stream and attaches a
 * FrameCounter to it as a sink. The variations are the codec, which side makes the offer, and a
 * receiver with a very long jitter buffer. The counter is a local that the stream knows by
 * pointer, so a test detaches it before it ends.
 */
#include <gtest/gtest.h>

#include <thread>

#include "FrameCounter.h"
#include "TestPeer.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc::test {
namespace {

struct VideoCase {
  const char* codec;
  int payloadType;
};

void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.codec << " as payload type " << c.payloadType; }

class VideoLoopbackTest : public ::testing::TestWithParam<VideoCase> {
 protected:
  void SetUp() override {
    factory = makeTestFactory();
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use the factory
    // unchecked.
    ASSERT_TRUE(factory);
  }
  // Owned by the fixture, so it outlives the peers, which are locals of the test body.
  std::unique_ptr<PeerConnectionFactory> factory;
};

TEST_P(VideoLoopbackTest, TestPictureArrivesAsI420FramesQuickly) {
  const VideoCase param = GetParam();
  TestPeer sender(*factory), receiver(*factory);
  RtpCodec codec;
  codec.name = param.codec;
  codec.payloadType = param.payloadType;
  // Only H264 is offered with format parameters; the other codecs go by name and payload type
  // alone.
  if (codec.name == "H264") codec.parameters = {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}};
  auto video = sender.pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, {codec}});
  ASSERT_TRUE(video);
  VideoSourceConfig source;  // 640x480@30 test picture
  RtcError attached = sender.pc->attachVideoSource(video, source);
  ASSERT_TRUE(attached.ok()) << attached.message;

  // The clock starts before negotiation, so the 3 s limit below covers the whole setup. If
  // negotiating took 1 s and the first frame another 2.5 s, the wait would succeed but the limit
  // would still fail the test.
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(TestPeer::negotiate(sender, receiver));
  auto stream = receiver.waitVideoStream();
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->codec(), param.codec);
  EXPECT_NE(stream->remoteSsrc(), 0u) << "learned from the remote description";
  FrameCounter frames;
  stream->addOrUpdateSink(&frames);
  ASSERT_TRUE(frames.waitFrames(1, 3000));
  EXPECT_LT(frames.first() - started, std::chrono::seconds(3));
  ASSERT_TRUE(frames.waitFrames(30));
  EXPECT_EQ(frames.size(), (std::pair<int, int>{640, 480}));
  EXPECT_TRUE(frames.planesValid());
  EXPECT_TRUE(frames.onDecodeThreads());
  EXPECT_TRUE(receiver.callbacksOnSignalingThread());

  // A removed sink gets nothing more; the stream goes on counting.
  stream->removeSink(&frames);
  // Read after the removal, so a frame delivered just before it is already in the baseline. At 30
  // frames a second, about six more would arrive during the 200 ms pause.
  int seen = frames.count();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(frames.count(), seen);
  auto stats = stream->stats();
  // More frames decoded than the sink saw shows that the stream kept decoding with no sink
  // attached.
  EXPECT_GT(stats.framesDecoded, static_cast<uint64_t>(seen));
  EXPECT_GE(stats.keyFramesDecoded, 1u);
}

// The answering side sends with the payload type the offer chose, not its own.
TEST(AnswererSendsTest, UsesTheOfferedPayloadType) {
  auto factory = makeTestFactory();
  TestPeer receiver(*factory), sender(*factory);
  RtpCodec pinned{MediaKind::kVideo, "H264", 90000, 98, 0, {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}}};
  ASSERT_TRUE(receiver.pc->addTransceiver(MediaKind::kVideo, {Direction::kRecvOnly, {pinned}}));
  RtpCodec unpinned = pinned;
  // With -1 the sending side names no payload type of its own, which leaves the 98 from the offer
  // as the only number given.
  unpinned.payloadType = -1;
  auto out = sender.pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, {unpinned}});
  ASSERT_TRUE(out);
  // The roles are swapped here: the receiver makes the offer and the sending side answers.
  ASSERT_TRUE(TestPeer::negotiate(receiver, sender));
  ASSERT_TRUE(sender.pc->attachVideoSource(out, {}).ok());
  auto stream = receiver.waitVideoStream();
  ASSERT_TRUE(stream);
  FrameCounter frames;
  stream->addOrUpdateSink(&frames);
  // The check is indirect: the payload type is not read back, but ten decoded frames have to
  // arrive.
  EXPECT_TRUE(frames.waitFrames(10));
  stream->removeSink(&frames);
}

// A stream's first packets in order leave the jitter buffer at once: its
// latency (here a minute) only ever waits for a gap, so the first picture of a
// new connection never waits for it.
TEST(JitterBufferStartTest, TheFirstPictureComesWithoutWaitingForTheBuffersLatency) {
  auto factory = makeTestFactory();
  Configuration patient;
  patient.jitterBufferMs = 60'000;
  patient.retransmissionWaitMs = 60'000;
  // Only the receiver gets the long waits; the sender keeps the default configuration.
  TestPeer sender(*factory), receiver(*factory, patient);
  RtpCodec codec{MediaKind::kVideo, "H264", 90000, 98, 0, {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}}};
  auto video = sender.pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, {codec}});
  ASSERT_TRUE(video);
  ASSERT_TRUE(sender.pc->attachVideoSource(video, {}).ok());
  ASSERT_TRUE(TestPeer::negotiate(sender, receiver));
  auto stream = receiver.waitVideoStream();
  ASSERT_TRUE(stream);
  FrameCounter frames;
  stream->addOrUpdateSink(&frames);
  // The limit is half the latency, so a picture held for the full 60 s would miss it, while a slow
  // machine still has ample time to start up.
  EXPECT_TRUE(frames.waitFrames(1, 30'000)) << "no picture within half of the jitter buffer's minute";
  stream->removeSink(&frames);
}

// Each codec has its own payload type, and the codec name serves as the test's suffix, so it has
// to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Codecs, VideoLoopbackTest,
                         ::testing::Values(VideoCase{"VP8", 96}, VideoCase{"H264", 98}, VideoCase{"H265", 100},
                                           VideoCase{"VP9", 101}),
                         [](const auto& info) { return std::string(info.param.codec); });

}  // namespace
}  // namespace rtc::test
