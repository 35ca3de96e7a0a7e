/*
 * Feeds VideoSendCounters hand-made frames and clock readings, then compares the SendStats that
 * stats(now) returns. Each test builds its own counters and passes the time in as an argument, so
 * no result depends on how fast the machine runs. Clock values are microseconds, written as
 * milliseconds times kMs; frame timestamps are a separate scale, used to pair an input with its
 * output or to space the frames.
 */
#include <gtest/gtest.h>

#include <vector>

#include "VideoSendCounters.h"

namespace rtc {
namespace {

constexpr int64_t kMs = 1000;

// A frame's size against the average of the frames before it.
struct HugeCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // or underscores.
  const char* name;
  std::vector<uint64_t> sizes;
  uint64_t huge;
};

const HugeCase kHugeCases[] = {
    {"TheFirstFrameHasNoAverage", {10000}, 0},
    {"TwoAndAHalfTimesIsHuge", {100, 100, 250}, 1},
    {"JustBelowIsNot", {100, 100, 249}, 0},
    // 700 is seven times the frames just before, not 2.5 times the 325 of all before.
    {"TheAverageHoldsEveryFrameBefore", {1000, 100, 100, 100, 700}, 0},
    {"AHugeFrameRaisesTheAverage", {100, 1000, 1000}, 1},                 // second 1000 against 550
};

// gtest finds this by argument lookup; without it a failing row would print as raw bytes.
void PrintTo(const HugeCase& row, std::ostream* out) { *out << row.name; }

class HugeFrameTest : public ::testing::TestWithParam<HugeCase> {};

TEST_P(HugeFrameTest, CountsFramesOfAtLeastTwoAndAHalfTimesTheAverage) {
  VideoSendCounters counters;
  int64_t now = 0;
  for (uint64_t size : GetParam().sizes) counters.encoderOutput(VideoSendCounters::kNoTimestamp, size, false, now += 33 * kMs);
  EXPECT_EQ(counters.stats(now).hugeFramesSent, GetParam().huge);
  EXPECT_EQ(counters.stats(now).framesEncoded, GetParam().sizes.size());
}

INSTANTIATE_TEST_SUITE_P(Sizes, HugeFrameTest, ::testing::ValuesIn(kHugeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VideoSendCountersTest, EncodeTimeMatchesEachOutputWithItsInput) {
  VideoSendCounters counters;
  counters.encoderInput(1000, 10 * kMs);
  counters.encoderInput(2000, 20 * kMs);  // dropped by the encoder
  counters.encoderInput(3000, 30 * kMs);
  counters.encoderOutput(1000, 10, true, 15 * kMs);
  // The matched pairs give 15 - 10 = 5 ms and 38 - 30 = 8 ms, the 0.013 s expected below. This
  // output passes over frame 2000, whose late output at 90 ms must not add 70 ms.
  counters.encoderOutput(3000, 10, false, 38 * kMs);
  // An output without an input (or without a timestamp) adds no time.
  counters.encoderOutput(2000, 10, false, 90 * kMs);
  counters.encoderOutput(VideoSendCounters::kNoTimestamp, 10, false, 95 * kMs);
  const SendStats stats = counters.stats(100 * kMs);
  EXPECT_DOUBLE_EQ(stats.totalEncodeTimeSec, 0.013);
  EXPECT_EQ(stats.framesEncoded, 4u);
  EXPECT_EQ(stats.keyFramesEncoded, 1u);
}

// Frames without timestamps count by their arrival.
TEST(VideoSendCountersTest, RatesCountTheFramesOfTheLastSecond) {
  VideoSendCounters counters;
  for (int i = 0; i < 90; ++i) {
    counters.sourceFrame(VideoSendCounters::kNoTimestamp, i * 33 * kMs);
    if (i % 2 == 0) counters.encoderOutput(VideoSendCounters::kNoTimestamp, 10, false, i * 33 * kMs);
  }
  // Frames 59 to 89 lie within 990 ms of the last one, which makes 31; the even ones among them,
  // 60 to 88, were also encoded, which makes 15.
  const int64_t last = 89 * 33 * kMs;
  EXPECT_EQ(counters.stats(last).sourceFramesPerSecond, 31);  // 1 s holds 30.3 frame intervals
  EXPECT_EQ(counters.stats(last).framesPerSecond, 15);
  EXPECT_EQ(counters.stats(last).sourceFrames, 90u);
  // The newest frame is now exactly 1 s old, which is already outside the window.
  EXPECT_EQ(counters.stats(last + 1000 * kMs).sourceFramesPerSecond, 0) << "a second without frames";
  EXPECT_EQ(counters.stats(last + 1000 * kMs).framesPerSecond, 0);
}

TEST(VideoSendCountersTest, RateFollowsTheTimestampsThroughABurst) {
  VideoSendCounters counters;
  // A 30 fps source held up for 1.5 s hands over its 45 frames at once.
  for (uint64_t i = 0; i < 45; ++i) counters.sourceFrame(i * 1'000'000'000 / 30, 1500 * kMs);
  // Counted by arrival, all 45 would fall in this second; by timestamp only the newest 30 do, and
  // 15 of those are left half a second later.
  EXPECT_EQ(counters.stats(1500 * kMs).sourceFramesPerSecond, 30);
  EXPECT_EQ(counters.stats(2000 * kMs).sourceFramesPerSecond, 15) << "half a second later";
  EXPECT_EQ(counters.stats(2500 * kMs).sourceFramesPerSecond, 0);
}

TEST(VideoSendCountersTest, ResolutionChangesCountNewSizesAfterTheFirst) {
  VideoSendCounters counters;
  counters.encoderSize(640, 360);
  counters.encoderSize(640, 360);
  EXPECT_EQ(counters.stats(0).resolutionChanges, 0u);
  counters.encoderSize(1280, 720);
  // Going back to an earlier size counts too: each size is compared with the one just before it.
  counters.encoderSize(640, 360);
  const SendStats stats = counters.stats(0);
  EXPECT_EQ(stats.resolutionChanges, 2u);
  EXPECT_EQ(stats.frameWidth, 640);
  EXPECT_EQ(stats.frameHeight, 360);
}

TEST(VideoSendCountersTest, FramesSentAndSourceSizeAreKept) {
  VideoSendCounters counters;
  counters.sourceSize(1280, 720);
  counters.frameSent();
  counters.frameSent();
  const SendStats stats = counters.stats(0);
  EXPECT_EQ(stats.framesSent, 2u);
  EXPECT_EQ(stats.sourceWidth, 1280);
  EXPECT_EQ(stats.sourceHeight, 720);
}

}  // namespace
}  // namespace rtc
