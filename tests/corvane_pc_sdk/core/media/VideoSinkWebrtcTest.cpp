/*
 * Feeds synthetic I420 frames into VideoSinkWebrtc and checks what its render sinks receive.
 * Frames enter through OnFrame or deliverFrame, and recording sinks keep copies of the pixels so a
 * test can inspect them after the call has returned. The counters for received, converted and
 * delivered frames show where a frame stopped. The fixture replaces the clock with a plain number,
 * which lets the age limit on replays be tested without waiting. Tests that walk through a table
 * build a new sink per row, so counts and retained frames do not leak between rows.
 */
#include "core/media/VideoSinkWebrtc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace corvane;

namespace {

// A render sink that keeps a copy of what it was given.
class RecordingSink : public VideoRenderSink {
 public:
  // Live and replayed frames go to separate lists, so a test can tell a replay on attach from a
  // normal delivery.
  void onFrame(std::shared_ptr<VideoFrame>& frame) override { take(frame, frames); }
  void onReplayFrame(std::shared_ptr<VideoFrame>& frame) override { take(frame, replays); }
  bool preferDropFrame() const override {
    // Counting the question, not just the answer, lets a test see that the sink skipped it. The
    // counter is mutable because this method is const.
    ++dropAsked;
    return preferDrop;
  }

  struct Copy {
    int width, height;
    PixelFormat format;
    std::vector<uint8_t> pixels;
    bool hadToken;
  };
  std::vector<Copy> frames, replays;
  VideoDrawSize drawSize() const override { return drawn; }

  bool preferDrop = false;
  mutable int dropAsked = 0;
  // Left at its default, this stands for a sink that does not say how large it draws.
  VideoDrawSize drawn;

 private:
  // Copies the bytes of the first plane, since the ARGB picture is a single plane and size[0] is
  // its byte length. The token is reduced to a flag, so the copy does not keep it alive.
  static void take(std::shared_ptr<VideoFrame>& frame, std::vector<Copy>& into) {
    into.push_back({frame->width, frame->height, frame->format,
                    std::vector<uint8_t>(frame->data[0], frame->data[0] + frame->size[0]), frame->firstPaint != nullptr});
  }
};

// Adds the optional output target query. A plain RecordingSink lacks that interface and still gets
// frames, so a sink that cannot answer counts as having a target.
class TargetSink : public RecordingSink, public VideoRenderTargetState {
 public:
  bool hasOutputTarget() const override { return target; }
  bool target = true;
};

rtc::VideoFrame solidFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
  auto buffer = std::make_shared<rtc::I420Buffer>(width, height);
  // Chroma planes are half size, rounded up: a 4097x10 frame has chroma of 2049x5. The memset
  // calls below fill each plane as one block, so they rely on rows without padding.
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  std::memset(buffer->dataY(), y, size_t(width) * height);
  std::memset(buffer->dataU(), u, size_t(cw) * ch);
  std::memset(buffer->dataV(), v, size_t(cw) * ch);
  rtc::VideoFrame frame;
  frame.buffer = buffer;
  return frame;
}

struct SinkFixture : ::testing::Test {
  int64_t nowMs = 1'000'000;
  // The lambda reads nowMs at the time of each call, so a test moves the sink's clock by assigning
  // to the member.
  VideoSinkWebrtc sink{[this] { return nowMs; }};
};

using VideoSinkWebrtcTest = SinkFixture;

TEST_F(VideoSinkWebrtcTest, ConvertsToArgbBytesBgra) {
  RecordingSink render;
  sink.setVideoRenderSink(&render);
  // Video-range white and a saturated red (BT.601).
  sink.OnFrame(solidFrame(4, 2, 235, 128, 128));
  sink.OnFrame(solidFrame(4, 2, 81, 90, 240));
  ASSERT_EQ(render.frames.size(), 2u);
  const auto& white = render.frames[0];
  EXPECT_EQ(white.format, ARGB);
  EXPECT_EQ(white.width, 4);
  // Four bytes per pixel with no row padding: 4 x 4 x 2 = 32 bytes.
  EXPECT_EQ(white.pixels.size(), 4u * 4 * 2);
  // Video-range luma 235 should expand to about 255. The margin of 5 allows for rounding in the
  // conversion.
  for (int c = 0; c < 3; ++c) EXPECT_GE(white.pixels[c], 250) << "channel " << c;
  EXPECT_EQ(white.pixels[3], 255);
  const auto& red = render.frames[1].pixels;
  // The format is called ARGB, but in memory the bytes run blue, green, red, alpha. Swapped
  // channels would show up here, while the white frame could not reveal them.
  EXPECT_LT(red[0], 20);   // B
  EXPECT_LT(red[1], 20);   // G
  EXPECT_GT(red[2], 230);  // R
  EXPECT_EQ(sink.framesDelivered(), 2u);
}

TEST_F(VideoSinkWebrtcTest, ReceiverDecisionTable) {
  struct Case {
    const char* name;
    bool hasTarget;
    bool preferDrop;
    bool delivered;
    bool dropAsked;
  };
  const Case cases[] = {
      {"target, wants", true, false, true, true},
      {"no target", false, false, false, false},
      {"prefers drop", true, true, false, true},
  };
  for (const Case& c : cases) {
    // A new sink per row makes the counters start at zero, so the exact values below belong to one
    // frame.
    VideoSinkWebrtc local;
    TargetSink render;
    render.target = c.hasTarget;
    render.preferDrop = c.preferDrop;
    local.setVideoRenderSink(&render);
    local.OnFrame(solidFrame(8, 8, 16, 128, 128));
    EXPECT_EQ(!render.frames.empty(), c.delivered) << c.name;
    // In the "no target" row the drop question must not be asked at all, which fixes the order:
    // target first, drop preference second.
    EXPECT_EQ(render.dropAsked > 0, c.dropAsked) << c.name;
    EXPECT_EQ(local.conversions(), c.delivered ? 1u : 0u) << c.name << ": converted only for a receiver";
    EXPECT_EQ(local.framesReceived(), 1u) << c.name;
    // Preferring to drop does not make a sink count as absent; a missing target does.
    EXPECT_EQ(local.hasRenderer(), c.hasTarget) << c.name;
  }
  VideoSinkWebrtc none;
  none.OnFrame(solidFrame(8, 8, 16, 128, 128));
  EXPECT_EQ(none.conversions(), 0u);
  EXPECT_FALSE(none.hasRenderer());
}

TEST_F(VideoSinkWebrtcTest, OverlayGetsTheSameFrame) {
  RecordingSink render, overlay;
  sink.setVideoRenderSink(&render);
  sink.setOverlayRenderSink(&overlay);
  sink.OnFrame(solidFrame(16, 8, 100, 128, 128));
  EXPECT_EQ(render.frames.size(), 1u);
  EXPECT_EQ(overlay.frames.size(), 1u);
  EXPECT_EQ(sink.conversions(), 1u) << "one conversion for both sinks";
  // The main sink gone, the overlay still receives.
  sink.setVideoRenderSink(nullptr);
  // The picture must reach the overlay even though no main sink is attached, so neither sink may
  // depend on the other.
  sink.OnFrame(solidFrame(16, 8, 100, 128, 128));
  EXPECT_EQ(overlay.frames.size(), 2u);
}

TEST_F(VideoSinkWebrtcTest, ScaledDownToWhatTheSinksDraw) {
  // Expected sizes follow three rules. The picture is scaled to the larger of the drawn sizes, is
  // not enlarged beyond its own size, and stays at full size if one attached sink gives no size.
  // For example, a drawn size of 320x569 yields 320x570, because the odd height is rounded up to
  // even.
  struct Case {
    const char* name;
    VideoDrawSize main, overlay;
    bool withOverlay;
    int width, height;
  };
  // A 720x1280 picture; sizes round up to even.
  const Case cases[] = {
      {"sink does not say", {}, {}, false, 720, 1280},
      {"drawn smaller", {320, 569}, {}, false, 320, 570},
      {"drawn larger", {1080, 1920}, {}, false, 720, 1280},
      {"drawn as it comes", {720, 1280}, {}, false, 720, 1280},
      {"the larger of two", {160, 285}, {360, 640}, true, 360, 640},
      {"one of two does not say", {160, 285}, {}, true, 720, 1280},
  };
  for (const Case& c : cases) {
    VideoSinkWebrtc local;
    RecordingSink render, overlay;
    render.drawn = c.main;
    overlay.drawn = c.overlay;
    local.setVideoRenderSink(&render);
    // The overlay is attached only where the row asks for it; an attached overlay with an empty
    // size would force the full picture.
    if (c.withOverlay) local.setOverlayRenderSink(&overlay);
    local.OnFrame(solidFrame(720, 1280, 235, 128, 128));
    ASSERT_EQ(render.frames.size(), 1u) << c.name;
    const auto& got = render.frames[0];
    EXPECT_EQ(got.width, c.width) << c.name << ": the frame came " << got.width << "x" << got.height;
    EXPECT_EQ(got.height, c.height) << c.name << ": the frame came " << got.width << "x" << got.height;
    EXPECT_EQ(got.pixels.size(), size_t(4) * c.width * c.height) << c.name;
    // Looks at the blue, green and red bytes of the very last pixel, which stays white only if the
    // scaled picture was filled to its end.
    for (int c2 = 0; c2 < 3; ++c2) EXPECT_GE(got.pixels[got.pixels.size() - 4 + c2], 250) << c.name << ": white kept";
  }
}

TEST_F(VideoSinkWebrtcTest, ScaledPictureKeepsItsPlaces) {
  // Left half black, right half white, scaled 4x down: the halves stay halves.
  auto buffer = std::make_shared<rtc::I420Buffer>(64, 32);
  // A 64x32 picture has 32x16 chroma planes, and 128 is neutral, so only luma decides between
  // black and white.
  std::memset(buffer->dataU(), 128, size_t(32) * 16);
  std::memset(buffer->dataV(), 128, size_t(32) * 16);
  for (int row = 0; row < 32; ++row) {
    // Rows are 64 bytes apart: the first 32 bytes get video-range black (16), the other 32 get
    // white (235).
    std::memset(buffer->dataY() + row * 64, 16, 32);
    std::memset(buffer->dataY() + row * 64 + 32, 235, 32);
  }
  rtc::VideoFrame frame;
  frame.buffer = buffer;
  RecordingSink render;
  render.drawn = {16, 8};
  sink.setVideoRenderSink(&render);
  sink.OnFrame(frame);
  ASSERT_EQ(render.frames.size(), 1u);
  const auto& got = render.frames[0];
  ASSERT_EQ(got.width, 16);
  // Columns 7 and 8 touch the edge and may blend when scaled, so the samples stay at least one
  // column away from it.
  for (int x : {0, 6, 9, 15}) {
    // Reads the green byte in row 4 of the 16 pixel wide result. For x = 6 the index is 4 x (64 +
    // 6) + 1 = 281.
    const uint8_t green = got.pixels[size_t(4) * (4 * 16 + x) + 1];
    if (x < 8) EXPECT_LT(green, 20) << "column " << x << " should be black, is " << int(green);
    else EXPECT_GT(green, 235) << "column " << x << " should be white, is " << int(green);
  }
}

TEST_F(VideoSinkWebrtcTest, ReplayWithinFiveSecondsOnly) {
  sink.setRetainLastFrame(true);
  sink.OnFrame(solidFrame(32, 16, 235, 128, 128));
  // The limit is inclusive: a frame aged exactly 5000 ms is replayed, one aged 5001 ms is not.
  for (int64_t age : {0, 5000, 5001}) {
    SCOPED_TRACE(age);
    const int64_t framedAt = nowMs;
    nowMs = framedAt + age;
    RecordingSink late;
    // Attaching is what triggers the replay, and it happens within this call, so the result can be
    // checked right after it.
    sink.setVideoRenderSink(&late);
    EXPECT_EQ(late.replays.size(), age <= 5000 ? 1u : 0u);
    EXPECT_TRUE(late.frames.empty());
    if (!late.replays.empty()) {
      EXPECT_EQ(late.replays[0].width, 32);
      EXPECT_FALSE(late.replays[0].hadToken);
    }
    sink.setVideoRenderSink(nullptr);
    // Puts the clock back so that each age is measured from the same frame. Without this the third
    // round would test an age of 10001.
    nowMs = framedAt;
  }
}

TEST_F(VideoSinkWebrtcTest, NoReplayWithoutRetainingOrAfterSwitchingItOff) {
  // Retaining is still off here, so this frame must not turn up when a sink attaches later.
  sink.OnFrame(solidFrame(8, 8, 16, 128, 128));
  RecordingSink first;
  sink.setVideoRenderSink(&first);
  EXPECT_TRUE(first.replays.empty());
  sink.setRetainLastFrame(true);
  sink.OnFrame(solidFrame(8, 8, 16, 128, 128));
  // Switching off must also discard the frame already kept, not just stop keeping new ones.
  sink.setRetainLastFrame(false);
  RecordingSink second;
  sink.setVideoRenderSink(&second);
  EXPECT_TRUE(second.replays.empty());
}

TEST_F(VideoSinkWebrtcTest, ReplayShowsTheNewSizeAfterAChange) {
  sink.setRetainLastFrame(true);
  sink.OnFrame(solidFrame(8, 8, 16, 128, 128));
  sink.OnFrame(solidFrame(20, 10, 16, 128, 128));
  RecordingSink late;
  sink.setVideoRenderSink(&late);
  ASSERT_EQ(late.replays.size(), 1u);
  EXPECT_EQ(late.replays[0].width, 20);
  EXPECT_EQ(late.replays[0].height, 10);
}

TEST_F(VideoSinkWebrtcTest, SizeLimits) {
  RecordingSink render;
  sink.setVideoRenderSink(&render);
  // The limit applies to each side, not to the area: 4096x4096 passes, while 4097x10 is refused
  // despite having far fewer pixels. The refused frame still counts as received.
  sink.OnFrame(solidFrame(4096, 4096, 16, 128, 128));
  sink.OnFrame(solidFrame(4097, 10, 16, 128, 128));
  ASSERT_EQ(render.frames.size(), 1u);
  EXPECT_EQ(render.frames[0].width, 4096);
  EXPECT_EQ(sink.framesReceived(), 2u);
  EXPECT_EQ(sink.framesDelivered(), 1u);
  // Too large to retain either.
  sink.setRetainLastFrame(true);
  sink.setVideoRenderSink(nullptr);
  sink.OnFrame(solidFrame(4097, 10, 16, 128, 128));
  RecordingSink late;
  sink.setVideoRenderSink(&late);
  EXPECT_TRUE(late.replays.empty());
}

TEST_F(VideoSinkWebrtcTest, CallbacksAndFirstPaintToken) {
  int firstFrames = 0, nextFrames = 0;
  sink.onFirstFrame = [&](int width, int height, std::string_view label) {
    ++firstFrames;
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(label, "probe");
  };
  sink.onNextFrame = [&] { ++nextFrames; };
  RecordingSink render;
  sink.setVideoRenderSink(&render);
  auto token = std::make_shared<FirstVideoPaint>();
  sink.setFirstPaint(token);
  // The label given here is the one onFirstFrame expects. Two deliveries must produce one
  // first-frame call and one next-frame call.
  EXPECT_TRUE(sink.deliverFrame(solidFrame(8, 4, 16, 128, 128), "probe"));
  EXPECT_TRUE(sink.deliverFrame(solidFrame(8, 4, 16, 128, 128), "probe"));
  EXPECT_EQ(firstFrames, 1);
  EXPECT_EQ(nextFrames, 1) << "the next-frame callback is one-shot";
  EXPECT_TRUE(render.frames[0].hadToken);
  // Marking the token painted stands in for a renderer that has shown its first picture; frames
  // after that carry no token.
  token->painted = true;
  sink.OnFrame(solidFrame(8, 4, 16, 128, 128));
  EXPECT_FALSE(render.frames[2].hadToken) << "a painted token is not handed on";
  render.preferDrop = true;
  // The return value tells whether the frame was delivered, so a sink that prefers to drop makes
  // it false.
  EXPECT_FALSE(sink.deliverFrame(solidFrame(8, 4, 16, 128, 128), ""));
}

}  // namespace
