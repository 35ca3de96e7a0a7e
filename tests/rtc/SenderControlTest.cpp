#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "FrameCounter.h"
#include "TestPeer.h"
#include "rtc/VideoReceiveStream.h"

namespace rtc::test {
namespace {

std::shared_ptr<VideoReceiveStream> waitStream(TestPeer& peer) {
  for (int i = 0; i < 500; ++i) {
    for (const auto& t : peer.tracks())
      if (auto stream = t->videoReceiveStream()) return stream;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

// Whether the frames stop: some 500 ms window within a few seconds brings
// at most one (what was in flight may still come, later on a loaded machine).
bool goesQuiet(FrameCounter& frames) {
  for (int window = 0; window < 8; ++window) {
    int before = frames.count();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (frames.count() - before <= 1) return true;
  }
  return false;
}

// A source attached after negotiation, switched off and on by "active",
// detached and attached again; the receiver clears its stream by SSRC.
TEST(SenderControlTest, AttachAfterNegotiationActiveDetachAndClear) {
  auto factory = makeTestFactory();
  TestPeer sender(*factory), receiver(*factory);
  auto video = sender.pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, {}});
  ASSERT_TRUE(video);
  EXPECT_FALSE(video->hasSource());
  EXPECT_FALSE(video->setSenderBitrate(500000)) << "nothing to set it on";
  ASSERT_TRUE(TestPeer::negotiate(sender, receiver));
  ASSERT_TRUE(sender.waitConnected());

  VideoSourceConfig camera;
  camera.kind = VideoSourceConfig::Kind::kCamera;
  camera.device = "/dev/video-none";  // absent: the test picture stands in
  ASSERT_TRUE(sender.pc->attachVideoSource(video, camera).ok());
  EXPECT_TRUE(video->setSenderBitrate(500000));
  auto stream = waitStream(receiver);
  ASSERT_TRUE(stream);
  FrameCounter frames;
  stream->addOrUpdateSink(&frames);
  ASSERT_TRUE(frames.waitFrames(10));

  video->setSenderActive(false);
  EXPECT_TRUE(goesQuiet(frames)) << "inactive sends nothing";
  video->setSenderActive(true);
  EXPECT_TRUE(frames.waitFrames(frames.count() + 10)) << "active again resumes (at the next key frame)";

  sender.pc->detachSource(video);
  EXPECT_FALSE(video->hasSource());
  EXPECT_TRUE(goesQuiet(frames)) << "a detached source sends nothing";
  ASSERT_TRUE(sender.pc->attachVideoSource(video, {}).ok());
  EXPECT_TRUE(frames.waitFrames(frames.count() + 10)) << "a new source on the same m-line";

  uint32_t ssrc = stream->remoteSsrc();
  ASSERT_NE(ssrc, 0u);
  EXPECT_FALSE(receiver.pc->clearVideoReceiveStreamBuffer(ssrc + 1, false));
  EXPECT_TRUE(receiver.pc->clearVideoReceiveStreamBuffer(ssrc, true));
  EXPECT_GE(stream->stats().keyFrameRequests, 1u);
  EXPECT_TRUE(frames.waitFrames(frames.count() + 5)) << "the key-frame request brings pictures back";
  // The request went out as RTCP feedback (FIR where the sender offered
  // ccm fir, else PLI).
  double plis = 0;
  for (int attempt = 0; attempt < 20 && plis < 1; ++attempt) {
    auto done = std::make_shared<std::promise<std::shared_ptr<const StatsReport>>>();
    receiver.pc->getStats([done](std::shared_ptr<const StatsReport> r) { done->set_value(r); });
    auto report = done->get_future().get();
    for (const Stats* s : report->ofType("inbound-rtp"))
      plis += s->number("pliCount").value_or(0) + s->number("firCount").value_or(0);
    if (plis < 1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(plis, 1);

  // webrtcbin reports no sent packets; the layer counts them.
  auto done = std::make_shared<std::promise<std::shared_ptr<const StatsReport>>>();
  sender.pc->getStats([done](std::shared_ptr<const StatsReport> r) { done->set_value(r); });
  auto sent = done->get_future().get();
  double packetsSent = 0;
  for (const Stats* s : sent->ofType("outbound-rtp")) packetsSent += s->number("packetsSent").value_or(0);
  EXPECT_GT(packetsSent, 30);
  stream->removeSink(&frames);
}

}  // namespace
}  // namespace rtc::test
