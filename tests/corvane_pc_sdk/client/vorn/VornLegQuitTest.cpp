// The program quits while a stopped leg's session delete is still unanswered:
// the engine goes only once the leg has closed its connection, and the late
// answer finds nothing of the leg to touch.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <memory>

#include "VornLegRig.h"
#include "core/http/AsyncCurlClient.h"
#include "corvane/CorvaneEngine.h"

namespace corvane::test {
namespace {

class VornLegQuitTest : public VornLegTest {
 protected:
  // A preview leg that plays; the session it plays from.
  std::string playingPreviewLeg() {
    leg_ = makeLeg();
    leg_->setPreview(true);
    startLeg(leg_);
    // A loaded machine can time out rounds before one plays: the bound only ends a broken leg.
    EXPECT_TRUE(sink_.waitFrames(1, std::chrono::seconds(60))) << "no picture before the quit";
    return latestSession();
  }
  void stopTheLeg() {
    leg_->setSessionObserver(nullptr);
    leg_->setVideoSink(nullptr);
    leg_->stop();
    leg_.reset();
  }
  // The program's quit, right after its sessions were stopped; how long it took.
  static std::chrono::milliseconds quit() {
    const auto quitAt = std::chrono::steady_clock::now();
    CorvaneEngine::instance()->prepareShutdown();
    CorvaneEngine::instance()->destory();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quitAt);
  }
};

TEST_F(VornLegQuitTest, QuitWithASessionDeleteUnansweredClosesTheLegFirstAndOutlivesTheAnswer) {
  const std::string session = playingPreviewLeg();
  ASSERT_FALSE(session.empty()) << "the emulator holds no session of the playing leg";
  // The service answers deletes long after the quit could have waited for them.
  constexpr std::chrono::milliseconds kAnswerDelay{15000};
  Json::Value update(Json::objectValue);
  update["delete_delay_ms"] = Json::Int64(kAnswerDelay.count());
  scenario(update);
  const int completedBefore = AsyncCurlClient::instance()->getStats().completed;
  stopTheLeg();
  ASSERT_TRUE(waitUntil([&] { return !sessionDeletes(session).empty(); }))
      << "the stopped leg sent no delete of " << session;

  const std::chrono::milliseconds quitTook = quit();
  EXPECT_EQ(VornRtcClient::liveLegs(), 0) << VornRtcClient::liveLegs() << " legs still alive when the engine was gone";
  EXPECT_LT(quitTook, kAnswerDelay) << "the quit waited " << quitTook.count() << " ms, for the delete's answer";

  // The delete's answer comes after the engine is gone.
  EXPECT_TRUE(waitUntil([&] { return AsyncCurlClient::instance()->getStats().completed > completedBefore; },
                        kAnswerDelay * 2))
      << "the delayed delete never completed";
  EXPECT_EQ(VornRtcClient::liveLegs(), 0) << "the delete's late answer left a leg alive";
}

TEST_F(VornLegQuitTest, QuitAfterADeleteTheServiceHeldPastItsBudgetStillEndsTheSession) {
  const std::string session = playingPreviewLeg();
  ASSERT_FALSE(session.empty()) << "the emulator holds no session of the playing leg";
  // A busy service takes the delete with the statistics only after the teardown's budget: by then the
  // leg has given up on it, and the service drops a request whose client went away. The delete after
  // it takes a while too: past the moment the leg's connection closes, when a quit would end the program.
  for (int holdMs : {30000, 1500}) {
    Json::Value fault(Json::objectValue);
    fault["service"] = "vorn";
    fault["path"] = "/session/" + std::string(kPad) + "/" + session;
    fault["delayMs"] = holdMs;
    fault["times"] = 1;
    emulator_->addFault(fault);
  }
  stopTheLeg();
  ASSERT_TRUE(waitUntil([&] { return !sessionDeletes(session).empty(); }))
      << "the stopped leg sent no delete of " << session;
  quit();
  // Once the program is gone, nothing more will end the session.
  EXPECT_FALSE(emulator_->control("GET", "/vorn/sessions").isMember(session))
      << "the service still holds " << session << " after the quit; deletes: " << sessionDeletes(session).size();
}

TEST_F(VornLegQuitTest, QuitWhileABatchCreateIsOnItsWayDiscardsTheSessionItMadeBeforeTheProgramGoes) {
  // The service takes the batch of the grid's legs only after a while; the program quits meanwhile.
  // A second: the quit waits at most five for such answers, and a busy machine adds seconds of its own.
  Json::Value fault(Json::objectValue);
  fault["service"] = "vorn";
  fault["path"] = "/session/batch";
  fault["delayMs"] = 1000;
  fault["times"] = 1;
  emulator_->addFault(fault);
  leg_ = makeLeg();
  leg_->setPreview(true);
  startLeg(leg_);
  ASSERT_TRUE(waitUntil([] { return !vornRequests("POST").empty(); })) << "the leg asked for no session";
  stopTheLeg();
  quit();
  const double quitEnded =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // What the service made of the batch, and whether its session was deleted before the program was gone.
  std::string made;
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& e : emulator_->journal("kind=vornSession"))
      if (e["via"].asString() == "batch") made = e["session"].asString();
    return !made.empty();
  })) << "the batch made no session";
  ASSERT_TRUE(waitUntil([&] { return !sessionDeletes(made).empty(); }))
      << "the session " << made << " the batch made for the stopped leg was never deleted";
  EXPECT_LT(sessionDeletes(made)[0]["time"].asDouble(), quitEnded)
      << "the session " << made << " was deleted " << sessionDeletes(made)[0]["time"].asDouble() - quitEnded
      << " s after the program had gone";
}

}  // namespace
}  // namespace corvane::test
