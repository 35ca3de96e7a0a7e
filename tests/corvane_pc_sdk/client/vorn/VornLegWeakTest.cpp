// The weak-network runtime on a leg against the edge: the evidence channel,
// the monitor request to the media server, the switch that turns both off,
// and a lossy big tier that sends the leg to weak and back on real evidence.
#include <json/json.h>

#include <cstdlib>

#include "VornLegRig.h"

namespace corvane::test {
namespace {

class VornLegWeakTest : public VornLegTest {
 protected:
  static bool edgeChannelOpened(const std::string& label);
  static bool monitorRequested();
  // Evidence samples of this track the edge has sent the leg.
  static size_t evidenceSent(const std::string& track);
  // The weak-network operations the leg sent to the edge, in order.
  static std::vector<Json::Value> weakOps(const std::string& op);
  static void bigLoss(double probability) {
    Json::Value command;
    command["cmd"] = "lossy";
    command["track"] = "big";
    command["probability"] = probability;
    edge(command);
  }
};

std::vector<Json::Value> VornLegWeakTest::weakOps(const std::string& op) {
  std::vector<Json::Value> out;
  for (const auto& text : edgeMessages()) {
    Json::Value frame;
    if (!Json::Reader().parse(text, frame) || frame["kind"] != "user" || frame["to"] != "sfu") continue;
    const Json::Value& payload = frame["payload"];
    if (payload["type"] == "__rtc_weak_v1" && payload["op"] == op) out.push_back(payload);
  }
  return out;
}

bool VornLegWeakTest::edgeChannelOpened(const std::string& label) {
  for (const auto& e : emulator_->journal("kind=vornEdge&padCode=EMU0004"))
    if (e["event"] == "channel" && e["label"] == label && e["state"] == "open") return true;
  return false;
}

size_t VornLegWeakTest::evidenceSent(const std::string& track) {
  size_t count = 0;
  for (const auto& e : emulator_->journal("kind=vornEdge&padCode=EMU0004"))
    if (e["event"] == "evidence" && e["track"] == track) ++count;
  return count;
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

// The edge's network drops most of the big tier's packets: the evidence (the
// leg's own NACKs and receiver reports) and the frozen picture make the leg
// switch to the weak tier before its media-silence rebuild; probes fail while
// the loss lasts. Once the loss ends, three passed probes, a trial and its
// confirmation bring the big tier back. The loss starts once the leg judges
// evidence (two pairs of samples, past the big tier's dwell), as on a leg that
// has been watching for a while.
TEST_F(VornLegWeakTest, LossyBigGoesWeakAndPassedProbesBringBigBack) {
  unsetenv("VORN_WEAK_AUTOMATIC");
  leg_ = makeLeg();
  startLeg(leg_);
  ASSERT_TRUE(waitUntil([&] { return sink_.width == 720 && !weakOps("monitor").empty(); }));
  ASSERT_TRUE(waitUntil([&] { return evidenceSent("big") >= 3; }))
      << "the edge sent " << evidenceSent("big") << " evidence samples of the big tier, not 3";
  // A busy edge may have made the leg reconnect before it connected: what counts is none after.
  const Json::ArrayIndex connectedCreates = vornRequests("POST").size();
  bigLoss(0.8);
  ASSERT_TRUE(waitUntil([&] { return leg_->tierSnap() == "weak" && !weakOps("transition_done").empty(); },
                        std::chrono::seconds(40)));
  EXPECT_EQ(vornRequests("POST").size(), connectedCreates) << "the leg was rebuilt before it went weak";
  const Json::Value toWeak = weakOps("transition").front();
  EXPECT_EQ(toWeak["track"], "weak");
  EXPECT_EQ(weakOps("transition_done").front()["id"], toWeak["id"]);
  ASSERT_TRUE(waitUntil([&] { return sink_.width == 180 && sink_.height == 320; }));
  // While the big path still drops, a probe fails and the leg stays on weak.
  ASSERT_TRUE(waitUntil([&] { return !weakOps("probe").empty(); }, std::chrono::seconds(30)));
  const size_t probesWhileLossy = weakOps("probe").size();
  EXPECT_TRUE(weakOps("trial").empty());

  bigLoss(0);
  ASSERT_TRUE(waitUntil([&] { return !weakOps("trial_done").empty(); }, std::chrono::seconds(60)));
  EXPECT_GE(weakOps("probe").size(), probesWhileLossy + 3);
  const auto trials = weakOps("trial");
  ASSERT_EQ(trials.size(), 1u);
  EXPECT_EQ(weakOps("trial_done").front()["id"], trials.front()["id"]);
  EXPECT_TRUE(trials.front()["probe_id"].isUInt64());
  EXPECT_EQ(leg_->tierSnap(), "big");
  ASSERT_TRUE(waitUntil([&] { return sink_.width == 720 && sink_.height == 1280; }));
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
