// Group control against the emulator: the group token, the peer-to-peer group
// room and the ByteRTC group room, whose member pads are agents that log what
// they receive.
#include "corvane/GroupControl.h"

#include "EmulatorRun.h"
#include "LogRing.h"
#include "core/engine/ConfigUtil.h"
#include "group_control/GroupMessages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace corvane {
namespace {

// Goes into the config and is expected back unchanged in the token header of the recorded request.
constexpr const char* kSessionToken = "session-token-20001";

// Builds the config that the sync tests start from. The type picks the kind of room: 2 is used
// with the peer-to-peer room here and 1 with the ByteRTC room. The pads keep their order and their
// duplicates, which the request body check relies on.
BatchPhoneConfig groupSync(int type, std::vector<std::string> pads) {
  BatchPhoneConfig config;
  config.token = kSessionToken;
  config.userId = "20001";
  config.uuid = "machine-1";
  config.expireTime = 604800;
  config.resolution = 9;
  config.fps = 5;
  config.bitrate = 2;
  config.streamType = type;
  config.podIdList = std::move(pads);
  return config;
}

// Polls until done holds or 20 s pass.
bool eventually(const std::function<bool()>& done) {
  // A steady clock keeps the limit right even if the wall clock is set while a test waits.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    // The limit is looked at only after done has failed, so a condition that already holds returns
    // without a sleep. Once the limit has passed, done is not asked again.
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Collects the data texts in journal order, so the result can be compared with an ordered list. An
// empty scope takes every entry; "room" picks what went to the whole room and "user" what went to
// a single member.
std::vector<std::string> followerData(const Json::Value& entries, const std::string& scope = {}) {
  std::vector<std::string> data;
  for (const auto& entry : entries)
    if (scope.empty() || entry["scope"].asString() == scope) data.push_back(entry["data"].asString());
  return data;
}

// Gives each test its own emulator and points the client at it before the test body runs. Both
// settings reach beyond the fixture object: the SDK host sits in a singleton and the room address
// in the process environment.
struct GroupEmulator : ::testing::Test {
  fakes::EmulatorRun emulator;

  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test runs against an emulator
    // that did not start.
    ASSERT_TRUE(emulator.start(CRV_CLIENT_FIXTURE));
    // The addresses are asked for after start, when the emulator is running.
    ConfigUtil::instance()->setSdkHost(emulator.address("sdkHttp"));
    // The last argument 1 replaces a value already in the environment, so a developer's own
    // setting cannot steer the test elsewhere.
    setenv("ORVO_BYTERTC_ROOM_URL", emulator.address("byteRoom").c_str(), 1);
  }
  // The environment outlives the fixture; without this, later tests in the same process would see
  // the address of an emulator that is gone.
  void TearDown() override { unsetenv("ORVO_BYTERTC_ROOM_URL"); }

  // Waits for at least count entries and may return more, since the journal keeps growing. Callers
  // that need an exact number check the size themselves.
  Json::Value waitFor(const std::string& query, size_t count) {
    return emulator.waitForJournal(query, [count](const Json::Value& e) { return e.size() >= count; });
  }
};

// Follows one peer-to-peer sync from the token request through the room socket to the followers,
// then stops it and starts another.
TEST_F(GroupEmulator, PeerToPeerGroupRequestsItsTokenOpensTheRoomAndBroadcasts) {
  GroupControl control;
  // PC0002 is named twice on purpose. The token request below repeats it, while the second
  // follower entry must already be PC0001, so one broadcast reaches the pad once.
  control.startEventSync(groupSync(2, {"PC0002", "PC0001", "PC0002"}));

  const Json::Value requests = waitFor("kind=http&path=/rtc/open/room/sdk/share/applyToken2", 1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["headers"]["token"].asString(), kSessionToken);
  EXPECT_EQ(requests[0]["headers"]["Content-Type"].asString(), "application/json; charset=utf-8");
  const std::string video = R"({"bitrate":2,"frameRate":5,"resolution":9})";
  // Compared as text, not as parsed JSON, so the key order, the compact form, the repeated pad and
  // the closing line feed are all pinned.
  EXPECT_EQ(requests[0]["body"].asString(),
            R"({"expire":604800,"pads":[{"padCode":"PC0002","videoStream":)" + video +
                R"(},{"padCode":"PC0001","videoStream":)" + video + R"(},{"padCode":"PC0002","videoStream":)" + video +
                R"(}],"pushPublicStream":false,"streamVersion":"1.0.19","terminal":"pc","userId":"20001","uuid":"machine-1"})"
                "\n");

  const Json::Value connects = waitFor("kind=ws&service=signalling", 1);
  ASSERT_GE(connects.size(), 1u);
  const std::string path = connects[0]["path"].asString();
  // rfind with position 0 can match only at the start, so this is a prefix test: it gives 0 for a
  // path that begins with /grt and npos otherwise.
  EXPECT_EQ(path.rfind("/grt", 0), 0u) << path;

  // Sends before the socket opened are refused by it; repeat until one arrives.
  const std::string tap = "{\"touchType\":\"gesture\"}\n";
  Json::Value followers;
  // At most 400 rounds with a pause of 50 ms, about 20 s of waiting. More than one tap may get
  // through before the journal shows the first, which is why the check after the loop asks for at
  // least two entries.
  for (int attempt = 0; attempt < 400 && followers.size() < 2; ++attempt) {
    control.sendRoomMessage(tap);
    followers = emulator.journal("kind=follower");
    if (followers.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GE(followers.size(), 2u);
  EXPECT_EQ(followers[0]["padCode"].asString(), "PC0002");
  EXPECT_EQ(followers[1]["padCode"].asString(), "PC0001");
  EXPECT_EQ(followers[0]["data"].asString(), tap);
  // Filtering by the path of the first connection keeps other sockets out of the frame check.
  const Json::Value frames = emulator.journal("kind=ws&service=signalling&path=" + path);
  bool sawFrame = false;
  for (const auto& frame : frames)
    if (frame["event"].asString() == "message") {
      // Repeated sends may leave several frames, and each must be the same wrapped tap.
      EXPECT_EQ(frame["text"].asString(), group_messages::broadcastEvent(tap));
      sawFrame = true;
    }
  // Without this flag a journal with no message frame would pass the loop unnoticed.
  EXPECT_TRUE(sawFrame);

  control.stopEventSync();
  EXPECT_FALSE(control.isEventSync());
  // The entries are not needed, only the wait: the old socket should be closed before the next
  // start, so the two rooms do not overlap in the journal.
  emulator.waitForJournal("kind=ws&service=signalling", [](const Json::Value& entries) {
    for (const auto& e : entries)
      if (e["event"].asString() == "close") return true;
    return false;
  });

  // A second start asks again and joins the new room.
  control.startEventSync(groupSync(2, {"PC0002", "PC0001"}));
  // The count is 2 because the journal still holds the request of the first start.
  EXPECT_EQ(waitFor("kind=http&path=/rtc/open/room/sdk/share/applyToken2", 2).size(), 2u);
  // The first connection is still in the journal as well, so a new room is recognised by a connect
  // under a different path.
  const Json::Value again = emulator.waitForJournal("kind=ws&service=signalling", [&path](const Json::Value& entries) {
    for (const auto& e : entries)
      if (e["event"].asString() == "connect" && e["path"].asString() != path) return true;
    return false;
  });
  EXPECT_FALSE(again.empty());
}

// One pad outside the account is enough to have the token refused for the whole group, although
// PC0002 alone would be served.
TEST_F(GroupEmulator, ARefusedGroupTokenEndsTheSync) {
  GroupControl control;
  control.startEventSync(groupSync(2, {"PC0002", "NOT-MINE"}));
  waitFor("kind=http&path=/rtc/open/room/sdk/share/applyToken2", 1);
  // startEventSync returns before the reply is in, so the end of the sync has to be polled for.
  EXPECT_TRUE(eventually([&] { return !control.isEventSync(); })) << "the refused start still runs";
  // Read once the sync has ended, when the refusal has been handled; no socket may have been tried
  // on the way.
  EXPECT_EQ(emulator.journal("kind=ws&service=signalling").size(), 0u);
}

// Covers who gets the member announcement and who is answered. Three agents are in the room, two
// of them prepared, so PC0009 serves as the member that hears the room but must not be given
// control.
TEST_F(GroupEmulator, ByteRoomAnnouncesPreparedMembersAndAnswersOnlyThePadItself) {
  const std::string room = "group-r1";
  // The room, its token and its agents are set up first, because the client joins with that same
  // token right after.
  emulator.control("POST", "/byteRooms",
                   [&] {
                     Json::Value body;
                     body["room"] = room;
                     body["token"] = "gt1";
                     for (const char* pad : {"PC0001", "PC0005", "PC0009"}) body["agents"].append(pad);
                     return body;
                   }());
  GroupControl control;
  // PC0009 is left out here although its agent is in the room; this list, not the one given to
  // startEventSync, decides who is prepared.
  control.createAndJoinGroupControlRoom("emu-app", room, "gt1", "gc-user", {"PC0001", "PC0005"});
  // The sync starts only after the join is recorded, so the announcement has a room to go to.
  emulator.waitForJournal("kind=byteRoom", [](const Json::Value& entries) {
    for (const auto& e : entries)
      if (e["event"].asString() == "join") return true;
    return false;
  });

  // Names all three pads, yet the announcement expected below lists just the two prepared ones.
  control.startEventSync(groupSync(1, {"PC0001", "PC0005", "PC0009"}));
  const std::string announcement = group_messages::memberAnnouncement({"PC0001", "PC0005"});
  // The announcement goes to the room, so PC0009 receives it too even though it is not listed in
  // it.
  for (const char* pad : {"PC0001", "PC0005", "PC0009"})
    EXPECT_EQ(followerData(waitFor(std::string("kind=follower&padCode=") + pad, 1), "room"),
              std::vector<std::string>{announcement})
        << pad;

  // Lets the agent of one pad send a userjoin notice about another. Sender and subject are
  // separate so that a false claim can be made. The emulator's reply tells whether the notice was
  // sent; up to 200 tries 50 ms apart give it about 10 s.
  auto agentSays = [&](const std::string& pad, const std::string& aboutPad) {
    Json::Value body;
    body["to"] = "gc-user";
    body["message"] = "{\"key\":\"userjoin\",\"data\":\"" + aboutPad + "\"}";
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (emulator.control("POST", "/byteRooms/" + room + "/agents/" + pad + "/send", body)["sent"].asBool()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Records the failure without ending the test, since a fatal assertion would leave only this
    // lambda.
    ADD_FAILURE() << pad << " could not send";
  };
  agentSays("PC0001", "PC0001");
  // Two entries are the announcement and the answer. The scope filter leaves the answer, which
  // went to this pad alone.
  EXPECT_EQ(followerData(waitFor("kind=follower&padCode=PC0001", 2), "user"),
            std::vector<std::string>{group_messages::enableControl(true)});

  // Spoofed: another member asks for PC0001; an unprepared pad asks for itself.
  agentSays("PC0009", "PC0001");
  agentSays("PC0009", "PC0009");
  // In room order behind those: a prepared pad asks for itself.
  agentSays("PC0005", "PC0005");
  EXPECT_EQ(followerData(waitFor("kind=follower&padCode=PC0005", 2), "user"),
            std::vector<std::string>{group_messages::enableControl(true)});
  // No wait is needed to show that nothing came: the notices from PC0009 were sent before the one
  // from PC0005, whose answer has already arrived.
  EXPECT_EQ(followerData(emulator.journal("kind=follower&padCode=PC0001"), "user").size(), 1u);
  EXPECT_TRUE(followerData(emulator.journal("kind=follower&padCode=PC0009"), "user").empty());

  control.sendRoomMessage("tap\n");
  control.stopEventSync();
  // Three entries for a pad that was never enabled: the announcement, the tap and the message of
  // the stop. Stopping announces an empty member list, so the pads learn that the group is over.
  const Json::Value last = waitFor("kind=follower&padCode=PC0009", 3);
  EXPECT_EQ(followerData(last, "room"),
            (std::vector<std::string>{announcement, "tap\n", group_messages::memberAnnouncement({})}));
  // Must repeat the application, room and user of the preparation, since a leave with another
  // identity is ignored.
  control.leaveRoom("emu-app", room, "gc-user");
}

// Collects the errors a room reports. The mutex is there because the callback may run on another
// thread while the test reads. The callback holds this object's address, so it has to outlive the
// control; both tests declare it first, which destroys it last.
struct RoomErrors {
  std::mutex mutex;
  std::vector<std::pair<int, std::string>> calls;
  GroupControl::ErrorCallback callback() {
    return [this](int code, const std::string& message) {
      std::lock_guard<std::mutex> lock(mutex);
      calls.emplace_back(code, message);
    };
  }
  // Returns a copy made under the lock, so the caller can compare it while more errors come in.
  std::vector<std::pair<int, std::string>> seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
};

// Room, user and application make up the identity of a prepared room; the token does not. Each
// call here changes one part, and the log or the callback shows how it was taken.
TEST_F(GroupEmulator, ByteRoomIdentityDecidesReuseRefusalAndLeave) {
  Json::Value body;
  body["room"] = "group-r2";
  body["token"] = "gt2";
  body["agents"].append("PC0001");
  body["agents"].append("PC0005");
  emulator.control("POST", "/byteRooms", body);
  // Created before the control so that the first room creation is captured and counted at the end.
  bytertc_test::LogRing log;
  RoomErrors errors;
  GroupControl control;
  control.createAndJoinGroupControlRoom("emu-app", "group-r2", "gt2", "gc-user", {"PC0001"}, errors.callback());
  // Same identity, another token: only the pads grow.
  control.createAndJoinGroupControlRoom("emu-app", "group-r2", "other-token", "gc-user", {"PC0005", "PC0001"});
  // Another user or application: refused, the room stays.
  control.createAndJoinGroupControlRoom("emu-app", "group-r2", "gt2", "someone-else", {}, errors.callback());
  control.createAndJoinGroupControlRoom("app-2", "group-r2", "gt2", "gc-user", {}, errors.callback());
  // Read without a wait, so both refusals must have been reported by the time the calls return.
  // The reuse before them adds no error.
  EXPECT_EQ(errors.seen(), (std::vector<std::pair<int, std::string>>{
                               {-1, "ByteRTC group-control room identity changed"},
                               {-1, "ByteRTC group-control room identity changed"}}));
  // addedPods counts the pads handed in, not the new ones: PC0001 was known already, so two are
  // added and the total is still 2.
  EXPECT_EQ(log.containing("GroupControl reuse ByteRTC room group-r2, addedPods=2, totalPods=2").size(), 1u);
  EXPECT_EQ(log.containing("GroupControl rejected second ByteRTC room: currentRoom=group-r2 requestedRoom=group-r2 "
                           "sameAppId=true sameUserId=false")
                .size(),
            1u);
  EXPECT_EQ(log.containing("sameAppId=false sameUserId=true").size(), 1u);

  // The master goes with its pad; a pad that is nowhere only logs.
  control.setEventSyncMaster("PC0005");
  control.removeGroupControlPod("PC0005");
  EXPECT_TRUE(control.isEventSyncMasterEmpty());
  control.removeGroupControlPod("NOWHERE");
  // Two pads less PC0005 leave 1, and the unknown pad leaves that number as it is.
  EXPECT_EQ(log.containing("GroupControl remove cloud pod PC0005, remainingPods=1").size(), 1u);
  EXPECT_EQ(log.containing("GroupControl remove cloud pod NOWHERE, remainingPods=1").size(), 1u);

  // The room matches but the user does not, so the leave is ignored and the log still names
  // gc-user as the current user.
  control.leaveRoom("emu-app", "group-r2", "another-user");
  EXPECT_EQ(log.containing("GroupControl ignore stale ByteRTC leave: requestedRoom=group-r2, requestedUser=another-user, "
                           "currentRoom=group-r2, currentUser=gc-user")
                .size(),
            1u);
  control.leaveRoom("emu-app", "group-r2", "gc-user");
  control.leaveRoom("emu-app", "group-r2", "gc-user");
  // The first leave cleared the current room, so the second finds empty names and counts as stale.
  EXPECT_EQ(log.containing("GroupControl ignore stale ByteRTC leave: requestedRoom=group-r2, requestedUser=gc-user, "
                           "currentRoom=, currentUser=")
                .size(),
            1u);
  // Left, the room is gone: the next preparation makes a new one.
  control.createAndJoinGroupControlRoom("emu-app", "group-r2", "gt2", "gc-user");
  // Two creations in all: the first call and this last one. The reuse and the two refusals must
  // not have logged one.
  EXPECT_EQ(log.containing("GroupControl create ByteRTC room roomId=group-r2 userId=gc-user").size(), 2u);
}

// The token differs from the one the room was set up with, so the join itself fails, and the
// failure has to come back through the callback given at preparation.
TEST_F(GroupEmulator, AFailedJoinReachesThePreparersCallback) {
  Json::Value body;
  body["room"] = "group-r3";
  body["token"] = "right";
  body["agents"].append("PC0001");
  emulator.control("POST", "/byteRooms", body);
  RoomErrors errors;
  GroupControl control;
  control.createAndJoinGroupControlRoom("emu-app", "group-r3", "wrong", "gc-user", {"PC0001"}, errors.callback());
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Running into the limit is not reported here; the size check after the loop fails in that case.
  while (errors.seen().empty() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto seen = errors.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].first, 0);
  // The number comes from the room library, so the test asks only that it is not 0 and that the
  // text carries the same one.
  EXPECT_EQ(seen[0].second, "ByteRTC failed to join group-control room, error=" + std::to_string(seen[0].first));
}

}  // namespace
}  // namespace corvane
