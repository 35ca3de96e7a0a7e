// The weak-network runtime on a leg against the edge: the evidence channel,
// the monitor request to the media server, and the switch that turns both off.
#include <json/json.h>

#include <cstdlib>

#include "VornLegRig.h"

namespace corvane::test {
namespace {

class VornLegWeakTest : public VornLegTest {
 protected:
  static bool edgeChannelOpened(const std::string& label);
  static bool monitorRequested();
};

bool VornLegWeakTest::edgeChannelOpened(const std::string& label) {
  for (const auto& e : emulator_->journal("kind=vornEdge&padCode=EMU0004"))
    if (e["event"] == "channel" && e["label"] == label && e["state"] == "open") return true;
  return false;
}

bool VornLegWeakTest::monitorRequested() {
  for (const auto& text : edgeMessages()) {
    Json::Value frame;
    if (!Json::Reader().parse(text, frame) || frame["kind"] != "user" || frame["to"] != "sfu") continue;
    const Json::Value& payload = frame["payload"];
    if (payload["type"] == "__rtc_weak_v1" && payload["op"] == "monitor" && payload["enabled"] == true) return true;
  }
  return false;
}

TEST_F(VornLegWeakTest, ABigLegOpensTheEvidenceChannelAndAsksTheServerToMonitor) {
  unsetenv("VORN_WEAK_AUTOMATIC");
  leg_ = makeLeg();
  startLeg(leg_);
  ASSERT_TRUE(sink_.waitFrames(1));
  ASSERT_TRUE(waitUntil([] { return edgeChannelOpened("vorn-weak-evidence"); }));
  ASSERT_TRUE(waitUntil(monitorRequested));
}

TEST_F(VornLegWeakTest, WeakAutomaticOffMeansNoEvidenceChannelAndNoMonitor) {
  setenv("VORN_WEAK_AUTOMATIC", "0", 1);
  leg_ = makeLeg();
  startLeg(leg_);
  ASSERT_TRUE(sink_.waitFrames(30));
  ASSERT_TRUE(edgeChannelOpened("vorn-message"));
  EXPECT_FALSE(edgeChannelOpened("vorn-weak-evidence"));
  EXPECT_FALSE(monitorRequested());
  unsetenv("VORN_WEAK_AUTOMATIC");
}

}  // namespace
}  // namespace corvane::test
