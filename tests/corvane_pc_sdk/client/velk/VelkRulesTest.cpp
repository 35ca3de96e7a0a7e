/*
 * Checks rules of the Velk back-end that need no live stream: how window touches map to the remote
 * picture, which pads a cached batch credential covers, the text of one fixed message, and how a
 * client behaves without a session or after a refused start. The credential test works on the
 * shared manager instance, so it clears that before and after.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingObserver.h"
#include "client/velk/VelkTouchMapping.h"
#include "client/velk/VelksdkClient.h"
#include "velk_bridge/VelksdkManager.h"

namespace corvane {
namespace {

TEST(VelkTouchMappingTest, WindowPointsToTheRemotePicture) {
  // In the square window the height limits the picture: 1000 * 1080 / 1920 is 562.5, cut to 562,
  // and x becomes 500 * 562 / 1000 = 281. In the row turned by 180 degrees both axes are mirrored:
  // 540 - 100 = 440 and 960 - 200 = 760.
  struct Case {
    VelkRemoteScreen screen;
    PhoneSession::TouchPoint point;
    PhoneSession::VideoPoint expected;
  } cases[] = {
      // No remote size yet: the point truncated, the window size.
      {{0, 0, 0, 0, 0}, {10.7f, 20.2f, 540, 960}, {10, 20, 540, 960}},
      {{1080, 1920, 0, 0, 0}, {270, 480, 540, 960}, {270, 480, 540, 960}},
      {{1080, 1920, 0, 0, 0}, {500, 500, 1000, 1000}, {281, 500, 562, 1000}},
      // Landscape window of a portrait phone: the picture turned (B).
      {{1080, 1920, 0, 0, 0}, {480, 270, 960, 540}, {270, 480, 540, 960}},
      // A phone turned to 90 degrees with a landscape frame in a landscape window: as it is.
      {{1080, 1920, 90, 1920, 1080}, {480, 270, 960, 540}, {480, 270, 960, 540}},
      // Turned 180: flipped.
      {{1080, 1920, 180, 0, 0}, {100, 200, 540, 960}, {440, 760, 540, 960}},
  };
  for (const auto& c : cases) {
    const auto got = mapVelkTouch(c.screen, c.point);
    // The rows have no names, so a failure prints the window point to show which one it was.
    EXPECT_EQ(got.x, c.expected.x) << c.point.x << "," << c.point.y;
    EXPECT_EQ(got.y, c.expected.y) << c.point.x << "," << c.point.y;
    EXPECT_EQ(got.frameWidth, c.expected.frameWidth) << c.point.x << "," << c.point.y;
    EXPECT_EQ(got.frameHeight, c.expected.frameHeight) << c.point.x << "," << c.point.y;
  }
}

TEST(VelksdkManagerTest, BatchCredentialsCoverOnlyTheirPads) {
  VelksdkManager& manager = VelksdkManager::getInstance();
  // The instance is shared by the process, so credentials cached earlier must not reach this test.
  manager.uninitialize();
  std::string token = "untouched";
  std::string access = "untouched";
  uint64_t count = 99;
  EXPECT_FALSE(manager.getBatchCredentialsFor({"A"}, token, access, count));
  // The count is set to zero even when the lookup fails; 99 proves that it was written.
  EXPECT_EQ(count, 0u);
  manager.cacheBatchCredentials("t", "", {"A"});
  // A is listed twice but counts once, hence the 2 expected below.
  manager.cacheBatchCredentials("t", "info", {"A", "A", "B"});
  EXPECT_TRUE(manager.getBatchCredentialsFor({"A", "B"}, token, access, count));
  EXPECT_EQ(token, "t");
  EXPECT_EQ(access, "info");
  EXPECT_EQ(count, 2u);
  token = "untouched";
  // One pad outside the batch fails the whole lookup, although A is covered, and the token keeps
  // its old value.
  EXPECT_FALSE(manager.getBatchCredentialsFor({"A", "C"}, token, access, count));
  EXPECT_EQ(token, "untouched");
  // An empty request isn't taken as covered by the batch.
  EXPECT_FALSE(manager.getBatchCredentialsFor({}, token, access, count));
  manager.uninitialize();
  EXPECT_FALSE(manager.getBatchCredentialsFor({"A"}, token, access, count));
}

TEST(VelksdkClientTest, StreamConnectedMessageIsTheAgentsText) {
  const std::string text = VelksdkClient::streamConnectedMessage();
  EXPECT_EQ(text.size(), 215u) << text;
  // The content is JSON inside a JSON string, so its quotes are escaped once more. The prefix
  // check and the exact length together catch changes at either end.
  EXPECT_EQ(text.rfind("{\"action\":0,\"content\":\"{\\\"type\\\":\\\"PullStreamConnected\\\"}\"", 0), 0u);
}

TEST(VelksdkClientTest, WithoutSessionNothingIsSentAndStopOnlyRecords) {
  PhoneConfig config;
  config.padCode = "pad-x";
  auto client = std::make_shared<VelksdkClient>(config);
  client->initCallbackContext();
  // No start came before, so these calls have no session to reach and must simply return.
  client->sendMessage("{\"touchType\":\"keystroke\",\"keyCode\":4}", false);
  client->sendMultiTouchEvent("p", 0, 1, 1, 10, 10);
  EXPECT_EQ(client->getCameraCount(), 0);
  std::string name, id;
  EXPECT_FALSE(client->getCameraInfo(0, name, id));
  EXPECT_EQ(client->getMicrophoneCount(), 0);
  client->startVideoCapture(0);
  client->stop();
  EXPECT_EQ(client->getEngineType(), 3);
  const auto display = client->getRemoteDisplayInfo();
  EXPECT_EQ(display.width, 0);
}

TEST(VelksdkClientTest, AStartThatEndsEarlyIsReportedForItsAttempt) {
  PhoneConfig config;
  config.padCode = "pad-y";
  config.eventUid = "attempt-y";
  auto client = std::make_shared<VelksdkClient>(config);
  client->initCallbackContext();
  fakes::RecordingObserver observer;
  // Must be set before start, since the failure is reported during that call.
  client->setSessionObserver(&observer);
  // Access information the library refuses.
  client->start("1300_token", "", "", "pad-y", "", "", "");
  // Read without waiting: the test requires that the report has been made by the time start
  // returns.
  const auto events = observer.events();
  // Exactly one event, so a plain onError beside the attempt's own would fail here; it also guards
  // the access to events[0].
  ASSERT_EQ(events.size(), 1u);
  // The line holds error 2, the library's code 100011 inside the JSON message, the eventUid from
  // the configuration and type 3.
  EXPECT_EQ(events[0],
            "onErrorForAttempt 2 {\"message\":\"velk_client_init failed: 100011\",\"request_id\":\"\"} attempt-y 3");
  client->stop();
}

}  // namespace
}  // namespace corvane
