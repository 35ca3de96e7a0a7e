// A leg when the service refuses or the media path dies.
#include <json/json.h>

#include "VornLegRig.h"

namespace corvane::test {
namespace {

Json::Value admission(int status, const std::string& body, int times, int retryAfter = -1) {
  Json::Value rule(Json::objectValue);
  rule["status"] = status;
  rule["body"] = body;
  rule["times"] = times;
  if (retryAfter >= 0) rule["retryAfter"] = retryAfter;
  Json::Value update(Json::objectValue);
  update["admission"] = rule;
  return update;
}

TEST_F(VornLegTest, ForbiddenWithoutBannedRetriesReceiveOnlyInTheSameRound) {
  scenario(admission(403, R"({"error":"token lacks publish scope"})", 1));
  leg_ = makeLeg();
  startLeg(leg_);
  ASSERT_TRUE(sink_.waitFrames(1, std::chrono::seconds(20)));
  const Json::Value posts = vornRequests("POST");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_NE(posts[0]["body"].asString().find("a=sendonly"), std::string::npos);
  EXPECT_EQ(posts[1]["body"].asString().find("a=sendonly"), std::string::npos);
  EXPECT_EQ(posts[1]["query"]["tracks"].asString(), "big:recv,small:recv:off,audio:recv,weak:recv:off");
  EXPECT_EQ(posts[1]["query"]["connection_attempt"].asString(), "initial");
  EXPECT_FALSE(leg_->publishOffered());
  EXPECT_TRUE(observer_.waitForPrefix("onError", std::chrono::milliseconds(1)).empty());
}

TEST_F(VornLegTest, ForbiddenAndBannedEndsTheLegWithoutAnotherRequest) {
  scenario(admission(403, R"({"error":"banned"})", 5));
  leg_ = makeLeg();
  startLeg(leg_);
  ASSERT_TRUE(observer_.waitFor("onError 403 vorn session create failed"));
  ASSERT_TRUE(observer_.waitFor("onError 403 banned"));
  EXPECT_TRUE(leg_->terminated());
  // The first reconnect would come within 1.5 s: watch twice as long.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(vornRequests("POST").size(), 1u);
}

TEST_F(VornLegTest, QueueFullWithRetryAfterStillEndsInAFirstFrame) {
  scenario(admission(503, R"({"error":"control_queue_full"})", 1, 2));
  leg_ = makeLeg();
  const auto started = std::chrono::steady_clock::now();
  startLeg(leg_);
  ASSERT_TRUE(sink_.waitFrames(1, std::chrono::seconds(20)));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(vornRequests("POST").size(), 2u);
  EXPECT_EQ(leg_->round(), 0) << "an admission wait is no reconnect";
}

// On loopback the connection stays "connected" long after the edge died, so it
// is the media-silence watchdog (10 s without a frame on "big") that rebuilds.
TEST_F(VornLegTest, MediaKilledRebuildsOnSilenceAndStreamsAgain) {
  leg_ = makeLeg();
  startLeg(leg_);
  ASSERT_TRUE(waitUntil([&] { return sink_.frames > 0 && leg_->dataChannelOpen(); }));
  Json::Value kill(Json::objectValue);
  kill["cmd"] = "kill";
  const auto killed = std::chrono::steady_clock::now();
  edge(kill);
  ASSERT_TRUE(waitUntil([] { return vornRequests("POST").size() >= 2; }, std::chrono::seconds(60)));
  const auto rebuilt = std::chrono::steady_clock::now() - killed;
  // 10 s of silence, then the first back-off of 0.5 to 1.5 s.
  EXPECT_GE(rebuilt, std::chrono::milliseconds(10500));
  const Json::Value posts = vornRequests("POST");
  EXPECT_EQ(posts[1]["query"]["connection_attempt"].asString(), "reconnect");
  const int frames = sink_.frames;
  ASSERT_TRUE(waitUntil([&] { return sink_.frames > frames + 10; }, std::chrono::seconds(30)));
  EXPECT_GE(leg_->round(), 1);
}

}  // namespace
}  // namespace corvane::test
