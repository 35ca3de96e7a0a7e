/*
 * Checks how a touch in the window becomes a point in the phone's picture, with bars removed and
 * the picture turned when window and phone differ in orientation.
 */
#include "client/bytertc/RoomTouchMapping.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

struct TouchCase {
  PhoneScreenGeometry screen;
  float x, y;
  int viewWidth, viewHeight;
  PhoneSession::VideoPoint expected;
};

// For 1080x2400 in a 540x960 view the expected picture width is 431, so each bar is (540 - 431) /
// 2 = 54.5 and x = 100 becomes 45.5, cut to 45. Without a known screen the touch only loses its
// fractions.
TEST(RoomTouchMapping, LetterboxedAndTurned) {
  const TouchCase cases[] = {
      {{1080, 1920, 0}, 270, 480, 540, 960, {270, 480, 540, 960}},
      {{1080, 1920, 0}, 640, 360, 1280, 720, {360, 640, 720, 1280}},
      {{1920, 1080, 270}, 270, 480, 540, 960, {480, 270, 960, 540}},
      {{1080, 2400, 0}, 100, 200, 540, 960, {45, 200, 431, 960}},
      {{0, 0, 0}, 10.7f, 20.2f, 540, 960, {10, 20, 540, 960}},  // no geometry yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height) + " view " +
                 std::to_string(c.viewWidth) + "x" + std::to_string(c.viewHeight));
    PhoneSession::TouchPoint point;
    point.x = c.x;
    point.y = c.y;
    point.viewWidth = c.viewWidth;
    point.viewHeight = c.viewHeight;
    const auto mapped = mapRoomTouch(point, c.screen);
    EXPECT_EQ(mapped.x, c.expected.x);
    EXPECT_EQ(mapped.y, c.expected.y);
    EXPECT_EQ(mapped.frameWidth, c.expected.frameWidth);
    EXPECT_EQ(mapped.frameHeight, c.expected.frameHeight);
  }
}

}  // namespace
