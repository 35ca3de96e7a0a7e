// The peer-to-peer batch end to end: real peer-to-peer clients against the
// emulator's rooms and phone-media phones that send pictures only when asked.
#include "batch/p2p/BatchControlSessionWebrtcImpl.h"
#include "core/engine/ConfigUtil.h"
#include "corvane/Diagnostics.h"
#include "corvane/GroupControl.h"
#include "support/CountingSink.h"
#include "support/Emulator.h"
#include "support/RecordingBatchObserver.h"
#include "support/TestRoomServer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace corvane {
namespace {

using test::TestRoomServer;

// One emulator with three phones serves the whole suite, while each test gets its own batch,
// observer and sinks. A test starts the batch, waits for the observer's result and for a pad's
// chat channel, and then subscribes. It judges the outcome from two sides: the pictures counted in
// the sinks, and what the emulator recorded of sockets and chat messages.
class BatchP2pPhoneMediaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The last argument 0 keeps a value that the environment already sets.
    setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
    Json::Value phone(Json::objectValue);
    phone["videoOnDemand"] = true;
    emulator_ = new test::Emulator({"P1", "P2", "P3"}, phone);
  }
  static void TearDownTestSuite() {
    delete emulator_;
    emulator_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(emulator_->ok());
    // The emulator outlives each test, so a delay posted by one would slow the next, and old
    // journal entries would spoil the exact connect and close counts.
    emulator_->control("DELETE", "/faults");
    emulator_->control("DELETE", "/journal");
    ConfigUtil::instance()->setSdkHost(emulator_->addresses()["sdkHttp"].asString());
    batch_ = std::make_unique<BatchControlSessionWebrtcImpl>();
    batch_->setBatchControlObserver(&observer_);
  }
  void TearDown() override {
    batch_->stopAll();
    batch_->setBatchControlObserver(nullptr);
    // The batch is destroyed here and not left to the fixture's destructor: members die in reverse
    // order, so the sinks would go before the batch that was given their addresses.
    batch_.reset();
    // The count is polled, so clients that finish shortly after the batch is gone still pass.
    EXPECT_TRUE(TestRoomServer::waitFor([] {
      return diagnostics::resourceCounters(diagnostics::RtcResource::WebrtcClient).live == 0;
    })) << "every client is released after stopAll";
  }
  BatchPhoneConfig config(std::vector<std::string> pads) {
    BatchPhoneConfig c;
    c.requestId = 1;
    c.token = test::Emulator::kAccountToken;
    c.userId = "20001";
    c.expireTime = 86400;
    c.podIdList = std::move(pads);
    c.resolution = 9;  // 288 x 512
    c.fps = 6;         // 5 frames a second
    c.bitrate = 13;
    return c;
  }
  // The query narrows the journal to one pad's signalling socket, and the event name is filtered
  // here. The reply may be a bare array or an object with an entries member. No match gives an
  // empty array, so size() works as a count.
  static Json::Value socketEvents(const std::string& event, const std::string& pad) {
    Json::Value entries = emulator_->control("GET", "/journal?kind=ws&service=signalling&padCode=" + pad);
    if (entries.isObject() && entries.isMember("entries")) entries = entries["entries"];
    Json::Value matching(Json::arrayValue);
    for (const auto& entry : entries)
      if (entry["event"].asString() == event) matching.append(entry);
    return matching;
  }
  static bool chatOpen(const std::string& pad) {
    Json::Value open(Json::objectValue);
    open["event"] = "channel";
    open["label"] = "chat";
    open["state"] = "open";
    return emulator_->phoneReported(pad, open);
  }
  // This searches all chat messages the phone has received so far, so it stays true once a text
  // has arrived. Waiting for a second message needs a text that differs from the first.
  static bool phoneGot(const std::string& pad, const std::string& text) {
    for (const auto& message : emulator_->receivedOnChat(pad))
      if (message.find(text) != std::string::npos) return true;
    return false;
  }

  static test::Emulator* emulator_;
  test::RecordingBatchObserver observer_;
  std::unique_ptr<BatchControlSessionWebrtcImpl> batch_;
  // The batch is given pointers to these sinks. A std::map keeps its elements in place when others
  // are added, so sinks_[pad] can create entries while earlier ones are in use.
  std::map<std::string, test::CountingSink> sinks_;
};

test::Emulator* BatchP2pPhoneMediaTest::emulator_ = nullptr;

TEST_F(BatchP2pPhoneMediaTest, OneSocketPerPadAndOnlyTheSubscribedPadSendsPictures) {
  batch_->start(config({"P1", "P2", "P3"}));
  for (const char* pad : {"P1", "P2", "P3"}) batch_->setVideoSink(pad, &sinks_[pad]);
  ASSERT_TRUE(observer_.waitResults(1));
  ASSERT_EQ(observer_.results().front().code, 0) << observer_.results().front().message;
  EXPECT_EQ(GroupControl::instance()->streamType.load(), 2) << "group control follows the batch's stream type";
  for (const char* pad : {"P1", "P2", "P3"}) {
    ASSERT_TRUE(TestRoomServer::waitFor([&] { return chatOpen(pad); }, std::chrono::seconds(60))) << pad;
    EXPECT_EQ(socketEvents("connect", pad).size(), 1u) << pad;
  }

  batch_->subscribe("P2");
  // The backslashes are part of the searched text, because the raw string keeps them: the command
  // travels as JSON quoted inside another message. The match also depends on the key order and on
  // there being no spaces.
  ASSERT_TRUE(TestRoomServer::waitFor([] { return phoneGot("P2", R"(\"isOpen\":true,\"type\":\"openVideo\")"); }));
  ASSERT_TRUE(sinks_["P2"].waitFrames(5, std::chrono::seconds(60)));
  EXPECT_EQ(sinks_["P2"].width, 288);
  EXPECT_EQ(sinks_["P2"].height, 512);
  // Checked only after P2 has delivered five pictures, so P1 and P3 had the same time in which to
  // send one.
  EXPECT_EQ(sinks_["P1"].frames, 0) << "a pad nobody subscribed sends no pictures";
  EXPECT_EQ(sinks_["P3"].frames, 0);

  batch_->unsubscribe("P2");
  // The phone must get the closing message before stop is called, which shows that unsubscribe
  // sent it and not the stop.
  ASSERT_TRUE(TestRoomServer::waitFor([] { return phoneGot("P2", R"(\"isOpen\":false,\"type\":\"openVideo\")"); }));
  batch_->stop("P2");
  EXPECT_FALSE(batch_->contains("P2"));
  ASSERT_TRUE(TestRoomServer::waitFor([] { return socketEvents("close", "P2").size() == 1; }));
  EXPECT_TRUE(socketEvents("close", "P1").empty()) << "the other pads stay in their rooms";
  for (const char* pad : {"P1", "P3"}) batch_->setVideoSink(pad, nullptr);
}

TEST_F(BatchP2pPhoneMediaTest, APadStoppedDuringADelayedReplyNeverJoinsItsRoom) {
  Json::Value delay(Json::objectValue);
  delay["service"] = "sdk";
  delay["path"] = "/rtc/open/room/sdk/batchApplyToken";
  // Holding this reply back for 1.5 s leaves room for the stop of P2 below to arrive while the
  // reply is still outstanding. The fault has to be posted before start.
  delay["delayMs"] = 1500;
  emulator_->control("POST", "/faults", delay);
  batch_->start(config({"P1", "P2"}));
  batch_->setVideoSink("P1", &sinks_["P1"]);
  batch_->setVideoSink("P2", &sinks_["P2"]);
  batch_->stop("P2");
  ASSERT_TRUE(observer_.waitResults(1));
  EXPECT_EQ(observer_.results().front().code, 0);
  ASSERT_TRUE(TestRoomServer::waitFor([] { return chatOpen("P1"); }, std::chrono::seconds(60)));
  batch_->subscribe("P1");
  // Subscribing a pad that was already stopped must not bring it back.
  batch_->subscribe("P2");
  // Waiting for P1's pictures gives P2 ample time to connect, which gives the empty journal below
  // its meaning.
  ASSERT_TRUE(sinks_["P1"].waitFrames(3, std::chrono::seconds(60)));
  EXPECT_TRUE(socketEvents("connect", "P2").empty()) << "P2 was stopped before its room arrived";
  EXPECT_EQ(sinks_["P2"].frames, 0);
  batch_->setVideoSink("P1", nullptr);
}

// A phone window opened on a live tile is shown the tile's leg until its own session's picture comes.
TEST_F(BatchP2pPhoneMediaTest, AWindowsOverlaySinkGetsTheLegsPicturesBesideTheTileUntilItLetsGo) {
  test::CountingSink& tile = sinks_["P1"];
  test::CountingSink window;
  batch_->start(config({"P1"}));
  batch_->setVideoSink("P1", &tile);
  ASSERT_TRUE(observer_.waitResults(1));
  ASSERT_EQ(observer_.results().front().code, 0) << observer_.results().front().message;
  ASSERT_TRUE(TestRoomServer::waitFor([] { return chatOpen("P1"); }, std::chrono::seconds(60)));
  batch_->subscribe("P1");
  ASSERT_TRUE(tile.waitFrames(2, std::chrono::seconds(60)));

  batch_->setOverlaySink("P1", &window);
  ASSERT_TRUE(window.waitFrames(3, std::chrono::seconds(60))) << "the window's sink got no picture of the leg";
  EXPECT_EQ(window.width, tile.width);
  EXPECT_EQ(window.height, tile.height);

  batch_->setOverlaySink("P1", nullptr);
  // The count is read after the release has returned, so a picture delivered to the window any
  // later fails the comparison below.
  const int shown = window.frames;
  const int tileAtRelease = tile.frames;
  // waitFrames is given a total, not an increment: with 12 pictures at the release it waits for
  // 15. Those three further pictures are three chances for a sink that was not let go to show
  // itself.
  ASSERT_TRUE(tile.waitFrames(tileAtRelease + 3, std::chrono::seconds(60))) << "the tile streams on";
  EXPECT_EQ(window.frames, shown) << "pictures reached the window after it let the leg go";
  batch_->setVideoSink("P1", nullptr);
}

}  // namespace
}  // namespace corvane
