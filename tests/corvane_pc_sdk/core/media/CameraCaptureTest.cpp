/*
 * Covers choosing a capture format and frame rate, listing cameras, starting and stopping a
 * capture, and asking for camera access. The format tests are plain tables that need no device.
 * The others use a fixture that sets an environment variable for the length of each test and
 * expects the test camera in the device list, so they can run without real hardware.
 */
#include "core/media/CameraDevices.h"
#include "core/media/MacVideoCapture.h"
#include "corvane/CameraAccess.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <cstdlib>

using namespace corvane;

namespace {

class CameraCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("CORVANE_TEST_CAMERA", "1", 1); }
  void TearDown() override { unsetenv("CORVANE_TEST_CAMERA"); }

  // Finds the test camera by its id, because its position shifts with the cameras the machine has.
  // The result is the index that start() takes, or -1 when it is not listed.
  static int testCameraIndex() {
    auto devices = MacListVideoCaptureDevices();
    auto it = std::find_if(devices.begin(), devices.end(), [](const DeviceInfo& d) { return d.id == kTestCameraId; });
    return it == devices.end() ? -1 : static_cast<int>(it - devices.begin());
  }
};

TEST(CaptureFormat, NearestFormatTable) {
  struct Case {
    std::vector<CaptureFormat> formats;
    int width, height, expected;
  };
  // In the tie, 600 and 680 are both 40 away from 640. A lone format is taken however far off it
  // is, and an empty list gives -1.
  const Case cases[] = {
      {{{1280, 720, 30}, {640, 360, 30}, {640, 480, 30}}, 640, 480, 2},
      {{{600, 480, 30}, {680, 480, 30}}, 640, 480, 0},  // a tie: the first listed
      {{{320, 240, 30}}, 1920, 1080, 0},
      {{}, 640, 480, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(chooseCaptureFormat(c.formats, c.width, c.height), c.expected);
}

TEST(CaptureFormat, FrameRateTable) {
  EXPECT_EQ(captureFrameRate({640, 480, 25}, 30), 25);
  // The device's rate caps the requested one after rounding: 25 stays 25, 29.97 counts as 30, and
  // 60 is held to the requested 30. A rate of 0 does not cap at all.
  EXPECT_EQ(captureFrameRate({640, 480, 29.97}, 30), 30);
  EXPECT_EQ(captureFrameRate({640, 480, 0}, 30), 30);
  EXPECT_EQ(captureFrameRate({640, 480, 60}, 30), 30);
}

TEST_F(CameraCaptureTest, TestCameraIsListedInNameOrder) {
  auto ordered = MacOrderedCaptureDevices();
  ASSERT_TRUE(ordered);
  ASSERT_GE(testCameraIndex(), 0);
  // The unique id breaks ties between cameras of the same name, so their order is defined too.
  EXPECT_TRUE(std::is_sorted(ordered->begin(), ordered->end(), [](const CaptureDevice& a, const CaptureDevice& b) {
    return a.name != b.name ? a.name < b.name : a.uniqueId < b.uniqueId;
  }));
  auto list = MacListVideoCaptureDevices();
  ASSERT_EQ(list.size(), ordered->size());
  EXPECT_EQ(list[testCameraIndex()].name, kTestCameraName);
}

TEST_F(CameraCaptureTest, StartPicksTheNearestFormatAndAdaptsTheSource) {
  const int index = testCameraIndex();
  ASSERT_GE(index, 0);
  MacVideoCapture capture;
  EXPECT_EQ(capture.source(), nullptr);
  ASSERT_TRUE(capture.start(index, 640, 480, 30, nullptr, nullptr));
  EXPECT_EQ(capture.format().width, 640);
  EXPECT_EQ(capture.format().height, 480);
  EXPECT_EQ(capture.frameRate(), 30);
  auto source = capture.source();
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->live());
  auto config = source->config();
  EXPECT_EQ(config.kind, rtc::VideoSourceConfig::Kind::kTestPattern);
  EXPECT_EQ(config.width, 640);
  EXPECT_EQ(config.height, 480);
  // A second start keeps the source and switches the format.
  ASSERT_TRUE(capture.start(index, 1200, 700, 15, nullptr, nullptr));
  EXPECT_EQ(capture.source(), source);
  // 1200x700 is not a format of its own here; the nearest one is 1280 wide.
  EXPECT_EQ(capture.format().width, 1280);
  EXPECT_EQ(source->config().fps, 15);
  capture.stop();
  // The source object outlives stop() and only ceases to be live.
  EXPECT_FALSE(source->live());
}

TEST_F(CameraCaptureTest, InvalidIndexFails) {
  const int count = static_cast<int>(MacListVideoCaptureDevices().size());
  MacVideoCapture capture;
  // The count is one past the last valid index.
  EXPECT_FALSE(capture.start(count, 640, 480, 30, nullptr, nullptr));
  EXPECT_FALSE(capture.start(-1, 640, 480, 30, nullptr, nullptr));
  EXPECT_EQ(capture.source(), nullptr);
}

TEST_F(CameraCaptureTest, AccessAnswerComesOnTheMainContext) {
  bool answered = false, granted = false;
  MacRequestCameraAccess([&](bool ok) {
    answered = true;
    granted = ok;
  });
  EXPECT_FALSE(answered) << "asynchronous";
  // The answer is delivered through the GLib main context, so nothing arrives until it is
  // iterated. FALSE means no blocking, so a missing answer ends the loop after 100 rounds instead
  // of hanging.
  for (int i = 0; i < 100 && !answered; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(answered);
  // Compared with the current status, so the test holds whether access is granted or not.
  EXPECT_EQ(granted, cameraAuthorizationStatus() == kAuthorized);
}

}  // namespace
