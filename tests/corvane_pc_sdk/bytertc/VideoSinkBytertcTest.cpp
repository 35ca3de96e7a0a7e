/*
 * Feeds hand-made frames to the sink that turns NV12 and I420 pictures into ARGB for a render
 * sink, and checks what arrives and what is counted. Delivery happens inside onFrame(), so results
 * are read right after the call. A frame is dropped uncounted if there is no render sink or it
 * prefers dropping; otherwise its size is checked, then it is converted and delivered. Invalid
 * sizes and failed conversions have separate counters.
 */
#include "bytertc/VideoSinkBytertc.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "LogRing.h"
#include "TestFrames.h"
#include "core/media/ArgbFrame.h"

using namespace corvane;
using bytertc_test::LogRing;
using bytertc_test::SolidBuffer;
using bytertc_test::TestFrame;

namespace {

class CountingSink : public VideoRenderSink {
 public:
  void onFrame(std::shared_ptr<VideoFrame>& frame) override {
    if (throwOnFrame) throw std::bad_alloc();
    sizes.push_back({frame->width, frame->height});
    // Kept to tell frames apart by address; the sink may free or refill them, so they are not to
    // be read later.
    frames.push_back(frame.get());
    // On a little-endian machine the bytes B, G, R, A read as 0xAARRGGBB; 0 stands for a plane too
    // small to hold one pixel.
    firstPixel = frame->size[0] >= 4 ? *reinterpret_cast<const uint32_t*>(frame->data[0]) : 0;
  }
  bool preferDropFrame() const override { return preferDrop; }
  VideoDrawSize drawSize() const override { return drawn; }

  VideoDrawSize drawn;
  std::vector<std::pair<int, int>> sizes;
  std::vector<const VideoFrame*> frames;
  uint32_t firstPixel = 0;
  bool preferDrop = false;
  bool throwOnFrame = false;
};

// Buffer and frame are locals that end with this call, so the sink has to be finished with them
// when onFrame() returns.
bool deliver(VideoSinkBytertc& sink, int width, int height, uint32_t format = bytertc::kPixelFormatI420) {
  SolidBuffer buffer(format, width, height);
  TestFrame frame(width, height, &buffer);
  return sink.onFrame(&frame);
}

struct SinkTest : ::testing::Test {
  // Declared before sink, which is given a pointer to it, so it is destroyed after it.
  CountingSink render;
  VideoSinkBytertc sink;
  void SetUp() override { sink.setVideoRenderSink(&render); }
};

struct SizeCase {
  int width, height;
  bool delivered;
};

// Both limits are inclusive: 4096x4096 and 1x1 are delivered, 4097x1 and 0x720 are not. onFrame()
// returns true for a dropped frame as well, so the return value doesn't show the drop.
TEST_F(SinkTest, SidesOutsideOneTo4096AreCountedNotDelivered) {
  const SizeCase cases[] = {{4096, 4096, true}, {1, 1, true},     {4097, 1, false}, {0, 720, false},
                            {1280, 0, false},   {-2, 10, false},  {1, 4097, false}, {1080, 1920, true}};
  uint64_t invalid = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const size_t before = render.sizes.size();
    EXPECT_TRUE(deliver(sink, c.width, c.height));
    if (c.delivered) {
      ASSERT_EQ(render.sizes.size(), before + 1);
      EXPECT_EQ(render.sizes.back(), std::make_pair(c.width, c.height));
    } else {
      EXPECT_EQ(render.sizes.size(), before);
      ++invalid;
    }
    EXPECT_EQ(sink.invalidFrames(), invalid);
  }
  EXPECT_EQ(sink.conversionFailures(), 0u);
}

TEST_F(SinkTest, BothLayoutsConvertToTheSameArgb) {
  // Y 81, U 90, V 240 is pure red in BT.601 video range.
  for (uint32_t format : {bytertc::kPixelFormatI420, bytertc::kPixelFormatNv12}) {
    SolidBuffer buffer(format, 64, 36, 81, 90, 240);
    TestFrame frame(64, 36, &buffer);
    sink.onFrame(&frame);
    const uint32_t argb = render.firstPixel;
    EXPECT_EQ(argb >> 24, 0xFFu);
    EXPECT_GT((argb >> 16) & 0xFF, 0xF0u);
    EXPECT_LT((argb >> 8) & 0xFF, 0x10u);
    EXPECT_LT(argb & 0xFF, 0x10u);
  }
}

// Each frame reports 32x32 and so passes the size check; what fails is the format code, the
// missing buffer or the 0x0 buffer. They therefore count as three conversion failures and not as
// invalid sizes.
TEST_F(SinkTest, WhatCannotBeConvertedIsDroppedAndCounted) {
  SolidBuffer nv21(bytertc::fourCharCode('N', 'V', '2', '1'), 32, 32);
  TestFrame unsupported(32, 32, &nv21);
  TestFrame noPicture(32, 32, nullptr);
  SolidBuffer empty(bytertc::kPixelFormatI420, 0, 0);
  TestFrame emptyBuffer(32, 32, &empty);
  for (TestFrame* frame : {&unsupported, &noPicture, &emptyBuffer}) EXPECT_TRUE(sink.onFrame(frame));
  EXPECT_TRUE(render.sizes.empty());
  EXPECT_EQ(sink.conversionFailures(), 3u);
  EXPECT_EQ(sink.invalidFrames(), 0u);
}

TEST_F(SinkTest, ABufferOtherThanTheFrameSizeIsConvertedWithinBoth) {
  // Under the address sanitizer a write past the pooled frame or a read past
  // the buffer fails this test.
  SolidBuffer larger(bytertc::kPixelFormatNv12, 1920, 1080);
  TestFrame small(640, 360, &larger);
  sink.onFrame(&small);
  SolidBuffer smaller(bytertc::kPixelFormatI420, 64, 64);
  TestFrame big(640, 360, &smaller);
  sink.onFrame(&big);
  EXPECT_EQ(render.sizes, (std::vector<std::pair<int, int>>{{640, 360}, {640, 360}}));
}

// The phone window draws a 720x1280 picture in a few hundred pixels: an I420
// picture comes scaled to them (to even sides) and keeps its colour; NV12 and
// sinks that draw it larger or say nothing get it whole.
TEST_F(SinkTest, AnI420PictureComesAtTheSizeTheSinkDrawsIt) {
  struct Case {
    const char* name;
    uint32_t format;
    VideoDrawSize drawn;
    std::pair<int, int> delivered;
  };
  // 320x569 becomes 320x570: the odd side goes up to the next even number.
  const Case cases[] = {
      {"drawn smaller", bytertc::kPixelFormatI420, {320, 569}, {320, 570}},
      {"sink does not say", bytertc::kPixelFormatI420, {}, {720, 1280}},
      {"drawn larger", bytertc::kPixelFormatI420, {1080, 1920}, {720, 1280}},
      {"drawn as it comes", bytertc::kPixelFormatI420, {720, 1280}, {720, 1280}},
      {"NV12 drawn smaller", bytertc::kPixelFormatNv12, {320, 569}, {720, 1280}},
  };
  for (const Case& c : cases) {
    render.drawn = c.drawn;
    // Y 81, U 90, V 240 is pure red in BT.601 video range.
    SolidBuffer buffer(c.format, 720, 1280, 81, 90, 240);
    TestFrame frame(720, 1280, &buffer);
    sink.onFrame(&frame);
    ASSERT_FALSE(render.sizes.empty()) << c.name;
    EXPECT_EQ(render.sizes.back(), c.delivered) << c.name << ": came " << render.sizes.back().first << "x"
                                                << render.sizes.back().second;
    EXPECT_GT((render.firstPixel >> 16) & 0xFF, 0xF0u) << c.name << ": red kept";
    EXPECT_LT((render.firstPixel >> 8) & 0xFF, 0x10u) << c.name << ": red kept";
  }
  EXPECT_EQ(sink.conversionFailures(), 0u);
}

TEST_F(SinkTest, ThePooledFrameIsReusedUntilTheSizeChanges) {
  deliver(sink, 1280, 720);
  deliver(sink, 1280, 720);
  deliver(sink, 720, 1280);
  deliver(sink, 720, 1280);
  ASSERT_EQ(render.frames.size(), 4u);
  EXPECT_EQ(render.frames[0], render.frames[1]);
  // Frames 1 and 2 aren't compared: after the size change a new frame may land at the address the
  // old one had.
  EXPECT_EQ(render.frames[2], render.frames[3]);
  EXPECT_EQ(render.sizes[2], std::make_pair(720, 1280));
}

// The first callback adds 1 and the replacement adds 10, so 11 at the end means one run of each:
// the replacement stayed silent until resetFirstFrame() and fired for one of the two frames after
// it.
TEST_F(SinkTest, FirstFrameCallbackRunsOncePerArming) {
  int fired = 0;
  sink.setFirstFrameOnceCallback([&] { ++fired; });
  deliver(sink, 16, 16);
  deliver(sink, 16, 16);
  EXPECT_EQ(fired, 1);
  sink.setFirstFrameOnceCallback([&] { fired += 10; });
  deliver(sink, 16, 16);
  EXPECT_EQ(fired, 1);  // replacing does not re-arm
  sink.resetFirstFrame();
  deliver(sink, 16, 16);
  deliver(sink, 16, 16);
  EXPECT_EQ(fired, 11);
}

// The render sink's wish comes before the size check, so 4097x1 isn't counted here. Dropped frames
// don't use up the callback: it fires for the first one delivered.
TEST_F(SinkTest, PreferDropSkipsWithoutCountingOrFiring) {
  int fired = 0;
  sink.setFirstFrameOnceCallback([&] { ++fired; });
  render.preferDrop = true;
  deliver(sink, 4097, 1);
  deliver(sink, 16, 16);
  EXPECT_TRUE(render.sizes.empty());
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(sink.invalidFrames(), 0u);
  render.preferDrop = false;
  deliver(sink, 16, 16);
  EXPECT_EQ(fired, 1);
}

// The sink catches the exception and still returns true. The callback stays armed, so the next
// frame that gets through fires it.
TEST_F(SinkTest, OutOfMemoryInDeliveryGivesTheCallbackBack) {
  int fired = 0;
  sink.setFirstFrameOnceCallback([&] { ++fired; });
  render.throwOnFrame = true;
  EXPECT_TRUE(deliver(sink, 16, 16));
  EXPECT_EQ(fired, 0);
  render.throwOnFrame = false;
  deliver(sink, 16, 16);
  EXPECT_EQ(fired, 1);
}

TEST_F(SinkTest, NoRenderSinkNoDeliveryAndReleaseDropsTheCallback) {
  int fired = 0;
  sink.setFirstFrameOnceCallback([&] { ++fired; });
  sink.setVideoRenderSink(nullptr);
  deliver(sink, 4097, 1);  // not counted without a render sink
  EXPECT_EQ(sink.invalidFrames(), 0u);
  sink.setVideoRenderSink(&render);
  deliver(sink, 16, 16);
  EXPECT_EQ(fired, 0);  // cleared together with the render sink
  EXPECT_EQ(render.sizes.size(), 1u);
  // release() also lets go of the render sink, so the next frame is delivered to nobody and the
  // list stays at 1.
  sink.release();
  deliver(sink, 16, 16);
  EXPECT_EQ(render.sizes.size(), 1u);
  EXPECT_EQ(sink.getRenderElapse(), 0);
}

// 2000 frames of the same bad size give three lines, for counts 1, 1000 and 2000, so a run of bad
// frames can't flood the log.
TEST_F(SinkTest, InvalidSizesLogTheFirstAndEveryThousandth) {
  LogRing log;
  for (int i = 0; i < 2000; ++i) deliver(sink, 0, 720);
  EXPECT_EQ(log.containing("invalid frame size"),
            (std::vector<std::string>{"warning VideoSinkBytertc::onFrame invalid frame size 0x720, droppedCount=1",
                                      "warning VideoSinkBytertc::onFrame invalid frame size 0x720, droppedCount=1000",
                                      "warning VideoSinkBytertc::onFrame invalid frame size 0x720, droppedCount=2000"}));
}

// The first release() resets the counters, so the second has nothing to sum up, though it still
// logs its own release line.
TEST_F(SinkTest, ReleaseSummarisesOnceAndResets) {
  LogRing log;
  for (int i = 0; i < 3; ++i) deliver(sink, 4097, 1);
  sink.release();
  sink.release();
  EXPECT_EQ(log.containing("drop summary"),
            (std::vector<std::string>{"warning VideoSinkBytertc frame drop summary: invalid=3, conversionFailed=0"}));
  EXPECT_EQ(log.containing("VideoSinkBytertc::release").size(), 2u);
}

// A refused size leaves the pointer as it was: null stays null, and the 4096x4096 frame survives a
// request for 4097x1. Asking for the same size gives the same frame back. The stride counts bytes,
// 4 per pixel.
TEST(EnsureArgbFrame, SizesAndReuse) {
  std::shared_ptr<VideoFrame> frame;
  EXPECT_FALSE(ensureArgbFrame(frame, 0, 10));
  EXPECT_FALSE(frame);
  ASSERT_TRUE(ensureArgbFrame(frame, 4096, 4096));
  const VideoFrame* first = frame.get();
  EXPECT_EQ(frame->stride[0], 4 * 4096);
  EXPECT_TRUE(ensureArgbFrame(frame, 4096, 4096));
  EXPECT_EQ(frame.get(), first);
  EXPECT_FALSE(ensureArgbFrame(frame, 4097, 1));
  EXPECT_EQ(frame.get(), first);
}

}  // namespace
