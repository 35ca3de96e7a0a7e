// A leg against the emulator's Vorn service and media edge: the offer it sends,
// the first frame, the control channel, the teardown.
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <set>
#include <thread>
#include <vector>

#include "VornLegRig.h"
#include "client/vorn/VornOfferText.h"
#include "rtc/TaskThread.h"

namespace corvane::test {
namespace {

std::vector<std::string> mlines(const std::string& sdp) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = sdp.find("m=", at)) != std::string::npos) {
    if (at == 0 || sdp[at - 1] == '\n') out.push_back(sdp.substr(at, sdp.find_first_of("\r\n", at) - at));
    at += 2;
  }
  return out;
}

// The sessions the media edge holds for any room.
std::set<std::string> heldSessions(fakes::EmulatorRun& emulator) {
  std::set<std::string> out;
  for (const auto& media : emulator.control("GET", "/vorn/edge"))
    for (const auto& session : media["sessions"]) out.insert(session.asString());
  return out;
}

std::string joined(const std::set<std::string>& sessions) {
  std::string out;
  for (const auto& session : sessions) out += (out.empty() ? "" : ",") + session;
  return out.empty() ? "none" : out;
}

TEST_F(VornLegTest, FirstFrameFromARecordedOfferOfTheRightShape) {
  leg_ = makeLeg();
  const auto started = std::chrono::steady_clock::now();
  startLeg(leg_);
  // A loaded machine can time out rounds before one plays: the bound only ends a broken leg. How soon
  // the first picture comes is a figure of the benchmarks.
  ASSERT_TRUE(sink_.waitFrames(1, std::chrono::seconds(60))) << "no picture within a minute";
  std::cout << "first frame "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()
            << " ms after the start\n";
  EXPECT_FALSE(observer_.waitForPrefix("onFirstVideoFrame").empty());
  EXPECT_EQ(sink_.width, 720);
  EXPECT_EQ(sink_.height, 1280);

  // The first round's create; rounds a loaded machine timed out come after it.
  const Json::Value posts = vornRequests("POST");
  ASSERT_GE(posts.size(), 1u);
  const Json::Value& create = posts[0];
  EXPECT_EQ(create["path"].asString(), "/session/EMU0004/u-test");
  EXPECT_EQ(create["query"]["tracks"].asString(), "big:recv,small:recv:off,audio:recv,cam:send:off,mic:send:off,weak:recv:off");
  EXPECT_EQ(create["query"]["connection_attempt"].asString(), "initial");
  EXPECT_EQ(create["query"]["client"].asString(), "orvo-pc-macos/1.1.98.1");
  const std::string offer = create["body"].asString();
  const std::vector<std::string> lines = mlines(offer);
  ASSERT_EQ(lines.size(), 7u) << offer;
  const char* kinds[] = {"m=audio", "m=video", "m=video", "m=video", "m=audio", "m=video", "m=application"};
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(kinds[i], 0), 0u) << lines[i];
  for (const char* direction : {"a=recvonly", "a=sendonly"}) EXPECT_NE(offer.find(direction), std::string::npos);
  EXPECT_NE(offer.find("a=rtpmap:98 H264/90000"), std::string::npos);
  EXPECT_NE(offer.find("a=rtpmap:96 H264/90000"), std::string::npos);
  EXPECT_NE(offer.find("profile-level-id=42e01f"), std::string::npos);
  EXPECT_NE(offer.find("profile-level-id=640c1f"), std::string::npos);
  EXPECT_EQ(vornoffer::dedupeRtx(offer), offer) << "a payload type mapped twice in one section";
  EXPECT_NE(offer.find("a=candidate:"), std::string::npos);

  // The channel opens: PullStreamConnected, the demand and heartbeats reach the edge.
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& text : edgeMessages())
      if (text.find("PullStreamConnected") != std::string::npos) return true;
    return false;
  }));
  ASSERT_TRUE(observer_.waitFor("onScreenChange 720 1280 0"));
  EXPECT_TRUE(leg_->dataChannelOpen());

  // One teardown with the connect statistics, to the session's own location: the one it plays from.
  const std::string session = latestSession();
  ASSERT_FALSE(session.empty()) << "the emulator holds no session of the playing leg";
  leg_->stop();
  ASSERT_TRUE(waitUntil([&] { return !sessionDeletes(session).empty(); }))
      << "the stopped leg did not delete its session " << session;
  const Json::Value del = sessionDeletes(session)[0];
  EXPECT_NE(del["body"].asString().find("__rtc_connect_stats"), std::string::npos);
  EXPECT_EQ(del["headers"]["Authorization"].asString(), "Bearer vt-test");
  stopLeg(leg_);
  // The service holds no session of the leg any more (a loaded machine's timed-out rounds made some
  // too), and none was torn down twice.
  EXPECT_TRUE(waitUntil([] { return latestSession().empty(); }))
      << "the service still holds " << latestSession() << " of the stopped leg";
  EXPECT_EQ(sessionsDeletedTwice(), std::vector<std::string>{});
}


// A leg whose answered session never connects gives that session up: the edge
// gets its delete, once, before the leg's next session is created, and in the
// end holds only the session the leg plays from.
class VornLegGivenUpSessionTest : public VornLegTest {
 protected:
  // Starts `leg` on an edge the leg cannot reach; returns the session the edge
  // holds for it, with the unreachable edge ended once it is held.
  std::string startUnreachable(const std::shared_ptr<VornRtcClient>& leg) {
    Json::Value update(Json::objectValue);
    update["unreachable"] = true;
    scenario(update);
    startLeg(leg);
    std::set<std::string> held;
    const bool answered = waitUntil([&] { return !(held = heldSessions(*emulator_)).empty(); });
    emulator_->control("DELETE", "/vorn/scenario");
    EXPECT_TRUE(answered) << "the edge never held a session for the leg";
    EXPECT_EQ(held.size(), 1u) << "the edge holds " << joined(held);
    return held.empty() ? std::string() : *held.begin();
  }

  // Every create but the last was deleted once, before the next create when it was
  // answered before that (a late answer's session is deleted once it comes); the
  // edge holds only `playing`, which was never deleted.
  void expectOnlyThePlayingSessionLeft(const std::string& abandoned, const std::string& playing) {
    ASSERT_FALSE(playing.empty());
    EXPECT_NE(playing, abandoned) << "the leg plays from the session it should have given up";
    EXPECT_TRUE(waitUntil([&] { return heldSessions(*emulator_) == std::set<std::string>{playing}; },
                          std::chrono::seconds(10)))
        << "the edge holds " << joined(heldSessions(*emulator_)) << ", the leg plays only from " << playing;
    std::vector<std::string> deleted;
    std::vector<size_t> createAt;
    std::vector<size_t> deleteAt;
    std::vector<double> createSent;
    std::vector<double> createAnswered;
    const Json::Value requests = emulator_->journal("kind=http&service=vorn");
    for (Json::ArrayIndex i = 0; i < requests.size(); ++i) {
      const std::string method = requests[i]["method"].asString();
      const std::string path = requests[i]["path"].asString();
      if (path.rfind("/session/", 0) != 0) continue;
      if (method == "POST") {
        createAt.push_back(i);
        createSent.push_back(requests[i]["time"].asDouble());
        createAnswered.push_back(requests[i]["answeredAt"].asDouble());
      }
      if (method == "DELETE") {
        deleteAt.push_back(i);
        deleted.push_back(path.substr(path.rfind('/') + 1));
      }
    }
    ASSERT_GE(createAt.size(), 2u) << "the leg never created a second session";
    ASSERT_EQ(deleted.size(), createAt.size() - 1)
        << createAt.size() << " creates, " << deleted.size() << " deletes: each given-up session is deleted once";
    EXPECT_EQ(std::set<std::string>(deleted.begin(), deleted.end()).size(), deleted.size()) << "a session deleted twice";
    EXPECT_NE(std::find(deleted.begin(), deleted.end(), abandoned), deleted.end())
        << "the given-up session " << abandoned << " was never deleted";
    EXPECT_EQ(std::find(deleted.begin(), deleted.end(), playing), deleted.end())
        << "the session " << playing << " the leg plays from was deleted";
    for (size_t k = 0; k < deleteAt.size(); ++k) {
      if (createAnswered[k] > createSent[k + 1]) continue;
      EXPECT_LT(deleteAt[k], createAt[k + 1]) << "the delete of " << deleted[k] << " came after create " << k + 2
                                              << ", which was sent after create " << k + 1 << " was answered";
    }
  }
};

TEST_F(VornLegGivenUpSessionTest, APhoneLegRebuildsOnANewSessionAndDeletesTheOneItGaveUp) {
  leg_ = makeLeg();
  const std::string abandoned = startUnreachable(leg_);
  ASSERT_TRUE(sink_.waitFrames(1, std::chrono::seconds(40))) << "no picture after the rebuild";
  std::set<std::string> held = heldSessions(*emulator_);
  held.erase(abandoned);
  expectOnlyThePlayingSessionLeft(abandoned, held.empty() ? std::string() : *held.rbegin());
}

TEST_F(VornLegGivenUpSessionTest, APreviewLegThatGivesUpDeletesItsSessionBeforeItsOwnerBuildsTheNextLeg) {
  // Created through the batch, as the grid's legs are; the owner builds a new leg when the leg gives up.
  std::atomic<int> failures{0};
  std::atomic<bool> rebuilt{false};
  leg_ = makeLeg();
  leg_->setPreview(true);
  leg_->setFailureCallback([&](int, const std::string&) { ++failures; });
  leg_->setReconnectCallback([&] { rebuilt = true; });
  const std::string abandoned = startUnreachable(leg_);
  ASSERT_TRUE(waitUntil([&] { return failures > 0 || rebuilt; }, std::chrono::seconds(40)))
      << "the leg neither gave up nor rebuilt";
  if (failures > 0) {
    stopLeg(leg_);
    leg_ = makeLeg();
    leg_->setPreview(true);
    startLeg(leg_);
  }
  ASSERT_TRUE(sink_.waitFrames(1, std::chrono::seconds(40))) << "no picture from the next session";
  std::set<std::string> held = heldSessions(*emulator_);
  held.erase(abandoned);
  expectOnlyThePlayingSessionLeft(abandoned, held.empty() ? std::string() : *held.rbegin());
}

TEST_F(VornLegGivenUpSessionTest, ALegStartedAgainDeletesTheSessionItReplaces) {
  // A second start on a live leg replaces its session.
  leg_ = makeLeg();
  leg_->setPreview(true);
  startLeg(leg_);
  ASSERT_TRUE(sink_.waitFrames(1, std::chrono::seconds(20))) << "no picture from the first session";
  const std::set<std::string> first = heldSessions(*emulator_);
  ASSERT_EQ(first.size(), 1u) << "the edge holds " << joined(first);
  const std::string replaced = *first.begin();
  startLeg(leg_);
  std::set<std::string> held;
  ASSERT_TRUE(waitUntil([&] {
    held = heldSessions(*emulator_);
    held.erase(replaced);
    return !held.empty();
  })) << "the leg started again never got a new session";
  expectOnlyThePlayingSessionLeft(replaced, *held.rbegin());
}

TEST_F(VornLegGivenUpSessionTest, ALegStartedAgainWhileItsFirstStartRunsEndsOnOneSession) {
  // The leg's thread is held until the first start is in, so the first start
  // task runs while the second start comes. Relaxed: under the thread
  // sanitizer the release must not order the two threads' work.
  leg_ = makeLeg();
  leg_->setPreview(true);
  std::atomic<bool> release{false};
  leg_->taskThread()->post([&release] {
    while (!release.load(std::memory_order_relaxed)) std::this_thread::yield();
  });
  startLeg(leg_);
  release.store(true, std::memory_order_relaxed);
  startLeg(leg_);
  ASSERT_TRUE(sink_.waitFrames(1, std::chrono::seconds(20))) << "no picture after two starts";
  std::set<std::string> held;
  EXPECT_TRUE(waitUntil([&] { return (held = heldSessions(*emulator_)).size() == 1; }, std::chrono::seconds(10)))
      << "the edge holds " << joined(held) << " for a leg that plays from one session";
}

}  // namespace
}  // namespace corvane::test
