/*
 * Drives the phone client's input calls against a scripted session and checks the messages and
 * calls that reach it. Each test starts a session through the fixture, in some cases after setting
 * the rig's prepare hook to give that session a frame size or devices, then calls the client and
 * reads what the session recorded. Client work may finish after a call returns, so the tests drain
 * the rig or wait for a message count before they look. Hold and shake timers follow the rig's
 * manual clock, so they run only when a test advances it.
 */
#include "support/ClientTest.h"

#include <rtc/TaskThread.h>

using namespace corvane;
using namespace corvane::fakes;

namespace {

class PhoneClientInput : public ClientTest {};

// A press at view point (180, 320) in a 360x640 view over a 1080x1920 frame: x is 180 / 360 * 1080
// = 540 and y is 320 / 640 * 1920 = 960. It is matched as text, so key order and the six decimals
// count too.
const char* const kPressAt540 =
    "{\"action\":0,\"coords\":[{\"orientation\":0.005000,\"pressure\":0.650000,\"size\":0.065000,\"toolMajor\":145,"
    "\"toolMinor\":115,\"touchMajor\":145,\"touchMinor\":115,\"x\":540.000000,\"y\":960.000000}],\"heightPixels\":1920,"
    "\"isOpenScreenFollowRotation\":false,\"pointCount\":1,\"properties\":[{\"id\":0,\"toolType\":1}],\"t\":5000000,"
    "\"touchType\":\"gesture\",\"widthPixels\":1080}";

TEST_F(PhoneClientInput, TouchesBeforeASessionAreDroppedWhileKeysWait) {
  client().sendTouchEvent(0, 10, 10, 360, 640);
  client().sendSwipe(0, 10, 10, 360, 640, 1);
  client().sendMultiEvent("a", 0, 10, 10, 360, 640);
  client().sendInputText("pod", "not queued");
  client().sendKeyCode(4);
  // The calls may still be in progress when they return, so the queue is counted only after a
  // drain. Of the five, only the key press is queued.
  rig_->drain();
  EXPECT_EQ(client().queuedMessages(), 1u);
  auto session = startSession("PC0001", "uid-i");
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->messages(), std::vector<std::string>{"{\"keyCode\":4,\"touchType\":\"keystroke\"}\n"});
  EXPECT_TRUE(session->userMessages().empty());
}

// A press is held back while the finger stays close to it. The move ends at x = 184 / 360 * 1080 =
// 552, 12 px from the press at 540, so nothing leaves until the release, and then as a single
// gestureBatch.
TEST_F(PhoneClientInput, TapLeavesAsOneBatchWhereTheSessionTakesBatches) {
  rig_->prepare = [](ScriptedSession& s) {
    s.frameWidth = 1080;
    s.frameHeight = 1920;
    s.gestureBatch = true;
  };
  auto session = startSession("PC0004", "uid-t");
  ASSERT_NE(session, nullptr);
  // The view is the frame at a third of its size: 12 view px are 36 frame px, so map 4 px.
  client().sendTouchEvent(0, 180, 320, 360, 640);
  client().sendTouchEvent(2, 184, 320, 360, 640);  // 12 mapped px: still held
  client().sendTouchEvent(1, 184, 320, 360, 640);
  ASSERT_TRUE(session->waitForMessages(1));
  // Without this drain a second message still on its way would escape the count of one.
  rig_->drain();
  const auto messages = session->messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("{\"touchType\":\"gestureBatch\",\"events\":[", 0), 0u);
  EXPECT_NE(messages[0].find(kPressAt540), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("\"action\":2,"), std::string::npos);
  EXPECT_NE(messages[0].find("\"x\":552.000000"), std::string::npos);
}

TEST_F(PhoneClientInput, FarMoveReleasesTheHoldAndAHeldPressLeavesOnItsTimer) {
  rig_->prepare = [](ScriptedSession& s) {
    s.frameWidth = 1080;
    s.frameHeight = 1920;
  };
  auto session = startSession("PC0001", "uid-t");
  ASSERT_NE(session, nullptr);
  client().sendTouchEvent(0, 180, 320, 360, 640);
  client().sendTouchEvent(2, 185, 320, 360, 640);  // 15 mapped px: press and move go now
  ASSERT_TRUE(session->waitForMessages(2));
  client().sendTouchEvent(1, 185, 320, 360, 640);
  ASSERT_TRUE(session->waitForMessages(3));
  EXPECT_EQ(session->messages()[0], kPressAt540);

  client().sendTouchEvent(0, 10, 10, 360, 640);
  // The press has to be handled before the clock moves, so that its hold starts at the current
  // time. Nothing leaves at 179 ms; at 179 + 1 = 180 ms the press goes out with x = 10 / 360 *
  // 1080 = 30.
  rig_->drain();
  rig_->time.advance(179);
  rig_->drain();
  EXPECT_EQ(session->messages().size(), 3u);
  rig_->time.advance(1);
  ASSERT_TRUE(session->waitForMessages(4));
  EXPECT_NE(session->messages()[3].find("\"x\":30.000000"), std::string::npos);
}

TEST_F(PhoneClientInput, ANewAttemptVoidsThePendingHoldTimer) {
  auto session = startSession("PC0001", "uid-1");
  ASSERT_NE(session, nullptr);
  client().sendTouchEvent(0, 10, 10, 360, 640);
  rig_->drain();
  // A new attempt disarms the hold timer but keeps the held press. The clock then moves 200 ms,
  // past the 180 ms hold, without a message, and the later release sends the press and itself, two
  // in all, to this same session.
  start("PC0001", "uid-2");
  ASSERT_TRUE(rig_->waitForHttpIdle());
  rig_->time.advance(200);
  rig_->drain();
  EXPECT_TRUE(session->messages().empty()) << "the old attempt's timer does nothing";
  client().sendTouchEvent(1, 10, 10, 360, 640);  // the release flushes what is held
  ASSERT_TRUE(session->waitForMessages(2));
}

TEST_F(PhoneClientInput, ShakeSendsFourStepsAHundredMillisecondsApart) {
  auto session = startSession("PC0001", "uid-s");
  ASSERT_NE(session, nullptr);
  client().shake();
  ASSERT_TRUE(session->waitForMessages(3));
  rig_->drain();
  EXPECT_EQ(session->messages().size(), 3u);
  // Each pass checks both sides of the gap: in step 1 the count is still 3 after 99 ms and reaches
  // 6 one millisecond later. The drain at 99 ms lets a step that came too early show up.
  for (int step = 1; step < 4; ++step) {
    rig_->time.advance(99);
    rig_->drain();
    EXPECT_EQ(session->messages().size(), 3u * step);
    rig_->time.advance(1);
    ASSERT_TRUE(session->waitForMessages(3u * (step + 1)));
  }
  const auto messages = session->messages();
  // The sensor reading is a JSON text with its own newline, carried as a string inside the outer
  // message, hence the doubled escapes.
  EXPECT_EQ(messages[0],
            "{\"content\":\"{\\\"sensorType\\\":\\\"gyroscope\\\",\\\"type\\\":\\\"sdkSensor\\\",\\\"x\\\":"
            "18.140407562255859,\\\"y\\\":-13.018726348876953,\\\"z\\\":14.384073257446289}\\n\",\"touchType\":"
            "\"eventSdk\"}\n");
  EXPECT_NE(messages[1].find("gravity"), std::string::npos);
  EXPECT_NE(messages[2].find("acceleration"), std::string::npos);
  // Four steps of three messages make 12, so index 11 is the acceleration of the last step.
  EXPECT_NE(messages[11].find("\\\"x\\\":13.803863525390625,"), std::string::npos) << messages[11];
  EXPECT_NE(messages[11].find("acceleration"), std::string::npos);
}

TEST_F(PhoneClientInput, ControlMessagesAndSessionCalls) {
  auto session = startSession("PC0004", "uid-c");
  ASSERT_NE(session, nullptr);
  client().screenshot(true);
  client().screenshot(false);
  client().enableAudio(true);
  client().enableVideo(false);
  client().volumeUp();
  client().volumeDown();
  client().sendInputText("pod-9", "hello");
  client().publishStream(2);
  client().unPublishStream(2);
  client().startVideoCapture(1);
  client().stopVideoCapture();
  client().startAudioCapture(0);
  client().startAudioCaptureByDeviceId("mic-0");
  client().stopAudioCapture();
  client().pauseEventSync();
  client().resumeEventSync();
  rig_->drain();
  const auto messages = session->messages();
  // The volume keys are the last of six, so the calls after volumeDown add nothing here: the input
  // text goes to the user messages behind its pod id, and the stream and capture calls go to the
  // session's own methods.
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages[0], messages[1]) << "the local flag changes nothing";
  EXPECT_EQ(messages[4], "{\"keyCode\":24,\"touchType\":\"keystroke\"}\n");
  EXPECT_EQ(messages[5], "{\"keyCode\":25,\"touchType\":\"keystroke\"}\n");
  EXPECT_EQ(session->userMessages(),
            std::vector<std::string>{"pod-9|{\"action\":1,\"keyCode\":1,\"text\":\"hello\",\"touchType\":\"inputBox\"}\n"});
  for (const char* call : {"enableAudio 1", "enableVideo 0", "publishStream 2", "unPublishStream 2",
                           "startVideoCapture 1", "stopVideoCapture", "startAudioCapture 0",
                           "startAudioCaptureByDeviceId mic-0", "stopAudioCapture", "pauseEventSync", "resumeEventSync"})
    EXPECT_TRUE(session->called(call)) << call;
}

TEST_F(PhoneClientInput, VelkTakesMultiTouchItselfOthersGetPointerMessages) {
  struct Case {
    const char* pad;
    bool velk;
  };
  const Case cases[] = {{"PC0003", true}, {"PC0001", false}};
  for (const auto& c : cases) {
    // The client goes before the rig it was made from. The fresh rig starts with no sessions, so
    // startSession can wait for the first one again.
    client_.reset();
    rig_ = std::make_unique<ClientRig>(*emulator_);
    auto session = startSession(c.pad, "uid-m");
    ASSERT_NE(session, nullptr);
    client().sendMultiEvent("a", 0, 10, 20, 360, 640);
    client().sendMultiEvent("b", 0, 30, 40, 360, 640);
    rig_->drain();
    // Velk receives the view coordinates and view size unscaled. For the other type the client
    // combines the fingers itself: the second press leaves as action 261 although the caller
    // passed 0, and it reports both pointers.
    if (c.velk) {
      EXPECT_TRUE(session->messages().empty());
      EXPECT_TRUE(session->called("sendMultiTouchEvent b 0 30 40 360 640"));
    } else {
      ASSERT_EQ(session->messages().size(), 2u);
      EXPECT_NE(session->messages()[1].find("\"action\":261,"), std::string::npos);
      EXPECT_NE(session->messages()[1].find("\"pointCount\":2,"), std::string::npos);
    }
  }
}

TEST_F(PhoneClientInput, DeviceQueriesWaitForTheSignallingThread) {
  // With no session the count is 0, and a failed lookup leaves the output strings as they were.
  EXPECT_EQ(client().getCameraCount(), 0);
  std::string name = "unchanged", id = "unchanged";
  EXPECT_FALSE(client().getCameraInfo(0, name, id));
  EXPECT_EQ(name, "unchanged");
  rig_->prepare = [](ScriptedSession& s) {
    s.cameras = 2;
    s.microphones = 1;
  };
  for (const char* pad : {"PC0001", "PC0004"}) {
    client_.reset();
    rig_->prepare = [](ScriptedSession& s) {
      s.cameras = 2;
      s.microphones = 1;
    };
    // The rig is kept between passes, so the number of sessions made so far is the index of the
    // next one. Devices count from 0: with two cameras, index 1 is the last and index 2 is
    // refused.
    ASSERT_NE(startSession(pad, "uid-q", rig_->sessions().size()), nullptr);
    EXPECT_EQ(client().getCameraCount(), 2) << pad;
    EXPECT_TRUE(client().getCameraInfo(1, name, id));
    EXPECT_EQ(name, "camera 1");
    EXPECT_EQ(id, "cam-1");
    EXPECT_FALSE(client().getCameraInfo(2, name, id));
    EXPECT_EQ(client().getMicrophoneCount(), 1);
    EXPECT_TRUE(client().getMicrophoneInfo(0, name, id));
    EXPECT_EQ(id, "mic-0");
    // On the signalling thread itself the queries answer directly.
    EXPECT_EQ(rig_->signaling()->blockingCall([this] { return client_->getMicrophoneCount(); }), 1);
  }
}

}  // namespace
