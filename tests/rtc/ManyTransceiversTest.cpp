/*
 * One peer offers many receive-only video transceivers and another answers with at most four
 * sending ones, to check that negotiation holds with 16, 64 and 200 m-lines. The test connects the
 * peers, polls until the expected number of transceivers have a receive stream, then hangs a frame
 * counter on each such stream and waits for frames.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FrameCounter.h"
#include "TestPeer.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc::test {
namespace {

// A receiver offers many receive-only video m-lines; the answering sender
// carries media on the first few. Those streams decode; the rest stay quiet.
class ManyTransceiversTest : public ::testing::TestWithParam<int> {};

TEST_P(ManyTransceiversTest, NegotiatesAndReceivesWhereMediaFlows) {
  const int count = GetParam();
  const int live = std::min(count, 4);
  auto factory = makeTestFactory();
  TestPeer receiver(*factory), sender(*factory);
  RtpCodec vp8;
  vp8.name = "VP8";
  vp8.payloadType = 96;
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(receiver.pc->addTransceiver(MediaKind::kVideo, {Direction::kRecvOnly, {vp8}})) << i;
  for (int i = 0; i < live; ++i) {
    auto out = sender.pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, {vp8}});
    ASSERT_TRUE(out);
    VideoSourceConfig small;
    small.width = 160;
    small.height = 120;
    small.fps = 15;
    ASSERT_TRUE(sender.pc->attachVideoSource(out, small).ok());
  }
  ASSERT_TRUE(TestPeer::negotiate(receiver, sender));
  ASSERT_TRUE(receiver.waitConnected(20000));
  // Taken before any wait for streams or frames, so the printed time covers adding the
  // transceivers, negotiating and connecting.
  auto negotiated = std::chrono::steady_clock::now() - started;

  auto transceivers = receiver.pc->transceivers();
  ASSERT_EQ(static_cast<int>(transceivers.size()), count);
  std::vector<std::unique_ptr<FrameCounter>> counters;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int receiving = 0;
  // Counts afresh on each pass, since a stream may appear on any transceiver at any time; adding
  // to the old count would count one stream twice.
  while (receiving < live && std::chrono::steady_clock::now() < deadline) {
    receiving = 0;
    for (const auto& t : transceivers) receiving += t->videoReceiveStream() ? 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(receiving, live);
  for (const auto& t : transceivers) {
    if (auto stream = t->videoReceiveStream()) {
      counters.push_back(std::make_unique<FrameCounter>());
      stream->addOrUpdateSink(counters.back().get());
    }
  }
  // Generous: 200 decoders at once on a loaded machine or under a sanitizer.
  for (auto& counter : counters) EXPECT_TRUE(counter->waitFrames(5, 30000));
  std::fprintf(stderr, "%d transceivers: negotiated and connected in %lld ms\n", count,
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(negotiated).count()));
  // The counters are not paired with their streams, so each is taken off every live stream before
  // the vector destroys them.
  for (const auto& t : transceivers)
    if (auto stream = t->videoReceiveStream())
      for (auto& counter : counters) stream->removeSink(counter.get());
}

INSTANTIATE_TEST_SUITE_P(Counts, ManyTransceiversTest, ::testing::Values(16, 64, 200));

}  // namespace
}  // namespace rtc::test
