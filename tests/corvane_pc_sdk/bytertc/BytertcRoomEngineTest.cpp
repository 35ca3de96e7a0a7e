/*
 * Calls a room engine's event handlers as the framework would and compares the text lines that
 * reach a recording observer with the expected list. The handlers post their work, so a test calls
 * them first, then drain(), and reads events() last. A join refused by the framework raises its
 * error on another thread, so that test waits for the event before it drains.
 */
#include "bytertc/BytertcRoomEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "LogRing.h"
#include "bytertc/BytertcVideoEngine.h"

using namespace corvane;
using bytertc_test::LogRing;

namespace {

// Records every event; wait() blocks until the given number have arrived.
class RecordingRoomObserver : public RoomEngineObserver {
 public:
  void onUserJoined(const std::string& uid) override { add("joined " + uid); }
  void onUserLeave(const std::string& uid) override { add("left " + uid); }
  void onRoomMessage(const std::string& uid, const std::string& message) override { add("room " + uid + " " + message); }
  void onUserMessage(const std::string& uid, const std::string& message) override { add("user " + uid + " " + message); }
  void onUserPublishStream(const std::string& uid) override { add("published " + uid); }
  void onNetworkQuality(const std::string& json) override { add("quality " + json); }
  void onVideoCaptureResult(int, const std::string&) override {}
  void onAudioCaptureResult(int, const std::string&) override {}
  void onRoomError(int code) override { add("error " + std::to_string(code)); }
  void onTokenWillExpire() override { add("expire"); }
  void onUserStreamState(const std::string& uid, int state) override {
    add("stream " + uid + " " + std::to_string(state));
  }

  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mutex);
    return list;
  }
  // True once at least count events are in the list, including those that came before the call;
  // false after 30 seconds, so a lost event fails the test instead of hanging it.
  bool waitForEvents(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(30), [&] { return list.size() >= count; });
  }

 private:
  void add(std::string event) {
    std::lock_guard<std::mutex> lock(mutex);
    list.push_back(std::move(event));
    arrived.notify_all();
  }
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::string> list;
};

struct RoomTest : ::testing::Test {
  std::shared_ptr<BytertcVideoEngine> engine = std::make_shared<BytertcVideoEngine>("app", 0);
  std::shared_ptr<BytertcRoomEngine> room = engine->createRoomEngine("user-1", "room-1", "token-1");
  std::shared_ptr<RecordingRoomObserver> observer = std::make_shared<RecordingRoomObserver>();

  void SetUp() override {
    ASSERT_TRUE(room);
    room->setRoomEngineObserver(observer);
  }
  // Posted work of the room runs before a later blocking call.
  void drain() { engine->isEmpty(); }
};

// Only the first error is passed on: -5 arrives, while -6 and the state change with code 7 add
// nothing.
TEST_F(RoomTest, TwoRoomErrorsReachTheObserverOnce) {
  room->onRoomError(-5);
  room->onRoomError(-6);
  room->onRoomStateChanged("room-1", "user-1", 7, nullptr);
  drain();
  EXPECT_EQ(observer->events(), std::vector<std::string>{"error -5"});
}

// The state is recorded as its number: interrupted gives 1, receiving gives 0. A null user becomes
// an empty id, which leaves two spaces in "stream  1"; null extra info is accepted too.
TEST_F(RoomTest, StreamStatesReachTheObserverWithTheirUser) {
  room->onStreamStateChanged("room-1", "pad-1", bytertc::kRemoteStreamStateInterrupted, "{}");
  room->onStreamStateChanged("room-1", "pad-1", bytertc::kRemoteStreamStateReceiving, nullptr);
  room->onStreamStateChanged("room-1", nullptr, bytertc::kRemoteStreamStateInterrupted, nullptr);
  drain();
  EXPECT_EQ(observer->events(), (std::vector<std::string>{"stream pad-1 1", "stream pad-1 0", "stream  1"}));
}

TEST_F(RoomTest, AJoinThatFindsNoRoomServiceIsOneRoomError) {
  room->createAndJoinRoom();
  room->createAndJoinRoom();  // the room exists: skipped
  // The framework raises the refusal on its own thread, then it is posted here.
  ASSERT_TRUE(observer->waitForEvents(1));
  // Runs whatever is still queued, so a second error from the repeated join would be in the list
  // compared below.
  drain();
  EXPECT_EQ(observer->events(), std::vector<std::string>{"error -1001"});
  room->leaveRoom();
  room->leaveRoom();
}

// Ends in -1, where the join with a framework engine ended in -1001. The observer has to be set
// again after destroy(), or the error would reach nobody.
TEST_F(RoomTest, WithoutFrameworkEngineTheJoinFailsWithMinusOne) {
  BytertcVideoEngine::destroy(engine);  // also clears the rooms' observers
  room->setRoomEngineObserver(observer);
  room->createAndJoinRoom();
  drain();
  EXPECT_EQ(observer->events(), std::vector<std::string>{"error -1"});
}

struct QualityCase {
  std::vector<bytertc::NetworkQualityStats> remote;
  bool passNull;
  const char* json;
};

// The loss fraction comes out as a percentage: 0.015 gives 1.500000, and 42 is passed on as rtt.
// Entry "b" is ignored. Without entries the loss is -1, which keeps "no measurement" apart from a
// measured 0.
TEST(NetworkQualityJson, FirstRemoteEntryOrNone) {
  const QualityCase cases[] = {
      {{}, true, R"({"rtt":0,"lossRate":-1.000000})"},
      {{}, false, R"({"rtt":0,"lossRate":-1.000000})"},
      {{{"a", 0.015, 42, 0}, {"b", 0.5, 7, 0}}, false, R"({"rtt":42,"lossRate":1.500000})"},
      {{{"a", 0, 0, 0}}, false, R"({"rtt":0,"lossRate":0.000000})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BytertcRoomEngine::networkQualityJson(c.passNull ? nullptr : c.remote.data(), int(c.remote.size())),
              c.json);
  }
}

// The observer gets both messages in full, while the log may show sender, kind and length but not
// the text: 35 characters for the JSON message, 12 for "plain s3cr3t", which has no kind and logs
// a dash.
TEST_F(RoomTest, EventsReachTheObserverInOrderAndMessagesAreNotLogged) {
  LogRing log;
  bytertc::UserInfo user;
  user.uid = "pad-1";
  room->onUserJoined(user, 12);
  room->onUserPublishStream("pad-1", bytertc::kMediaStreamTypeVideo);
  room->onRoomMessageReceived("pad-1", R"({"kind":"screen","secret":"s3cr3t"})");
  room->onUserMessageReceived("pad-1", "plain s3cr3t");
  bytertc::NetworkQualityStats local;
  room->onNetworkQuality(local, nullptr, 0);
  room->onTokenWillExpire();
  room->onUserLeave("pad-1", bytertc::kUserOfflineReasonQuit);
  drain();
  EXPECT_EQ(observer->events(), (std::vector<std::string>{"joined pad-1", "published pad-1",
                                                         R"(room pad-1 {"kind":"screen","secret":"s3cr3t"})",
                                                         "user pad-1 plain s3cr3t",
                                                         R"(quality {"rtt":0,"lossRate":-1.000000})", "expire",
                                                         "left pad-1"}));
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
  EXPECT_EQ(log.containing("onRoomMessageReceived pad-1 kind=screen length=35").size(), 1u);
  EXPECT_EQ(log.containing("onUserMessageReceived pad-1 kind=- length=12").size(), 1u);
}

// There is no result to compare: the test passes when both posted events run inside drain()
// without a crash, after it has let go of its observer.
TEST_F(RoomTest, EventsAfterTheObserverIsGoneAreDropped) {
  observer.reset();
  room->onRoomError(-5);
  room->onTokenWillExpire();
  drain();
  SUCCEED();
}

// Before a join the new token isn't stored: token() still gives the one passed to
// createRoomEngine().
TEST_F(RoomTest, UpdateTokenBeforeTheJoinKeepsTheToken) {
  room->updateToken("token-2");
  drain();
  EXPECT_EQ(room->token(), "token-1");
}

}  // namespace
