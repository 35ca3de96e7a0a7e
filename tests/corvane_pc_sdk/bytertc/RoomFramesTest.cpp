// Frames of the room and public-stream endpoints that are not JSON the
// framework can take: each is dropped and the socket goes on, so the frame
// after it still becomes an event.
#include <bytertc/RTCRoom.h>
#include <bytertc/RTCVideo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "support/TestRoomServer.h"

using corvane::test::TestRoomServer;

namespace {

// Records the events of a room and an engine; waitFor() blocks until one arrives.
class Events : public bytertc::IRTCRoomEventHandler, public bytertc::IRTCVideoEventHandler {
 public:
  void onUserJoined(const bytertc::UserInfo& user, int) override { add(std::string("joined ") + user.uid); }
  void onPlayPublicStreamResult(const char* stream, bytertc::PublicStreamErrorCode code) override {
    add(std::string("played ") + stream + " " + std::to_string(int(code)));
  }

  // Searches the whole list on each wake-up, so an event that came before the call counts as well;
  // false after 20 seconds.
  bool waitFor(const std::string& event) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const auto& e : list_)
        if (e == event) return true;
      return false;
    });
  }
  std::string all() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (const auto& e : list_) out += "[" + e + "] ";
    return out;
  }

 private:
  void add(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    list_.push_back(std::move(event));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> list_;
};

// nested(2) gives "[[]]": balanced and valid JSON, so depth is the one thing that can make it
// unreadable.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Texts JsonCpp would throw for: too deep, alone or inside a frame.
const std::vector<std::string> kHostileFrames = {
    std::string(1001, '['),
    nested(1001),
    R"({"type":"userJoined","uid":"deep","extra":)" + std::string(1001, '['),
    R"({"type":"roomMessage","message":"m","extra":)" + nested(5000) + "}",
};

// The engine holds a pointer to events and talks to server, so TearDown() ends it before these
// members are destroyed.
struct RoomFramesTest : ::testing::Test {
  TestRoomServer server;
  Events events;
  bytertc::IRTCVideo* engine = nullptr;

  void SetUp() override {
    const std::string base = "ws://" + server.address();
    // Both addresses are set before the engine is made, so they are in place whenever it reads
    // them; the 1 replaces a value already in the environment.
    setenv("ORVO_BYTERTC_ROOM_URL", (base + "/room").c_str(), 1);
    setenv("ORVO_BYTERTC_PUBLIC_URL", (base + "/public").c_str(), 1);
    engine = bytertc::createRTCVideoMulti("app", &events, "{}");
    ASSERT_NE(engine, nullptr);
  }
  void TearDown() override {
    // gtest runs TearDown() even when an assertion in SetUp() failed, and then engine may be null.
    if (engine) bytertc::destroyRTCVideoMulti(engine);
    // Keeps later tests in this process from being sent to a server that has gone.
    unsetenv("ORVO_BYTERTC_ROOM_URL");
    unsetenv("ORVO_BYTERTC_PUBLIC_URL");
  }
  // A failed assertion leaves this helper only, not the test that called it.
  void sendHostileFrames() {
    for (const auto& frame : kHostileFrames) ASSERT_TRUE(server.send(frame)) << "the client went away";
  }
};

TEST_F(RoomFramesTest, ARoomFrameTooDeepToReadIsDroppedAndTheRoomGoesOn) {
  bytertc::IRTCRoom* room = engine->createRTCRoom("room-1");
  ASSERT_NE(room, nullptr);
  room->setRTCRoomEventHandler(&events);
  bytertc::UserInfo user;
  user.uid = "pc-user";
  ASSERT_EQ(room->joinRoom("token", user, bytertc::RTCRoomConfig{}), 0);
  // Seeing the join proves that the client is connected before the deep frames are sent.
  ASSERT_FALSE(server.waitFrame(R"("type":"join")").empty()) << "the room never sent its join";

  sendHostileFrames();
  ASSERT_TRUE(server.send(R"({"type":"userJoined","uid":"after"})"));
  EXPECT_TRUE(events.waitFor("joined after")) << "the frame after the deep ones gave no event; events: "
                                              << events.all();
  // The frames share one socket and keep their order: once "joined after" is there, the frame with
  // uid "deep" has been dealt with, so its absence means something.
  EXPECT_EQ(events.all().find("joined deep"), std::string::npos) << "a frame that does not read gave an event";

  room->leaveRoom();
  room->setRTCRoomEventHandler(nullptr);
  room->destroy();
}

TEST_F(RoomFramesTest, APublicStreamFrameTooDeepToReadIsDroppedAndThePlayGoesOn) {
  ASSERT_EQ(engine->startPlayPublicStream("stream-1"), 0);
  ASSERT_FALSE(server.waitFrame(R"("type":"play")").empty()) << "the public stream never asked to play";

  sendHostileFrames();
  // Not 1300: that is also what a dropped socket reports.
  ASSERT_TRUE(server.send(R"({"type":"playResult","code":0})"));
  // The server's result names no stream; the "stream-1" in the event comes from the play started
  // above.
  EXPECT_TRUE(events.waitFor("played stream-1 0")) << "the result after the deep frames never came; events: "
                                                      << events.all();
  engine->stopPlayPublicStream("stream-1");
}

}  // namespace
