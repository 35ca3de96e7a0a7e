/*
 * Sends VP8 from one peer to another in the same process and compares three counts over one
 * window: frames the sender encoded, frames the sink got and frames the statistics call decoded.
 * Start values are read once the first frame has arrived and are subtracted at the end, so setup
 * time does not count as loss. The second half checks the shape of both peers' reports by
 * following ids from the RTP objects to their codec and candidate objects.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "FrameCounter.h"
#include "TestPeer.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc::test {
namespace {

// One 30 fps stream for a while (RTC_STREAM_SECONDS, 10 by default): frames
// arrive nearly all, and the statistics count what was decoded.
TEST(StreamStatsTest, SteadyStreamIsCountedByTheStatistics) {
  const char* env = std::getenv("RTC_STREAM_SECONDS");
  // Text that is not a number makes atoi return 0, which is raised to 2 like any smaller value.
  const int seconds = env ? std::max(2, std::atoi(env)) : 10;
  auto factory = makeTestFactory();
  TestPeer sender(*factory), receiver(*factory);
  // The only codec offered; the codec checks further down expect exactly this name and payload
  // type.
  RtpCodec vp8;
  vp8.name = "VP8";
  vp8.payloadType = 96;
  auto video = sender.pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, {vp8}});
  ASSERT_TRUE(video);
  ASSERT_TRUE(sender.pc->attachVideoSource(video, {}).ok());
  ASSERT_TRUE(TestPeer::negotiate(sender, receiver));
  std::shared_ptr<VideoReceiveStream> stream;
  // Polls for about 5 s at most, since the receiver's track may appear only some time after
  // negotiation returns.
  for (int i = 0; i < 500 && !stream; ++i) {
    for (const auto& t : receiver.tracks()) stream = t->videoReceiveStream();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(stream);
  FrameCounter frames;
  stream->addOrUpdateSink(&frames);
  ASSERT_TRUE(frames.waitFrames(1, 3000));
  // Losses are counted against what the sender encoded in the same window
  // (a loaded machine may encode fewer than 30 a second).
  int atStart = frames.count();
  // The counters are read one after another while frames keep flowing, so the windows differ
  // slightly; the tolerances below allow for that.
  uint64_t decodedAtStart = stream->stats().framesDecoded;
  uint64_t encodedAtStart = video->framesEncoded();
  // At least `seconds`, and until the sender encoded ten frames a second's worth: a loaded
  // machine encodes slower, never the receiver's fault.
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  // Adds up to 60 s. For 10 s the loop ends once more than 100 frames were encoded, the same
  // strict limit the check on `expected` uses; at a full 30 a second about 300 are there already
  // and it ends at once.
  for (int i = 0; i < 600 && video->framesEncoded() - encodedAtStart <= uint64_t(10 * seconds); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto report = statsReport(*receiver.pc);
  int got = frames.count() - atStart;
  // Read after `got`, so frames still on their way at the end count as lost; the 2% allowance has
  // to cover them too.
  const int expected = static_cast<int>(video->framesEncoded() - encodedAtStart);
  stream->removeSink(&frames);
  ASSERT_TRUE(report);
  if (std::getenv("RTC_TEST_LOG")) print(*report);

  std::fprintf(stderr, "stream: %d of %d frames in %d s (%.2f%% lost)\n", got, expected, seconds,
               100.0 * (expected - got) / expected);
  EXPECT_GT(expected, 10 * seconds) << "the sender hardly encodes";
  // Integer arithmetic: of 300 encoded frames at least 294 must arrive.
  EXPECT_GE(got, expected * 98 / 100);

  auto inbound = report->ofType("inbound-rtp");
  const Stats* video_in = nullptr;
  for (const Stats* s : inbound)
    if (s->text("kind") == std::string("video")) video_in = s;
  ASSERT_TRUE(video_in);
  ASSERT_TRUE(video_in->number("framesDecoded"));
  // The report counts from the start of the stream, so the frames decoded before the window are
  // taken off.
  double decoded = *video_in->number("framesDecoded") - decodedAtStart;
  // The allowance is 5% but never under 3 frames: 15 for 300 frames, 3 for 40, where 5% would be
  // only 2.
  EXPECT_NEAR(decoded, got, std::max(3.0, got * 0.05));
  EXPECT_GT(video_in->number("packetsReceived").value_or(0), 0);
  // The source was attached with default options, so this size is the default picture's.
  EXPECT_EQ(video_in->number("frameWidth"), 640);
  EXPECT_EQ(video_in->number("frameHeight"), 480);
  EXPECT_TRUE(video_in->text("mid"));
  const Stats* codec = report->get(video_in->text("codecId").value_or(""));
  ASSERT_TRUE(codec) << "the codec the stream uses";
  EXPECT_EQ(codec->text("mimeType"), std::string("video/VP8"));
  EXPECT_EQ(codec->number("payloadType"), 96);
  EXPECT_EQ(codec->number("clockRate"), 90000);
  EXPECT_TRUE(report->ofType("outbound-rtp").empty()) << "the receiver sends nothing";
  // Only the presence of the freeze members is checked, because a loaded machine may really freeze
  // and their values can't be foretold.
  EXPECT_TRUE(video_in->has("freezeCount"));
  EXPECT_TRUE(video_in->has("totalFreezesDuration"));
  EXPECT_FALSE(report->ofType("transport").empty());
  EXPECT_FALSE(report->ofType("candidate-pair").empty());
  ASSERT_FALSE(report->ofType("candidate-pair").empty());
  // The vector is a temporary, but the object pointed to belongs to the report, which lives until
  // the end of the test.
  const Stats* pair = report->ofType("candidate-pair").front();
  const Stats* local = report->get(pair->text("localCandidateId").value_or(""));
  ASSERT_TRUE(local);
  EXPECT_EQ(local->type, "local-candidate");
  EXPECT_EQ(local->text("address"), std::string("127.0.0.1"));
  // Nothing measures the pair's round trip here: it stays absent.
  for (const Stats* pair : report->ofType("candidate-pair")) EXPECT_FALSE(pair->has("currentRoundTripTime"));

  auto sent = statsReport(*sender.pc);
  ASSERT_TRUE(sent);
  auto outbound = sent->ofType("outbound-rtp");
  ASSERT_FALSE(outbound.empty());
  // Guards the uses of the first element below, and shows that one transceiver gives one outbound
  // object.
  ASSERT_EQ(outbound.size(), 1u) << "one stream sent";
  EXPECT_GT(outbound[0]->number("framesEncoded").value_or(0), 0) << "the layer counts encoded frames";
  EXPECT_EQ(outbound[0]->text("kind"), std::string("video"));
  // The mid must match the sending transceiver's own, which ties the statistics object to it.
  EXPECT_EQ(outbound[0]->text("mid"), video->mid());
  const Stats* sentCodec = sent->get(outbound[0]->text("codecId").value_or(""));
  ASSERT_TRUE(sentCodec);
  EXPECT_EQ(sentCodec->text("mimeType"), std::string("video/VP8"));
}

}  // namespace
}  // namespace rtc::test
