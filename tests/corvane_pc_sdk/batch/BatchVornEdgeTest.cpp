// The Vorn batch end to end: real preview legs against the emulator's SDK
// host, Vorn service and media edge.
#include "batch/vorn/BatchControlSessionVornImpl.h"
#include "client/vorn/VornRtcClient.h"
#include "core/engine/ConfigUtil.h"
#include "corvane/GroupControl.h"
#include "group_control/VornGroupControl.h"
#include "support/CountingSink.h"
#include "support/Emulator.h"
#include "support/PreviewConfig.h"
#include "support/RecordingBatchObserver.h"
#include "support/TestRoomServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace corvane {
namespace {

using test::TestRoomServer;

// A leg closes its connection after the batch that owned it is gone; those
// closes end before the program's statics, and the audio library's, do.
class LegsClosed : public ::testing::Environment {
 public:
  // The check runs once, after the last test of the program, and polls because a leg finishes
  // closing on its own after its batch is destroyed. The number in the message is read after the
  // wait gave up, so it tells how many legs remained at that moment.
  void TearDown() override {
    EXPECT_TRUE(TestRoomServer::waitFor([] { return VornRtcClient::liveLegs() == 0; }))
        << VornRtcClient::liveLegs() << " legs still closing after the last case";
  }
};
// GoogleTest takes ownership of the environment, so nothing here may delete it. The variable
// exists so that the registration runs during static initialisation, before the tests start.
const auto* const kLegsClosed = ::testing::AddGlobalTestEnvironment(new LegsClosed);

// Takes one batch through start, sink setup, connection, subscribe and stop, and uses one counting
// sink per pad to tell whose frames arrive. W3 is never subscribed, W1 only late, and W2 is
// stopped halfway, so each pad covers a different state.
TEST(BatchVornEdgeTest, OnlyTheSubscribedPadsSinkCountsFramesAndStopEndsThem) {
  // The last argument 0 keeps a value already set in the environment, so a run can choose another
  // address from outside.
  setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
  test::Emulator emulator({"W1", "W2", "W3"}, Json::Value(), 4);
  ASSERT_TRUE(emulator.ok());
  // ConfigUtil is one instance for the whole program, so these settings outlive the test. They
  // must be in place before the batch starts, since its requests go to this emulator's host.
  ConfigUtil::instance()->setSdkHost(emulator.addresses()["sdkHttp"].asString());
  ConfigUtil::instance()->setCaFile(emulator.addresses()["caFile"].asString());
  test::RecordingBatchObserver observer;
  // Declared before the batch so that the sinks outlive it. A std::map never moves its elements,
  // so the address handed over for W1 stays good while W2 and W3 are inserted.
  std::map<std::string, test::CountingSink> sinks;
  {
    // The inner scope destroys the batch while the observer, the sinks and the emulator still
    // exist.
    BatchControlSessionVornImpl batch(true);
    batch.setBatchControlObserver(&observer);
    BatchPhoneConfig config = test::previewConfig({"W1", "W2", "W3"}, test::Emulator::kAccountToken);
    batch.start(config);
    ASSERT_TRUE(observer.waitResults(1));
    EXPECT_EQ(observer.results().front().code, 0) << observer.results().front().message;
    for (const char* pad : {"W1", "W2", "W3"}) {
      ASSERT_TRUE(batch.contains(pad)) << pad;
      batch.setVideoSink(pad, &sinks[pad]);
    }
    // The start result alone does not mean that the legs are up, so the test waits until none is
    // being built. Otherwise the frame wait below would also measure connection time.
    ASSERT_TRUE(TestRoomServer::waitFor([&] { return batch.buildingLegs() == 0; }, std::chrono::seconds(60)))
        << "every leg connects";
    batch.subscribe("W2");
    ASSERT_TRUE(sinks["W2"].waitFrames(10, std::chrono::seconds(60)));
    EXPECT_GT(batch.decodedFrameCount("W2"), 0u);
    EXPECT_GT(batch.lastFrameMs("W2"), 0);
    // Checked only after W2 has shown ten frames, so a zero here means that W1 was left out and
    // not that media had yet to flow.
    EXPECT_EQ(sinks["W1"].frames, 0) << "a pad nobody subscribed shows nothing";
    EXPECT_EQ(sinks["W3"].frames, 0);

    batch.stop("W2");
    EXPECT_FALSE(batch.contains("W2"));
    // Read after stop has returned, so a frame that was still on its way then would raise the
    // count above this number. Waiting for five frames of W1 gives such a late frame time to
    // appear before the comparison.
    const int atStop = sinks["W2"].frames;
    batch.subscribe("W1");
    ASSERT_TRUE(sinks["W1"].waitFrames(5, std::chrono::seconds(60)));
    EXPECT_EQ(sinks["W2"].frames, atStop) << "no frame after stop returns";
    batch.stopAll();
    // The observer is a local of this test, so it is detached before the batch goes.
    batch.setBatchControlObserver(nullptr);
  }
  ConfigUtil::instance()->setCaFile("");
}

// An event sync over the batch's legs: the batch hands its legs and their
// access information to its Vorn group, whose own leg in the master's data
// room carries the master's input to the admitted followers.
TEST(BatchVornEdgeTest, AnEventSyncOverTheBatchsLegsReachesEveryFollower) {
  setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
  const std::vector<std::string> pads{"G1", "G2", "G3"};
  test::Emulator emulator(pads, Json::Value(), 4);
  ASSERT_TRUE(emulator.ok());
  // The master's credential names, as the service's do, a data room apart from its phone's room.
  ConfigUtil::instance()->setSdkHost(emulator.addresses()["sdkHttp"].asString());
  ConfigUtil::instance()->setCaFile(emulator.addresses()["caFile"].asString());
  GroupControl* control = GroupControl::instance();
  test::RecordingBatchObserver observer;
  {
    BatchControlSessionVornImpl batch(true);
    batch.setBatchControlObserver(&observer);
    BatchPhoneConfig config = test::previewConfig(pads, test::Emulator::kAccountToken);
    batch.start(config);
    ASSERT_TRUE(observer.waitResults(1));
    ASSERT_EQ(observer.results().front().code, 0) << observer.results().front().message;
    // Declared after the batch, so this handle is released first when the scope ends, ahead of the
    // check that group control holds no group any more.
    const auto group = batch.groupControl();
    ASSERT_TRUE(group);
    EXPECT_EQ(control->vornGroupControl(), group) << "the batch's group is the one group control uses";
    for (const auto& pad : pads) EXPECT_TRUE(group->clientOf(pad)) << pad << " is a member with its leg";

    // Type 4 is the stream type that the mixed route plan maps to the Vorn route. It is set after
    // the batch has started, so it serves the event sync call only.
    config.streamType = 4;
    control->startEventSync(config);
    control->switchEventSyncMaster("G1", pads);
    // The message below must wait for this flag, because a follower not yet admitted would have no
    // way to receive it.
    ASSERT_TRUE(TestRoomServer::waitFor([&] { return control->vornReady.load(); }, std::chrono::seconds(60)))
        << "the followers are admitted and seen in the master's data room";
    // Three pads less the master G1 leave two receivers.
    EXPECT_EQ(control->vornReceivers.load(), 2);
    ASSERT_TRUE(group->roomLeg());

    control->sendRoomMessage(R"({"touchType":"gesture","x":12,"y":34})");
    // Collects one entry per journal record that carries the gesture, so a repeated delivery stays
    // visible. Two records of G2 would end the wait below, but the comparison with G2 and G3 would
    // then fail. Sorting removes the order of arrival, which is not fixed between followers.
    auto followersGot = [&] {
      std::vector<std::string> got;
      for (const auto& e : emulator.control("GET", "/journal?kind=follower&service=vorn"))
        if (e["data"].asString().find("gesture") != std::string::npos) got.push_back(e["padCode"].asString());
      std::sort(got.begin(), got.end());
      return got;
    };
    ASSERT_TRUE(TestRoomServer::waitFor([&] { return followersGot().size() >= 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(followersGot(), (std::vector<std::string>{"G2", "G3"}));

    // The sync ends before the legs it runs over are stopped.
    control->stopEventSync();
    batch.stopAll();
    batch.setBatchControlObserver(nullptr);
  }
  EXPECT_FALSE(control->vornGroupControl()) << "the group leaves with its batch";
  ConfigUtil::instance()->setCaFile("");
}

// Sessions the edge answered whose legs never reached it: each is deleted once
// by the batch's legs as they give it up, and once they play again the service
// and the edge hold one session per pad.
TEST(BatchVornEdgeTest, SessionsWhoseLegsNeverConnectAreDeletedOnceAndOnlyThePlayingOnesStay) {
  // Runs in two phases. First each session is answered but cannot be reached, then the fault is
  // lifted and the same batch has to replace all four sessions by itself. The journal read at the
  // end shows which sessions were deleted on the way.
  setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
  const std::vector<std::string> pads{"U1", "U2", "U3", "U4"};
  test::Emulator emulator(pads, Json::Value(), 4);
  ASSERT_TRUE(emulator.ok());
  ConfigUtil::instance()->setSdkHost(emulator.addresses()["sdkHttp"].asString());
  ConfigUtil::instance()->setCaFile(emulator.addresses()["caFile"].asString());
  // Gathers the sessions of every media entry of the edge into one set, so it does not matter
  // which entry holds a session.
  auto held = [&] {
    std::set<std::string> out;
    for (const auto& media : emulator.control("GET", "/vorn/edge"))
      for (const auto& session : media["sessions"]) out.insert(session.asString());
    return out;
  };
  // The service answers with an object whose member names are the session ids, so the keys are
  // read and the values ignored.
  auto listed = [&] {
    std::set<std::string> out;
    for (const auto& id : emulator.control("GET", "/vorn/sessions").getMemberNames()) out.insert(id);
    return out;
  };
  auto joined = [](const std::set<std::string>& sessions) {
    std::string out;
    for (const auto& session : sessions) out += (out.empty() ? "" : ",") + session;
    return out.empty() ? std::string("none") : out;
  };
  Json::Value unreachable;
  unreachable["unreachable"] = true;
  // Set before the batch starts, so that the very first session of each pad already falls under
  // it.
  emulator.control("PUT", "/vorn/scenario", unreachable);
  test::RecordingBatchObserver observer;
  {
    BatchControlSessionVornImpl batch(true);
    batch.setBatchControlObserver(&observer);
    batch.start(test::previewConfig(pads, test::Emulator::kAccountToken));
    std::set<std::string> abandoned;
    // Each poll overwrites the set, so what remains is the snapshot that met the condition: four
    // sessions for four pads, all made while the edge was unreachable.
    ASSERT_TRUE(TestRoomServer::waitFor([&] { return (abandoned = held()).size() == pads.size(); },
                                        std::chrono::seconds(60)))
        << "the edge answered " << abandoned.size() << " of " << pads.size() << " pads";
    // From here on new sessions can connect. The four noted above remain the ones to be given up.
    emulator.control("DELETE", "/vorn/scenario");
    ASSERT_TRUE(TestRoomServer::waitFor(
        [&] {
          // One snapshot serves both the size and the overlap test, since two separate reads could
          // see different states. Four sessions with one old one among them do not pass, nor do
          // four new ones while a leg is still being built.
          const std::set<std::string> now = held();
          return now.size() == pads.size() &&
                 std::none_of(now.begin(), now.end(), [&](const std::string& s) { return abandoned.count(s) > 0; }) &&
                 batch.buildingLegs() == 0;
        },
        std::chrono::seconds(90)))
        << "the edge holds " << joined(held()) << " of which these were given up: " << joined(abandoned);
    // The service and the edge are read by separate requests and may change at different moments,
    // so equality is awaited and not demanded at once.
    EXPECT_TRUE(TestRoomServer::waitFor([&] { return listed() == held(); }, std::chrono::seconds(10)))
        << "the service lists " << joined(listed()) << ", the edge holds " << joined(held());
    // Counts deletions by the last part of the path, so a path ending in /s7 counts for s7. The
    // journal is read before stopAll, so that deletions made by the shutdown do not enter the
    // counts.
    std::map<std::string, int> deletes;
    for (const auto& e : emulator.control("GET", "/journal?kind=http&service=vorn"))
      if (e["method"].asString() == "DELETE") {
        const std::string path = e["path"].asString();
        ++deletes[path.substr(path.rfind('/') + 1)];
      }
    // Indexing creates a zero for a session that was never deleted, so a missing deletion fails
    // just as a second one does.
    for (const auto& session : abandoned)
      EXPECT_EQ(deletes[session], 1) << "the given-up session " << session << " was deleted " << deletes[session]
                                     << " times";
    for (const auto& session : held())
      EXPECT_EQ(deletes.count(session), 0u) << "the playing session " << session << " was deleted";
    batch.stopAll();
    batch.setBatchControlObserver(nullptr);
  }
  ConfigUtil::instance()->setCaFile("");
}

}  // namespace
}  // namespace corvane
