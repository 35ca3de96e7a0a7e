/*
 * Checks the memory layout of VideoFrame in ARGB and I420, and the small sink interfaces around
 * it. The layout test compares strides and sizes with a table and then fills the planes to their
 * full size. The sink tests use two local sinks to show the default behaviour and how a caller
 * finds the optional target state with dynamic_cast.
 */
#include "corvane/DeviceInfo.h"
#include "corvane/VideoFrame.h"
#include "corvane/VideoRenderSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace corvane;

namespace {

TEST(VideoFrame, PlaneLayoutTable) {
  struct Case {
    int w, h;
    PixelFormat format;
    int stride[3], size[3];
  };
  // Stride is bytes per row, and size is stride times rows. For 641x481 in I420 the chroma planes
  // round up: stride (641 + 1) / 2 = 321, rows (481 + 1) / 2 = 241, size 321 * 241 = 77361.
  const Case cases[] = {
      {1, 1, ARGB, {4, 0, 0}, {4, 0, 0}},
      {640, 480, ARGB, {2560, 0, 0}, {1228800, 0, 0}},
      {640, 480, I420, {640, 320, 320}, {307200, 76800, 76800}},
      // Odd sizes keep their last chroma row and column.
      {641, 481, I420, {641, 321, 321}, {308321, 77361, 77361}},
      {1, 1, I420, {1, 1, 1}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    VideoFrame frame(c.w, c.h, c.format);
    const int planes = c.format == ARGB ? 1 : 3;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(frame.stride[i], c.stride[i]) << c.w << "x" << c.h << " plane " << i;
      EXPECT_EQ(frame.size[i], c.size[i]) << c.w << "x" << c.h << " plane " << i;
      EXPECT_EQ(frame.data[i] != nullptr, i < planes);
    }
    EXPECT_EQ(frame.data[3], nullptr);
    EXPECT_EQ(frame.firstPaint, nullptr);
    // Whole planes are writable (the sanitizers check the bounds).
    for (int i = 0; i < planes; ++i) std::memset(frame.data[i], 0x5a, frame.size[i]);
  }
}

TEST(VideoFrame, ReallocatingPlanesFreesTheOldOnes) {
  auto frame = std::make_shared<VideoFrame>(64, 32, I420);
  frame->allocatePlanes(3);  // under the leak checker this must not leak
  EXPECT_NE(frame->data[2], nullptr);
  frame->firstPaint = std::make_shared<FirstVideoPaint>();
  EXPECT_FALSE(frame->firstPaint->painted);
}

class CountingSink : public VideoRenderSink {
 public:
  void onFrame(std::shared_ptr<VideoFrame>&) override { ++frames; }
  int frames = 0;
};

// The target state is an interface beside the sink, not part of it, so a sink opts in by
// inheriting both.
class TargetSink : public CountingSink, public VideoRenderTargetState {
 public:
  bool hasOutputTarget() const override { return target; }
  bool target = false;
};

TEST(VideoRenderSink, DefaultsAndCrossCast) {
  CountingSink plain;
  auto frame = std::make_shared<VideoFrame>(2, 2, ARGB);
  EXPECT_FALSE(plain.preferDropFrame());
  plain.onReplayFrame(frame);  // a replay reaches onFrame by default
  EXPECT_EQ(plain.frames, 1);
  VideoRenderSink* sink = &plain;
  // Null is the normal answer for a sink without the extra interface, so a caller must test the
  // pointer before using it.
  EXPECT_EQ(dynamic_cast<VideoRenderTargetState*>(sink), nullptr);

  TargetSink withTarget;
  sink = &withTarget;
  auto* state = dynamic_cast<VideoRenderTargetState*>(sink);
  ASSERT_NE(state, nullptr);
  EXPECT_FALSE(state->hasOutputTarget());
}

TEST(DeviceInfo, IdThenName) {
  DeviceInfo info{"cam-1", "Front camera"};
  EXPECT_EQ(info.id, "cam-1");
  EXPECT_EQ(info.name, "Front camera");
}

}  // namespace
