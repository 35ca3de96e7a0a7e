// The ByteRTC batch route: the token group rules against scripted group
// control, and public streams end to end against the emulator's phones, with
// the first-frame watch on a clock the test moves.
#include "batch/bytertc/BatchControlSessionBytertcImpl.h"
#include "core/engine/ConfigUtil.h"
#include "support/CountingSink.h"
#include "support/Emulator.h"
#include "support/ManualTime.h"
#include "support/ParseJson.h"
#include "support/RecordingBatchObserver.h"
#include "support/TestRoomServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace corvane {
namespace {

using test::TestRoomServer;

// Exercises the batch route through two fixtures. In the first, a GroupCalls object takes the
// place of group control, so a test compares the recorded joins, removals and leaves with what it
// asked for, while errors come back through a recording observer. The second keeps the scripted
// group control but plays real streams from a shared emulator, whose journal shows plays, stops
// and reports. Work is posted to the route's batch thread, so the tests read results behind a
// contains() call or poll with waitFor(). The last test runs the route with its default
// dependencies instead.
constexpr const char* kAppId = "emu-app";

// What the route asked of group control.
struct GroupCalls {
  // Guards the records below, because the route can call the lambdas of deps() on its batch thread
  // while the test thread reads.
  std::mutex mutex;
  std::vector<std::string> joins;  // "appId room token user pads..."
  std::vector<std::string> removed;
  std::vector<std::string> leaves;
  // Holds the callback of the latest join only, as a later join overwrites it. A test copies it
  // out to play a room error at a moment of its choosing.
  GroupControl::ErrorCallback onError;

  // The three lambdas keep a pointer to this object, so it has to outlive the route that receives
  // them. The other fields of Deps keep their defaults; tests that need the manual clock set time
  // on the returned value.
  BatchControlSessionBytertcImpl::Deps deps() {
    BatchControlSessionBytertcImpl::Deps d;
    d.joinRoom = [this](const std::string& appId, const std::string& room, const std::string& token,
                        const std::string& user, const std::vector<std::string>& pads,
                        GroupControl::ErrorCallback callback) {
      std::lock_guard<std::mutex> lock(mutex);
      // A first join of B1 and B2 reads "emu-app group-1 group-token 20001 B1 B2", so one string
      // comparison covers identity, token and pad order.
      std::string line = appId + " " + room + " " + token + " " + user;
      for (const auto& pad : pads) line += " " + pad;
      joins.push_back(line);
      onError = std::move(callback);
    };
    d.removePod = [this](const std::string& pad) {
      std::lock_guard<std::mutex> lock(mutex);
      removed.push_back(pad);
    };
    d.leaveRoom = [this](const std::string& appId, const std::string& room, const std::string& user) {
      std::lock_guard<std::mutex> lock(mutex);
      // The leave line has no token, only the identity the route remembered, as in "emu-app
      // group-1 20001".
      leaves.push_back(appId + " " + room + " " + user);
    };
    return d;
  }
  std::vector<std::string> joined() {
    std::lock_guard<std::mutex> lock(mutex);
    return joins;
  }
};

BatchPhoneConfig batchConfig(const std::string& userId = "20001") {
  BatchPhoneConfig config;
  config.requestId = 7;
  // The same token comes back as the Authorization header of the traffic report, which the first
  // stream test checks.
  config.token = test::Emulator::kAccountToken;
  config.userId = userId;
  return config;
}

// Builds a group the route accepts: stream type 1 and no empty field. Tests then change a single
// part to see it refused.
BatchRtcTokenGroup tokenGroup(std::vector<std::string> pads, const std::string& room = "group-1",
                              const std::string& appId = kAppId) {
  BatchRtcTokenGroup group;
  group.streamType = 1;
  group.padCodes = std::move(pads);
  group.roomToken = "group-token";
  group.roomCode = room;
  group.appId = appId;
  return group;
}

// ---- token groups, identity, stops: group control scripted ----

class BytertcBatchGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    batch_ = std::make_unique<BatchControlSessionBytertcImpl>(kAppId, calls_.deps());
    batch_->setBatchControlObserver(&observer_);
  }
  void TearDown() override {
    // A test may have destroyed the route itself, so there can be nothing left to take down.
    if (!batch_) return;
    batch_->setBatchControlObserver(nullptr);
    batch_.reset();
  }
  // Waits for the posted work before it: contains() runs on the batch thread.
  void settle() { batch_->contains("-"); }
  // Errors are raised by work on the batch thread, hence the polling. The count is a minimum over
  // the whole test, since the observer keeps earlier errors.
  bool waitErrors(size_t count) {
    return TestRoomServer::waitFor([&] { return observer_.errors().size() >= count; });
  }

  // The route is declared last and so destroyed first, while the call recorder and the observer it
  // points to still exist.
  GroupCalls calls_;
  test::RecordingBatchObserver observer_;
  std::unique_ptr<BatchControlSessionBytertcImpl> batch_;
};

TEST_F(BytertcBatchGroupTest, StartWithoutATokenGroupIsRefused) {
  BatchPhoneConfig config = batchConfig();
  config.podIdList = {"B1", "B2"};
  batch_->start(config);
  ASSERT_TRUE(waitErrors(1));
  EXPECT_EQ(observer_.errors().front(), "-1 ByteRTC token must be provided by MixedBatch");
  // The plain start carries pad codes but no room credentials, so none of its pads may enter the
  // batch.
  EXPECT_FALSE(batch_->contains("B1"));
  EXPECT_TRUE(calls_.joined().empty());
  EXPECT_TRUE(observer_.results().empty()) << "this route never reports start results";
}

TEST_F(BytertcBatchGroupTest, InvalidTokenGroupsAreRefused) {
  struct Row {
    const char* name;
    std::function<void(BatchRtcTokenGroup&)> spoil;
  };
  const std::vector<Row> rows = {
      {"stream type 2", [](BatchRtcTokenGroup& g) { g.streamType = 2; }},
      {"no room token", [](BatchRtcTokenGroup& g) { g.roomToken.clear(); }},
      {"no room code", [](BatchRtcTokenGroup& g) { g.roomCode.clear(); }},
      {"no application id", [](BatchRtcTokenGroup& g) { g.appId.clear(); }},
      {"no pads", [](BatchRtcTokenGroup& g) { g.padCodes.clear(); }},
  };
  // The observer accumulates errors over the rows, so the first row waits for one error and the
  // fifth for five. Waiting for a fixed count of one would pass at once from the second row on.
  size_t errors = 0;
  for (const auto& row : rows) {
    // Each row starts from a valid group and breaks one field, so the refusal can only come from
    // that field.
    BatchRtcTokenGroup group = tokenGroup({"B1"});
    row.spoil(group);
    batch_->startWithToken(batchConfig(), group);
    ASSERT_TRUE(waitErrors(++errors)) << row.name;
    EXPECT_EQ(observer_.errors().back(), "-1 invalid ByteRTC token group") << row.name;
    EXPECT_FALSE(batch_->contains("B1")) << row.name;
  }
  EXPECT_TRUE(calls_.joined().empty());
}

TEST_F(BytertcBatchGroupTest, GroupsOfOneRoomAddPadsAndAnotherRoomWaitsForStopAll) {
  batch_->startWithToken(batchConfig(), tokenGroup({"B1", "B2"}));
  batch_->startWithToken(batchConfig(), tokenGroup({"B3"}));
  // contains() runs behind the two posted starts, which is why the recorded joins can be read
  // directly afterwards.
  EXPECT_TRUE(batch_->contains("B1"));
  EXPECT_TRUE(batch_->contains("B3"));
  EXPECT_EQ(calls_.joined(), (std::vector<std::string>{"emu-app group-1 group-token 20001 B1 B2",
                                                       "emu-app group-1 group-token 20001 B3"}));

  // Every pad stopped one by one: the room identity stays.
  batch_->stop(std::vector<std::string>{"B1", "B2", "B3"});
  EXPECT_FALSE(batch_->contains("B2"));
  // The batch has no pads left here, yet the room code is still compared with the one of the first
  // group. Only stopAll() forgets it.
  batch_->startWithToken(batchConfig(), tokenGroup({"B4"}, "group-2"));
  ASSERT_TRUE(waitErrors(1));
  EXPECT_EQ(observer_.errors().back(), "-1 ByteRTC appId, roomCode or userId changed");
  EXPECT_FALSE(batch_->contains("B4"));
  // The room and application match this time; the differing user id alone is enough for a refusal.
  batch_->startWithToken(batchConfig("20002"), tokenGroup({"B4"}));
  ASSERT_TRUE(waitErrors(2));
  EXPECT_EQ(observer_.errors().back(), "-1 ByteRTC appId, roomCode or userId changed") << "another user";

  batch_->stopAll();
  // The leaves are read without settle(), so this relies on stopAll() having left the room by the
  // time it returns.
  EXPECT_EQ(calls_.leaves, (std::vector<std::string>{"emu-app group-1 20001"}));
  batch_->startWithToken(batchConfig(), tokenGroup({"B4"}, "group-2"));
  EXPECT_TRUE(batch_->contains("B4"));
  // The joins are B1 with B2, then B3, then B4. The two refused groups reached group control with
  // nothing.
  EXPECT_EQ(calls_.joined().size(), 3u);
  EXPECT_EQ(observer_.errors().size(), 2u);
}

TEST_F(BytertcBatchGroupTest, AnotherApplicationIdPassesOnlyWithoutPads) {
  batch_->startWithToken(batchConfig(), tokenGroup({"B1"}));
  // Room and user are unchanged and only the application id differs. It is refused because B1 is
  // still in the batch.
  batch_->startWithToken(batchConfig(), tokenGroup({"B2"}, "group-1", "other-app"));
  ASSERT_TRUE(waitErrors(1));
  EXPECT_EQ(observer_.errors().back(), "-1 ByteRTC appId, roomCode or userId changed");
  // Taking out the last pad is enough for a new application id, unlike a new room code or user id,
  // which need stopAll().
  batch_->stop("B1");
  batch_->startWithToken(batchConfig(), tokenGroup({"B2"}, "group-1", "other-app"));
  EXPECT_TRUE(batch_->contains("B2"));
  EXPECT_EQ(calls_.joined().back(), "other-app group-1 group-token 20001 B2");
  batch_->stopAll();
  EXPECT_EQ(calls_.leaves, (std::vector<std::string>{"other-app group-1 20001"})) << "the new id is the room's";
}

TEST_F(BytertcBatchGroupTest, StopOfAnUnknownPadStillTellsGroupControlAndStopAllWithoutRoomLeavesNothing) {
  batch_->stop("NEVER");
  batch_->unsubscribe("NEVER");
  settle();
  // One entry for two calls: stop() passes the unknown pad on to group control, unsubscribe() does
  // not.
  EXPECT_EQ(calls_.removed, (std::vector<std::string>{"NEVER"}));
  batch_->stopAll();
  // No group was accepted, so there is no room identity to leave with.
  EXPECT_TRUE(calls_.leaves.empty());
}

TEST_F(BytertcBatchGroupTest, RoomErrorsReachTheObserverUntilItIsClearedOrTheRouteIsGone) {
  batch_->startWithToken(batchConfig(), tokenGroup({"B1"}));
  // The join runs on the batch thread; without this wait the callback below could still be empty.
  settle();
  GroupControl::ErrorCallback onError = calls_.onError;
  ASSERT_TRUE(onError);
  onError(-1003, "room join failed");
  ASSERT_EQ(observer_.errors().size(), 1u) << "the relay calls the observer on the reporting thread";
  EXPECT_EQ(observer_.errors().back(), "-1003 room join failed");
  batch_->setBatchControlObserver(nullptr);
  onError(-1004, "dropped");
  // The observer is put back before the route goes, so the silence after the next error is owed to
  // the missing route and not to a missing observer.
  batch_->setBatchControlObserver(&observer_);
  batch_.reset();
  // Group control may hold its callback longer than the route lives, so calling it then must be
  // harmless.
  onError(-1005, "after the route");
  EXPECT_EQ(observer_.errors().size(), 1u);
}

TEST_F(BytertcBatchGroupTest, AWatchStillArmedWhenTheRouteGoesFiresIntoNothing) {
  fakes::ManualTime time;
  BatchControlSessionBytertcImpl::Deps deps = calls_.deps();
  deps.time = &time;
  // A watch is armed only while reporting is on. The setting belongs to a process-wide singleton,
  // so it is switched off again at the end for later tests.
  ConfigUtil::instance()->set_public_stream_report_enabled(true);
  auto batch = std::make_unique<BatchControlSessionBytertcImpl>(kAppId, deps);
  batch->startWithToken(batchConfig(), tokenGroup({"B1"}));
  batch->subscribe("B1");
  // Waits until the posted subscribe has run and armed its timer.
  batch->contains("B1");
  EXPECT_EQ(time.pendingDelays(), std::vector<int>{10000});
  batch.reset();
  // The timer task outlives the route inside the manual clock. Moving to its due time runs it, and
  // it must not touch the destroyed object.
  time.advance(10000);
  ConfigUtil::instance()->set_public_stream_report_enabled(false);
}

// ---- public streams of the emulator's phones ----

class BytertcBatchStreamTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The last argument 0 keeps an address already set in the environment, whereas the room URL
    // below replaces an existing value.
    setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
    emulator_ = new test::Emulator({"B1", "B2", "B3"}, Json::Value(), 1);
    if (emulator_->ok()) setenv("ORVO_BYTERTC_ROOM_URL", emulator_->addresses()["byteRoom"].asString().c_str(), 1);
  }
  static void TearDownTestSuite() {
    unsetenv("ORVO_BYTERTC_ROOM_URL");
    delete emulator_;
    emulator_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(emulator_->ok());
    // The emulator serves the whole suite, and the tests count journal entries from zero.
    emulator_->control("DELETE", "/journal");
    ConfigUtil::instance()->setSdkHost(emulator_->addresses()["sdkHttp"].asString());
    ConfigUtil::instance()->set_public_stream_report_enabled(true);
    BatchControlSessionBytertcImpl::Deps deps = calls_.deps();
    deps.time = &time_;
    batch_ = std::make_unique<BatchControlSessionBytertcImpl>(kAppId, deps);
    batch_->setBatchControlObserver(&observer_);
    // The three pads join the batch here but play nothing until a test subscribes them.
    batch_->startWithToken(batchConfig(), tokenGroup({"B1", "B2", "B3"}));
  }
  void TearDown() override {
    batch_->stopAll();
    batch_->setBatchControlObserver(nullptr);
    batch_.reset();
    ConfigUtil::instance()->set_public_stream_report_enabled(false);
    // The emulator journals a stop some time after the route is gone, so the two counts are polled
    // until they agree. A test that played nothing passes with zero on both sides.
    EXPECT_TRUE(TestRoomServer::waitFor([] { return journal("kind=publicStream&event=stopped").size() ==
                                                    journal("kind=publicStream&event=play").size(); }))
        << "every public stream ends with the route";
  }
  static Json::Value journal(const std::string& query) {
    Json::Value entries = emulator_->control("GET", "/journal?" + query);
    // The reply is either the list itself or an object that wraps it in "entries"; callers get the
    // list in both cases.
    if (entries.isObject() && entries.isMember("entries")) entries = entries["entries"];
    return entries;
  }
  static std::vector<Json::Value> trafficEvents() {
    std::vector<Json::Value> events;
    for (const auto& request : journal("kind=http&path=/event/open/info/save")) {
      Json::Value body = test::parseJson(request["body"].asString());
      // One request carries an array of events, so the list is flattened and its size counts
      // events, not requests.
      for (const auto& event : body) {
        Json::Value copy = event;
        // The headers belong to the request, so they are copied into each of its events under keys
        // that the sent JSON did not have.
        copy["authorization"] = request["headers"]["Authorization"];
        copy["contentType"] = request["headers"]["Content-Type"];
        events.push_back(copy);
      }
    }
    return events;
  }
  static bool plays(const std::string& pad, size_t count) {
    // The count must match exactly: a surplus play keeps the condition false until the wait runs
    // out.
    return TestRoomServer::waitFor([&] { return journal("kind=publicStream&event=play&padCode=" + pad).size() == count; });
  }

  static test::Emulator* emulator_;
  fakes::ManualTime time_;
  GroupCalls calls_;
  test::RecordingBatchObserver observer_;
  std::unique_ptr<BatchControlSessionBytertcImpl> batch_;
  // A map keeps its elements in place when others are added, so the addresses given to the route
  // stay valid. TearDown() destroys the route before these sinks go.
  std::map<std::string, test::CountingSink> sinks_;
};

test::Emulator* BytertcBatchStreamTest::emulator_ = nullptr;

TEST_F(BytertcBatchStreamTest, ASubscribedPadsFramesReachItsSinkAndItsFirstFrameIsReportedOnce) {
  // B1 and B3 get sinks too, so their zero frames later prove the missing subscription and not a
  // missing sink.
  for (const char* pad : {"B1", "B2", "B3"}) batch_->setVideoSink(pad, &sinks_[pad]);
  batch_->subscribe("B2");
  batch_->subscribe("B2");
  ASSERT_TRUE(sinks_["B2"].waitFrames(10, std::chrono::seconds(60)));
  EXPECT_EQ(sinks_["B2"].width, 288);
  EXPECT_EQ(sinks_["B2"].height, 512);
  EXPECT_TRUE(plays("B2", 1)) << "a second subscribe plays nothing more";
  ASSERT_TRUE(TestRoomServer::waitFor([] { return trafficEvents().size() == 1; }));
  const Json::Value event = trafficEvents().front();
  EXPECT_EQ(event["clientId"].asString(), "rtc_pc");
  EXPECT_EQ(event["padCode"].asString(), "B2");
  EXPECT_EQ(event["eventName"].asString(), "rtc_pc_success");
  EXPECT_EQ(event["eventParamJson"]["report_reason"].asString(), "first_frame");
  EXPECT_EQ(event["eventParamJson"]["cost_time_ms"].asInt64(), 0) << "the test's clock did not move";
  EXPECT_EQ(event["eventParamJson"]["first_frame_timeout_ms"].asInt(), 10000);
  EXPECT_EQ(event["eventTime"].asInt64(), time_.wallMs());
  EXPECT_EQ(event["versionName"].asString(), ConfigUtil::instance()->get_version_name());
  EXPECT_EQ(event["authorization"].asString(), test::Emulator::kAccountToken);
  EXPECT_EQ(event["contentType"].asString(), "application/json; charset=utf-8");

  // This reaches the due time of the timer armed at subscribe, although the first frame has long
  // ended the watch.
  time_.advance(10000);
  batch_->contains("B2");
  EXPECT_EQ(trafficEvents().size(), 1u) << "the timeout finds the watch ended";
  EXPECT_EQ(sinks_["B1"].frames, 0) << "a pad nobody subscribed plays nothing";
  EXPECT_EQ(sinks_["B3"].frames, 0);
  EXPECT_TRUE(journal("kind=publicStream&padCode=B1").empty());

  batch_->stop("B2");
  EXPECT_FALSE(batch_->contains("B2"));
  // The count is taken after contains() has run behind the stop, so a later increase would be a
  // frame delivered after the stop.
  const int atStop = sinks_["B2"].frames;
  ASSERT_TRUE(TestRoomServer::waitFor([] { return journal("kind=publicStream&event=stopped&padCode=B2").size() == 1; }));
  EXPECT_EQ(sinks_["B2"].frames, atStop) << "no frame after stop";
  EXPECT_EQ(calls_.removed, (std::vector<std::string>{"B2"}));
  for (const char* pad : {"B1", "B3"}) batch_->setVideoSink(pad, nullptr);
}

TEST_F(BytertcBatchStreamTest, APadWithoutASinkTimesOutAfterTenSeconds) {
  batch_->subscribe("B1");
  // Seeing the play first makes sure the subscribe has run before the clock moves; otherwise the
  // ten seconds would count from a later start.
  ASSERT_TRUE(plays("B1", 1));
  time_.advance(9999);
  batch_->contains("B1");
  EXPECT_TRUE(trafficEvents().empty());
  // 9999 plus 1 gives exactly 10000 ms, the limit, which is also the cost time in the report.
  time_.advance(1);
  ASSERT_TRUE(TestRoomServer::waitFor([] { return trafficEvents().size() == 1; }));
  const Json::Value event = trafficEvents().front();
  EXPECT_EQ(event["eventName"].asString(), "rtc_pc_fail");
  EXPECT_EQ(event["eventParamJson"]["report_reason"].asString(), "timeout");
  EXPECT_EQ(event["eventParamJson"]["cost_time_ms"].asInt64(), 10000);

  // A sink set later: frames flow, but the ended watch reports nothing more.
  batch_->setVideoSink("B1", &sinks_["B1"]);
  ASSERT_TRUE(sinks_["B1"].waitFrames(3, std::chrono::seconds(60)));
  batch_->contains("B1");
  EXPECT_EQ(trafficEvents().size(), 1u);
  batch_->setVideoSink("B1", nullptr);
}

TEST_F(BytertcBatchStreamTest, UnsubscribeCancelsTheWatchAndASecondSubscribeWatchesAgain) {
  batch_->subscribe("B3");
  ASSERT_TRUE(plays("B3", 1));
  batch_->unsubscribe("B3");
  ASSERT_TRUE(TestRoomServer::waitFor([] { return journal("kind=publicStream&event=stopped&padCode=B3").size() == 1; }));
  // The clock passes the due time of the cancelled watch, so a report would show up here if the
  // unsubscribe had not ended it.
  time_.advance(10000);
  batch_->contains("B3");
  EXPECT_TRUE(trafficEvents().empty()) << "the cancelled watch's task is stale";
  EXPECT_TRUE(batch_->contains("B3")) << "an unsubscribed pad stays in the batch";

  batch_->subscribe("B3");
  // The journal still holds the first play, so the second subscribe brings the count to two.
  ASSERT_TRUE(plays("B3", 2));
  // The new watch began at 10000 ms on the test's clock and is due at 20000, so it needs the full
  // ten seconds again.
  time_.advance(10000);
  ASSERT_TRUE(TestRoomServer::waitFor([] { return trafficEvents().size() == 1; }));
  EXPECT_EQ(trafficEvents().front()["eventName"].asString(), "rtc_pc_fail");
}

TEST_F(BytertcBatchStreamTest, WithReportsOffAPadPlaysWithoutATimerOrARequest) {
  // SetUp() turned reports on and started the route already, so the subscribe below has to respect
  // the setting as it is now.
  ConfigUtil::instance()->set_public_stream_report_enabled(false);
  batch_->setVideoSink("B1", &sinks_["B1"]);
  batch_->subscribe("B1");
  batch_->contains("B1");
  EXPECT_TRUE(time_.pendingDelays().empty()) << "no watch is armed";
  ASSERT_TRUE(sinks_["B1"].waitFrames(3, std::chrono::seconds(60)));
  // Twice the limit, so a watch armed in spite of the setting would have timed out.
  time_.advance(20000);
  batch_->contains("B1");
  EXPECT_TRUE(trafficEvents().empty());
  batch_->setVideoSink("B1", nullptr);
}

TEST_F(BytertcBatchStreamTest, RealGroupControlJoinsTheGroupRoomAndStopAllLeavesIt) {
  Json::Value room(Json::objectValue);
  room["room"] = "group-batch";
  room["token"] = "group-batch-token";
  room["agents"].append("B1");
  room["agents"].append("B2");
  // Registers the room, its token and its two agents with the emulator before the route tries to
  // join.
  emulator_->control("POST", "/byteRooms", room);
  // Without Deps the route uses real group control and the real clock. The fixture's own route is
  // still alive but joins only on paper, so the journaled room join belongs to this one.
  BatchControlSessionBytertcImpl real(kAppId);
  BatchRtcTokenGroup group = tokenGroup({"B1", "B2"}, "group-batch");
  group.roomToken = "group-batch-token";
  real.setBatchControlObserver(&observer_);
  real.startWithToken(batchConfig(), group);
  real.setVideoSink("B1", &sinks_["B1"]);
  real.subscribe("B1");
  ASSERT_TRUE(sinks_["B1"].waitFrames(3, std::chrono::seconds(60)));
  ASSERT_TRUE(TestRoomServer::waitFor([] { return !journal("kind=byteRoom&event=join").empty(); }));
  EXPECT_EQ(journal("kind=byteRoom&event=join")[0]["frame"]["room"].asString(), "group-batch");
  real.stopAll();
  EXPECT_FALSE(real.contains("B1"));
  ASSERT_TRUE(TestRoomServer::waitFor([] { return !journal("kind=byteRoom&event=leave").empty(); }));
  // The route is destroyed at the end of the test body, so the observer is detached from it first.
  real.setBatchControlObserver(nullptr);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(observer_.errors().empty()) << observer_.errors().front();
}

}  // namespace
}  // namespace corvane
