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

TEST_F(VornLegTest, QuitWithASessionDeleteUnansweredClosesTheLegFirstAndOutlivesTheAnswer) {
  leg_ = makeLeg();
  leg_->setPreview(true);
  startLeg(leg_);
  ASSERT_TRUE(sink_.waitFrames(1, std::chrono::seconds(20))) << "no picture before the quit";
  Json::Value update(Json::objectValue);
  update["delete_delay_ms"] = 4000;
  scenario(update);
  const int completedBefore = AsyncCurlClient::instance()->getStats().completed;
  leg_->setSessionObserver(nullptr);
  leg_->setVideoSink(nullptr);
  leg_->stop();
  leg_.reset();
  ASSERT_TRUE(waitUntil([] { return vornRequests("DELETE").size() == 1; })) << "the stopped leg sent no delete";

  // The program's quit, right after its sessions were stopped.
  const auto quitAt = std::chrono::steady_clock::now();
  CorvaneEngine::instance()->prepareShutdown();
  CorvaneEngine::instance()->destory();
  const auto quitMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quitAt).count();
  EXPECT_EQ(VornRtcClient::liveLegs(), 0) << VornRtcClient::liveLegs() << " legs still alive when the engine was gone";
  EXPECT_LT(quitMs, 3000) << "the quit took " << quitMs << " ms waiting for the leg";

  // The delete's answer comes after the engine is gone.
  EXPECT_TRUE(waitUntil([&] { return AsyncCurlClient::instance()->getStats().completed > completedBefore; },
                        std::chrono::seconds(15)))
      << "the delayed delete never completed";
  EXPECT_EQ(VornRtcClient::liveLegs(), 0) << "the delete's late answer left a leg alive";
}

}  // namespace
}  // namespace corvane::test
