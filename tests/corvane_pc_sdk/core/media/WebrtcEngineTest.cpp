/*
 * Runs the engine with real peer connections: a sender from a separate test factory streams a
 * generated picture to a receiver made by WebrtcEngine, and the frames pass through
 * VideoSinkWebrtc into a counting render sink. The tests cover thread names, which factory a
 * connection lands on, track creation, and whether threads end after close and destory. The engine
 * comes from getInstance and is not owned by the fixture, so checks that no Vorn factory exists
 * hold only while no earlier Vorn connection has been made on that engine. Frames arrive
 * asynchronously, so results are awaited rather than read at once.
 */
#include "core/media/WebrtcEngine.h"
#include "core/media/VideoSinkWebrtc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FrameCounter.h"
#include "ProcessCounters.h"
#include "TestPeer.h"
#include "rtc/VideoReceiveStream.h"

using namespace corvane;
using rtc::test::TestPeer;

namespace {

// A program-side render sink: counts frames and remembers the last shape.
class CountingRenderSink : public VideoRenderSink, public VideoRenderTargetState {
 public:
  void onFrame(std::shared_ptr<VideoFrame>& frame) override {
    // Updating through the waiter changes the fields under its mutex and lets a pending waitFor
    // check its condition again.
    waiter.update([&] {
      ++frames;
      width = frame->width;
      height = frame->height;
      format = frame->format;
      bytes = frame->size[0];
    });
  }
  void onReplayFrame(std::shared_ptr<VideoFrame>&) override {
    waiter.update([&] { ++replays; });
  }
  bool hasOutputTarget() const override { return target; }

  rtc::test::Waiter waiter;
  int replays = 0;
  int frames = 0, width = 0, height = 0, bytes = 0;
  // Starts as something other than ARGB, so the later format check passes only if a frame really
  // set it.
  PixelFormat format = I420;
  bool target = true;
};

class WebrtcEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = WebrtcEngine::getInstance();
    // Senders get their own factory, which keeps the sending side out of the engine under test.
    senders = rtc::test::makeTestFactory("sender");
    ASSERT_TRUE(senders);
  }

  // A test picture from a peer of its own to a receiver made by the engine.
  void streamInto(TestPeer& receiver, TestPeer& sender, int width, int height, int fps = 30) {
    // An ASSERT in a helper only leaves the helper, not the test. Callers therefore wrap this in
    // ASSERT_NO_FATAL_FAILURE to stop when the setup fails.
    rtc::RtpCodec vp8;
    vp8.name = "VP8";
    vp8.payloadType = 96;
    // The transceiver has to exist before a source can be attached to it, and both are in place
    // before negotiation so that the offer includes the video.
    auto video = sender.pc->addTransceiver(rtc::MediaKind::kVideo, {rtc::Direction::kSendOnly, {vp8}});
    ASSERT_TRUE(video);
    rtc::VideoSourceConfig source;
    source.width = width;
    source.height = height;
    source.fps = fps;
    ASSERT_TRUE(sender.pc->attachVideoSource(video, source).ok());
    ASSERT_TRUE(TestPeer::negotiate(sender, receiver));
  }

  WebrtcEngine* engine = nullptr;
  std::unique_ptr<rtc::PeerConnectionFactory> senders;
};

TEST_F(WebrtcEngineTest, ThreadsAndShardTaskThreads) {
  EXPECT_EQ(engine->signaling_thread()->name(), "api thread");
  EXPECT_EQ(engine->worker_thread()->name(), "worker thread");
  EXPECT_EQ(engine->network_thread()->name(), "network thread");
  EXPECT_TRUE(engine->signaling_thread()->isRunning());
  rtc::TaskThread* fifteen = engine->vornTaskThread(15);
  EXPECT_EQ(fifteen->name(), "vorn-shard-app-15");
  EXPECT_TRUE(fifteen->isRunning());
  // Asking again must return the same thread, not start another one with the same name.
  EXPECT_EQ(engine->vornTaskThread(15), fifteen);
  // Shard indexes end at 15. Anything beyond falls back to the signaling thread instead of
  // failing.
  EXPECT_EQ(engine->vornTaskThread(16), engine->signaling_thread());
  EXPECT_EQ(engine->vornTaskThread(1000), engine->signaling_thread());
}

TEST_F(WebrtcEngineTest, LoopbackReachesTheRenderSinkAsArgb) {
  TestPeer sender(*senders);
  TestPeer receiver(*senders);
  // TestPeer starts with a connection from the sender factory. It is closed and replaced by one
  // from the engine, with the peer still acting as observer.
  receiver.pc->close();
  receiver.pc = engine->createPeerConnection({}, &receiver, false);
  ASSERT_TRUE(receiver.pc);
  EXPECT_EQ(engine->vornFactory(), nullptr) << "a peer-to-peer connection makes no Vorn factory";
  ASSERT_NO_FATAL_FAILURE(streamInto(receiver, sender, 320, 240));
  auto stream = receiver.waitVideoStream();
  ASSERT_TRUE(stream);

  VideoSinkWebrtc sink;
  CountingRenderSink render, hidden;
  hidden.target = false;
  sink.setRetainLastFrame(true);
  // At first only the hidden overlay is attached, so frames can arrive while nothing wants them
  // converted.
  sink.setOverlayRenderSink(&hidden);
  stream->addOrUpdateSink(&sink);
  // A sink without an output target costs no conversion.
  ASSERT_TRUE(receiver.pc && [&] {
    // Polls for up to about two seconds (200 x 10 ms). The hidden sink gets no frames, so its
    // waiter could not signal progress.
    for (int i = 0; i < 200 && sink.framesReceived() < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return sink.framesReceived() >= 5;
  }());
  EXPECT_EQ(sink.conversions(), 0u);
  EXPECT_EQ(hidden.frames, 0);

  // Attaching in mid-stream should first replay the retained frame and then continue with live
  // ones, hence exactly one replay below.
  sink.setVideoRenderSink(&render);
  ASSERT_TRUE(render.waiter.waitFor([&] { return render.frames >= 10; }, 5000));
  // Detach before the checks. The render sink is a local declared after the VideoSinkWebrtc and is
  // destroyed first, so no frame may still be on its way by then.
  stream->removeSink(&sink);
  {
    // These fields are written under the same mutex when frames arrive.
    std::lock_guard<std::mutex> lock(render.waiter.mutex());
    EXPECT_EQ(render.format, ARGB);
    EXPECT_EQ(render.width, 320);
    EXPECT_EQ(render.height, 240);
    EXPECT_EQ(render.bytes, 320 * 240 * 4);
    EXPECT_EQ(render.replays, 1) << "attached while the last frame was fresh";
  }
  EXPECT_GE(sink.framesDelivered(), 10u);
}

TEST_F(WebrtcEngineTest, ShardConnectionsShareTheShardFactory) {
  TestPeer sender(*senders);
  TestPeer first(*senders), second(*senders);
  first.pc->close();
  second.pc->close();
  first.pc = engine->createVornPeerConnection({}, &first, 3);
  ASSERT_TRUE(first.pc);
  // Factories are kept per shard: a second connection on shard 3 must reuse this pointer, while
  // shard 4, which nobody used, must still have none.
  rtc::PeerConnectionFactory* shard = engine->shardFactory(3);
  ASSERT_NE(shard, nullptr);
  second.pc = engine->createVornPeerConnection({}, &second, 3);
  ASSERT_TRUE(second.pc);
  EXPECT_EQ(engine->shardFactory(3), shard);
  EXPECT_EQ(engine->shardFactory(4), nullptr);
  EXPECT_NE(first.pc, second.pc);
  ASSERT_NO_FATAL_FAILURE(streamInto(first, sender, 160, 120));
  auto stream = first.waitVideoStream();
  ASSERT_TRUE(stream);
  VideoSinkWebrtc sink;
  CountingRenderSink render;
  sink.setVideoRenderSink(&render);
  stream->addOrUpdateSink(&sink);
  EXPECT_TRUE(render.waiter.waitFor([&] { return render.frames >= 3; }, 5000));
  stream->removeSink(&sink);
}

TEST_F(WebrtcEngineTest, FirstVornConnectionMakesTheVornFactoryAndGate) {
  TestPeer peer(*senders);
  peer.pc->close();
  // Vorn audio tracks come from the Vorn factory, so without one the result is null; the same call
  // succeeds further down.
  EXPECT_EQ(engine->createVornAudioTrack("mic"), nullptr) << "no Vorn factory yet";
  // Index 16 lies just past the last shard. The connection is still made, but on the general Vorn
  // factory, and no shard factory appears.
  peer.pc = engine->createVornPeerConnection({}, &peer, 16);
  ASSERT_TRUE(peer.pc);
  EXPECT_NE(engine->vornFactory(), nullptr);
  EXPECT_EQ(engine->shardFactory(15), nullptr) << "shard 16 is no shard";
  auto track = engine->createVornAudioTrack("mic");
  ASSERT_TRUE(track);
  EXPECT_EQ(track->id(), "mic");
}

TEST_F(WebrtcEngineTest, TracksOnTheSharedFactory) {
  auto source = std::make_shared<VideoTrackSource>();
  auto video = engine->createVideoTrack("camera", source);
  ASSERT_TRUE(video);
  EXPECT_EQ(video->id(), "camera");
  EXPECT_EQ(video->source(), source);
  // A track without a source is refused with null, even under an id that is already in use.
  EXPECT_EQ(engine->createVideoTrack("camera", nullptr), nullptr);
  ASSERT_TRUE(engine->createAudioTrack("mic"));
}

// 64 receiving connections over the Vorn shards, closed, then the engine
// destroyed: every thread they and the engine made ends.
TEST_F(WebrtcEngineTest, ShardConnectionsAndDestoryGiveBackEveryThread) {
  using orvo::test::ProcessCounters;
  const int baseline = ProcessCounters::now().threads;  // the engine up, no connection
  // Legs are held by pointer so that their addresses stay fixed: the connection keeps the receiver
  // as its observer, and the stream keeps a pointer to the frame counter.
  struct Leg {
    std::unique_ptr<TestPeer> sender, receiver;
    std::shared_ptr<rtc::VideoReceiveStream> stream;
    rtc::test::FrameCounter frames;
  };
  std::vector<std::unique_ptr<Leg>> legs;
  for (size_t i = 0; i < 64; ++i) {
    auto leg = std::make_unique<Leg>();
    leg->sender = std::make_unique<TestPeer>(*senders);
    leg->receiver = std::make_unique<TestPeer>(*senders);
    leg->receiver->pc->close();
    // The remainder spreads the legs evenly. With 16 shards each gets four, and leg 17 lands on
    // shard 1.
    leg->receiver->pc = engine->createVornPeerConnection({}, leg->receiver.get(), i % WebrtcEngine::kShardCount);
    ASSERT_TRUE(leg->receiver->pc);
    // A few frames a second: 64 encoders and decoders at once on a loaded machine.
    ASSERT_NO_FATAL_FAILURE(streamInto(*leg->receiver, *leg->sender, 160, 120, 5));
    legs.push_back(std::move(leg));
  }
  for (auto& leg : legs) {
    // The long timeout allows for 64 connections starting up together.
    leg->stream = leg->receiver->waitVideoStream(20000);
    ASSERT_TRUE(leg->stream);
    leg->stream->addOrUpdateSink(&leg->frames);
  }
  for (auto& leg : legs) EXPECT_TRUE(leg->frames.waitFrames(1, 20000));
  for (auto& leg : legs) {
    // The counter belongs to the leg, so it is detached before the connections close and the leg
    // is freed.
    leg->stream->removeSink(&leg->frames);
    leg->sender->pc->close();
    leg->receiver->pc->close();
  }
  // Frees the peers and streams, so that the count below is not held up by objects still alive in
  // the test.
  legs.clear();
  // The shard factories stay until destory: a signalling and a decode thread each.
  const int shardThreads = 2 * static_cast<int>(WebrtcEngine::kShardCount);
  const int poolThreads = 3;  // GStreamer's clock and pooled streaming threads
  // Threads may take a moment to end, so the count is awaited. It is an upper bound, since fewer
  // threads are fine.
  EXPECT_TRUE(orvo::test::waitUntil(
      [&] { return ProcessCounters::now().threads <= baseline + shardThreads + poolThreads; }))
      << "after close, baseline " << baseline << ": " << orvo::test::threadNames();

  engine->destory();
  // The baseline was taken with the engine running, so the count alone could hide an engine thread
  // that survived. The search by name below closes that gap.
  EXPECT_TRUE(orvo::test::waitUntil([&] { return ProcessCounters::now().threads <= baseline; }))
      << "after destory, baseline " << baseline << ": " << orvo::test::threadNames();
  const std::string names = orvo::test::threadNames();
  for (const char* engineThread : {"api thread", "worker thread", "network thread", "shared-", "vorn-shard"})
    EXPECT_EQ(names.find(engineThread), std::string::npos) << names;
}

TEST(WebrtcEngineStatic, EnumeratingMicrophonesNeedsNoEngine) {
  // Runs in a process of its own under ctest; the list may be empty without a sound server.
  auto inputs = WebrtcEngine::EnumerateAudioInputDevices();
  // An empty list passes; the rule is that a listed device has a name.
  for (const auto& input : inputs) EXPECT_FALSE(input.name.empty());
}

}  // namespace
