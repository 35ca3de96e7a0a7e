// The group's data-room leg against the edge: what it negotiates, the roster
// and readiness it takes from the edge, and selections and scoped input.
#include <json/json.h>

#include "VornLegRig.h"

namespace corvane::test {
namespace {

// Test frames go in through edgeSends, the leg's roster and readiness getters show what it
// accepted, and framesOfKind reads back what it sent. Both helpers and the test's access
// information must name the same room, "group-room".
class VornLegGroupTest : public VornLegTest {
 protected:
  // No video sink is attached, so a test waits for the data channel to open, not for frames.
  std::shared_ptr<VornRtcClient> makeDataLeg() {
    PhoneConfig config;
    config.padCode = kPad;
    auto leg = std::make_shared<VornRtcClient>(config, true);
    leg->initCallbackContext();
    leg->setSessionObserver(&observer_);
    return leg;
  }
  static void edgeSends(const std::string& text) {
    Json::Value send(Json::objectValue);
    send["cmd"] = "send";
    send["text"] = text;
    edge(send, "group-room");
  }
  // Reads the edge's whole list again on each call, so a caller can poll it until a count is
  // reached; text that doesn't parse as JSON is skipped.
  static std::vector<Json::Value> framesOfKind(const std::string& kind) {
    std::vector<Json::Value> out;
    for (const auto& text : edgeMessages("group-room")) {
      Json::Value frame;
      if (Json::Reader().parse(text, frame) && frame["kind"] == kind) out.push_back(frame);
    }
    return out;
  }
};

TEST_F(VornLegGroupTest, DataRoomLegTakesRostersAndSendsScopedInput) {
  leg_ = makeDataLeg();
  startLeg(leg_, accessInfo("group-room"));
  ASSERT_TRUE(waitUntil([&] { return leg_->dataChannelOpen(); }));
  const Json::Value create = vornRequests("POST")[0];
  EXPECT_EQ(create["path"].asString(), "/session/group-room/u-test") << "a data-only leg keeps its room";
  EXPECT_EQ(create["query"]["tracks"].asString(), "big:recv:off");
  EXPECT_EQ(create["query"].isMember("viewing_session_id"), false);
  // The open channel alone is not enough: scoped input becomes available once the r1 roster
  // arrives.
  EXPECT_FALSE(leg_->supportsScopedGroupInput());

  edgeSends(R"({"kind":"groupRoster","revision":"r1","ready":["EMU0001","EMU0002"]})");
  ASSERT_TRUE(waitUntil([&] { return leg_->supportsScopedGroupInput(); }));
  EXPECT_EQ(leg_->groupRoster().members, (std::set<std::string>{"EMU0001", "EMU0002"}));
  // The number 7 among the names spoils the whole r2 list. The metrics frame goes last, so its
  // count of 2 shows that the two rosters before it were read when r1 is checked.
  edgeSends(R"({"kind":"groupRoster","revision":"target:x","ready":["EMU0003"]})");
  edgeSends(R"({"kind":"groupRoster","revision":"r2","ready":["EMU0003",7]})");
  edgeSends(R"({"kind":"roomMetrics","group_ready":{"count":2,"members_hash":"h2"}})");
  ASSERT_TRUE(waitUntil([&] { return leg_->groupReadiness().count == 2; }));
  EXPECT_EQ(leg_->groupReadiness().membersHash, "h2");
  EXPECT_EQ(leg_->groupRoster().revision, "r1") << "a target: revision and a bad member list are ignored";

  // One target out of two members makes the leg send two selections: EMU0002 alone under a
  // revision of its own, then the full group under r1 again. The members are passed in descending
  // order so that the sorting check below can fail.
  ASSERT_TRUE(leg_->sendScopedGroupInputTo("EMU0002", R"({"touchType":"gesture"})", "r1", {"EMU0002", "EMU0001"}));
  ASSERT_TRUE(waitUntil([&] { return framesOfKind("groupSelection").size() == 2; }));
  const auto selections = framesOfKind("groupSelection");
  const std::string revision = selections[0]["revision"].asString();
  // The 64 characters include the prefix: 7 for "target:" and 57 after it.
  EXPECT_EQ(revision.size(), 64u);
  EXPECT_EQ(revision.rfind("target:", 0), 0u);
  ASSERT_EQ(selections[0]["members"].size(), 1u);
  EXPECT_EQ(selections[0]["members"][0], "EMU0002");
  EXPECT_EQ(selections[1]["revision"], "r1");
  Json::Value restored(Json::arrayValue);
  restored.append("EMU0001");
  restored.append("EMU0002");
  EXPECT_EQ(selections[1]["members"], restored) << "members go out in ascending order";
  // Two selections at the edge don't prove that the input has arrived too, so it gets its own
  // wait. It must carry the narrowed revision, not r1.
  ASSERT_TRUE(waitUntil([&] { return !framesOfKind("groupInput").empty(); }));
  EXPECT_EQ(framesOfKind("groupInput")[0]["revision"].asString(), revision);

  // A data-room leg says nothing of its own on the open but keeps its heartbeat.
  EXPECT_TRUE(framesOfKind("trackState").empty());
  // Searches the whole frame as text, so the word is found at any depth; with no broadcasts yet,
  // the loop passes.
  for (const auto& frame : framesOfKind("broadcast"))
    EXPECT_EQ(frame.toStyledString().find("PullStreamConnected"), std::string::npos);
  // One millisecond is enough to look at what the observer has already heard.
  EXPECT_TRUE(observer_.waitForPrefix("onConnected", std::chrono::milliseconds(1)).empty());
}

}  // namespace
}  // namespace corvane::test
