// A Vorn event sync end to end against the emulator: the master's leg, the
// group's own leg in the data room its access information names, the SDK
// host admitting the followers, and the data room handing the master's input
// to the admitted followers.
#include <json/json.h>

#include <algorithm>

#include "VornLegRig.h"
#include "core/engine/ConfigUtil.h"
#include "corvane/GroupControl.h"
#include "group_control/VornGroupControl.h"

namespace corvane::test {
namespace {

constexpr const char* kDataRoom = "dr-EMU0004";
const std::vector<std::string> kPads{"EMU0004", "EMU0005", "EMU0006"};

class VornGroupSyncTest : public VornLegTest {
 protected:
  void SetUp() override {
    VornLegTest::SetUp();
    ConfigUtil::instance()->setSdkHost(emulator_->address("sdkHttp"));
    control_ = GroupControl::instance();
    group_ = std::make_shared<VornGroupControl>();
    control_->registerVornGroupControl(group_);
    BatchPhoneConfig config;
    config.token = "session-token-10001";
    config.uuid = "machine-1";
    config.streamType = 4;
    config.podIdList = kPads;
    control_->startEventSync(config);
    leg_ = makeLeg();
    startLeg(leg_, accessInfo(kDataRoom));
    ASSERT_TRUE(waitUntil([&] { return leg_->dataChannelOpen(); }));
    control_->switchEventSyncMaster(kPad, kPads);
  }
  void TearDown() override {
    control_->stopEventSync();
    control_->unregisterVornGroupControl(group_);
    VornLegTest::TearDown();
  }

  // Journal times (s) of the heartbeats the group's leg sent in the data room.
  static std::vector<double> heartbeats() {
    std::vector<double> at;
    for (const auto& e : emulator_->journal(std::string("kind=vornEdge&padCode=") + kDataRoom))
      if (e["event"] == "message" && e["text"].asString().find("groupHeartbeat") != std::string::npos)
        at.push_back(e["time"].asDouble());
    return at;
  }
  static double switchedAt() {
    const Json::Value joins = emulator_->journal("kind=http&path=/rtc/open/room/vorn/group/join");
    return joins.empty() ? 0 : joins[0]["time"].asDouble();
  }

  GroupControl* control_ = nullptr;
  std::shared_ptr<VornGroupControl> group_;
};

TEST_F(VornGroupSyncTest, TheMastersTapReachesTheAdmittedFollowersThroughTheDataRoom) {
  ASSERT_TRUE(waitUntil([&] { return control_->vornReady.load(); }));
  EXPECT_EQ(control_->vornReceivers.load(), 2);
  EXPECT_TRUE(control_->vornMissingMembers().empty());
  EXPECT_TRUE(control_->vornAdmissionComplete.load());
  ASSERT_TRUE(group_->roomLeg());
  EXPECT_TRUE(group_->readiness().selectionApplied);

  const std::string tap = R"({"touchType":"gesture","x":10,"y":20})";
  leg_->sendMessage(tap, false);
  auto followersGot = [&] {
    std::vector<std::string> pads;
    for (const auto& e : emulator_->journal("kind=follower&service=vorn"))
      if (e["data"].asString().find("gesture") != std::string::npos) pads.push_back(e["padCode"].asString());
    std::sort(pads.begin(), pads.end());
    return pads;
  };
  ASSERT_TRUE(waitUntil([&] { return followersGot().size() >= 2; }));
  EXPECT_EQ(followersGot(), (std::vector<std::string>{"EMU0005", "EMU0006"}));
  // The master's own phone gets the same input on its own leg.
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& text : edgeMessages())
      if (text.find("gesture") != std::string::npos) return true;
    return false;
  }));

  // Paused from the phone window (the leg forwards it), the master's input
  // stays on its own phone.
  leg_->pauseEventSync();
  ASSERT_TRUE(waitUntil([&] { return control_->isEventSyncPaused(); })) << "the leg's pause did not pause the sync";
  leg_->sendMessage(R"({"touchType":"gesture","x":30,"y":40})", false);
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& text : edgeMessages())
      if (text.find("\"x\":30") != std::string::npos) return true;
    return false;
  }));
  EXPECT_EQ(followersGot().size(), 2u);
  leg_->resumeEventSync();
  EXPECT_TRUE(waitUntil([&] { return !control_->isEventSyncPaused(); })) << "the leg's resume did not resume the sync";
}

// Heartbeats every second for the first 15 s after the switch, then every 5 s.
TEST_F(VornGroupSyncTest, TheDataRoomHeartbeatIsFastForFifteenSecondsThenSlow) {
  ASSERT_TRUE(waitUntil([&] {
    const auto at = heartbeats();
    return !at.empty() && at.back() - switchedAt() > 24.0;
  }, std::chrono::seconds(40)));
  const double start = switchedAt();
  const auto at = heartbeats();
  std::vector<double> fast, slow;
  for (double t : at) (t - start < 14.5 ? fast : slow).push_back(t);
  ASSERT_GE(fast.size(), 8u);
  for (size_t i = 1; i < fast.size(); ++i) EXPECT_LT(fast[i] - fast[i - 1], 1.4) << "fast beat " << i;
  // After the fast beat ends only the 5 s beat remains (at 15, 20, 25 s).
  std::vector<double> late;
  for (double t : slow)
    if (t - start > 16.0) late.push_back(t);
  ASSERT_GE(late.size(), 2u);
  for (size_t i = 1; i < late.size(); ++i) {
    EXPECT_GT(late[i] - late[i - 1], 4.5);
    EXPECT_LT(late[i] - late[i - 1], 5.6);
  }
}

}  // namespace
}  // namespace corvane::test
