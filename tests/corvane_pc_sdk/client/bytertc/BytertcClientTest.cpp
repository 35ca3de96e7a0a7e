/*
 * Drives a BytertcClient directly through its room callbacks and through start and stop, with no
 * room service to join, and reads the outcome from a recording observer. Messages count only when
 * their sender is the pad code given at construction, and a screen message both raises an event
 * and sets the geometry that touch mapping uses. Devices can be listed only after start has
 * created an engine. Engines live in a process-wide manager, so stop has to take the phone out of
 * it.
 */
#include "client/bytertc/BytertcClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytertc/VideoEngineManager.h"
#include "client/SessionBackends.h"
#include "support/RecordingObserver.h"

using namespace corvane;

namespace {

PhoneConfig phone(const std::string& padCode) {
  PhoneConfig config;
  config.padCode = padCode;
  return config;
}

// The data member is itself JSON text inside a string, hence the escaped quotes. The call with
// 1920, 1080 and false carries {"width":1920,"height":1080,"isVertical":false}.
std::string refreshUi(int width, int height, bool vertical) {
  return R"({"key":"refreshUiType","data":"{\"width\":)" + std::to_string(width) + R"(,\"height\":)" +
         std::to_string(height) + R"(,\"isVertical\":)" + (vertical ? "true" : "false") + R"(}"})";
}

struct BytertcClientTest : ::testing::Test {
  std::shared_ptr<BytertcClient> client = std::make_shared<BytertcClient>(phone("pad-1"));
  fakes::RecordingObserver observer;
  void SetUp() override { client->setSessionObserver(&observer); }
};

TEST_F(BytertcClientTest, OnlyThePhoneSetsTheScreen) {
  client->onRoomMessage("someone-else", refreshUi(1920, 1080, false));
  EXPECT_TRUE(observer.events().empty());
  // A width of 0 means no screen has been reported yet, so the stranger's message was neither
  // announced nor stored.
  EXPECT_EQ(client->getRemoteDisplayInfo().width, 0);
  client->onUserMessage("someone-else", R"({"key":"inputAdb","data":"{\"content\":\"x\"}"})");
  EXPECT_TRUE(observer.events().empty());

  client->onRoomMessage("pad-1", refreshUi(1920, 1080, false));
  // A message with isVertical false is reported as rotation 270, which also sets swapped in the
  // display info.
  EXPECT_EQ(observer.events(), std::vector<std::string>{"onScreenChange 1920 1080 270"});
  const auto display = client->getRemoteDisplayInfo();
  EXPECT_EQ(display.width, 1920);
  EXPECT_EQ(display.height, 1080);
  EXPECT_EQ(display.rotation, 270);
  EXPECT_TRUE(display.swapped);
  EXPECT_TRUE(display.orientationKnown);
  // The view is upright and the phone is landscape, so the picture is turned to fill it and the
  // frame becomes 960 wide. The view's centre (270, 480) must stay the centre, which gives x =
  // 480.
  PhoneSession::TouchPoint point;
  point.x = 270;
  point.y = 480;
  point.viewWidth = 540;
  point.viewHeight = 960;
  const auto mapped = client->mapTouchToVideo(point);
  EXPECT_EQ(mapped.x, 480);
  EXPECT_EQ(mapped.frameWidth, 960);
}

TEST_F(BytertcClientTest, RoomEventsReachTheObserverUntilItIsCleared) {
  client->onNetworkQuality(R"({"rtt":0,"lossRate":-1.000000})");
  client->onRoomError(-1001);
  client->onTokenWillExpire();
  client->onVideoCaptureResult(3, "cam");
  // Clearing the observer must cut off later events: -1002 is raised after this and is missing
  // from the expected list.
  client->setSessionObserver(nullptr);
  client->onRoomError(-1002);
  EXPECT_EQ(observer.events(), (std::vector<std::string>{R"(onNetworkQuality {"rtt":0,"lossRate":-1.000000})",
                                                         "onRoomError -1001", "onTokenWillExpire",
                                                         "onVideoCaptureResult 3 cam"}));
  EXPECT_EQ(client->getEngineType(), 1);
}

TEST_F(BytertcClientTest, AStartWithoutARoomServiceIsOneRoomErrorAndStopLetsGo) {
  client->start("app", "room-1", "token", "user-1", "", "", "");
  ASSERT_TRUE(observer.waitFor("onRoomError -1001"));
  client->stop();
  // A second stop must be harmless and raise no further event.
  client->stop();
  // Asking the manager for an engine under another name gives a way to look up the phone after the
  // client has let go.
  auto again = VideoEngineManager::getInstance().getRtcEngine("app", "other");
  EXPECT_FALSE(again->isExist("pad-1"));
  EXPECT_EQ(observer.events(), std::vector<std::string>{"onRoomError -1001"});
  // The manager outlives the test, so the engine made for the lookup is removed by hand.
  VideoEngineManager::getInstance().removeRtcEngine("other");
}

TEST_F(BytertcClientTest, CamerasAndMicrophonesAreTheEnginesOnceStarted) {
  // The filler text shows whether a lookup wrote to its out parameters.
  std::string name = "untouched", id = "untouched";
  EXPECT_EQ(client->getCameraCount(), 0);
  EXPECT_EQ(client->getMicrophoneCount(), 0);
  EXPECT_FALSE(client->getCameraInfo(0, name, id));
  EXPECT_FALSE(client->getMicrophoneInfo(0, name, id));
  client->startVideoCapture(0);  // no engine yet: nothing
  client->start("app", "room-2", "token", "user-1", "", "", "");
  // The join fails for want of a room service, yet the engine exists by then and can list devices.
  ASSERT_TRUE(observer.waitFor("onRoomError -1001"));
  EXPECT_GE(client->getCameraCount(), 1);
  EXPECT_GE(client->getMicrophoneCount(), 1);
  EXPECT_TRUE(client->getCameraInfo(0, name, id));
  EXPECT_NE(id, "untouched");
  EXPECT_TRUE(client->getMicrophoneInfo(0, name, id));
  client->stop();
}

TEST(SessionBackends, StreamTypeOneIsTheByteRtcSession) {
  auto session = sessionBackends().create(1, phone("pad-9"));
  ASSERT_TRUE(session);
  EXPECT_EQ(session->getEngineType(), 1);
  // The session must also offer RoomTokenUpdate, which callers can find only by a cast from the
  // general session type.
  EXPECT_TRUE(dynamic_cast<RoomTokenUpdate*>(session.get()));
}

}  // namespace
