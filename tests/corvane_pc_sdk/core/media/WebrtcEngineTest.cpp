#include "core/media/WebrtcEngine.h"
#include "core/media/VideoSinkWebrtc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TestPeer.h"
#include "rtc/VideoReceiveStream.h"

using namespace corvane;
using rtc::test::TestPeer;

namespace {

// A program-side render sink: counts frames and remembers the last shape.
class CountingRenderSink : public VideoRenderSink, public VideoRenderTargetState {
 public:
  void onFrame(std::shared_ptr<VideoFrame>& frame) override {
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
  PixelFormat format = I420;
  bool target = true;
};

class WebrtcEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = WebrtcEngine::getInstance();
    senders = rtc::test::makeTestFactory("sender");
    ASSERT_TRUE(senders);
  }

  // A test picture from a peer of its own to a receiver made by the engine.
  void streamInto(TestPeer& receiver, TestPeer& sender, int width, int height) {
    rtc::RtpCodec vp8;
    vp8.name = "VP8";
    vp8.payloadType = 96;
    auto video = sender.pc->addTransceiver(rtc::MediaKind::kVideo, {rtc::Direction::kSendOnly, {vp8}});
    ASSERT_TRUE(video);
    rtc::VideoSourceConfig source;
    source.width = width;
    source.height = height;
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
  EXPECT_EQ(engine->vornTaskThread(15), fifteen);
  EXPECT_EQ(engine->vornTaskThread(16), engine->signaling_thread());
  EXPECT_EQ(engine->vornTaskThread(1000), engine->signaling_thread());
}

TEST_F(WebrtcEngineTest, LoopbackReachesTheRenderSinkAsArgb) {
  TestPeer sender(*senders);
  TestPeer receiver(*senders);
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
  sink.setOverlayRenderSink(&hidden);
  stream->addOrUpdateSink(&sink);
  // A sink without an output target costs no conversion.
  ASSERT_TRUE(receiver.pc && [&] {
    for (int i = 0; i < 200 && sink.framesReceived() < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return sink.framesReceived() >= 5;
  }());
  EXPECT_EQ(sink.conversions(), 0u);
  EXPECT_EQ(hidden.frames, 0);

  sink.setVideoRenderSink(&render);
  ASSERT_TRUE(render.waiter.waitFor([&] { return render.frames >= 10; }, 5000));
  stream->removeSink(&sink);
  {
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
  EXPECT_EQ(engine->createVornAudioTrack("mic"), nullptr) << "no Vorn factory yet";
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
  EXPECT_EQ(engine->createVideoTrack("camera", nullptr), nullptr);
  ASSERT_TRUE(engine->createAudioTrack("mic"));
}

TEST(WebrtcEngineStatic, EnumeratingMicrophonesNeedsNoEngine) {
  // Runs in a process of its own under ctest; the list may be empty without a sound server.
  auto inputs = WebrtcEngine::EnumerateAudioInputDevices();
  for (const auto& input : inputs) EXPECT_FALSE(input.name.empty());
}

}  // namespace
