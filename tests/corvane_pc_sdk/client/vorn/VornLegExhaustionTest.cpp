// Fifteen failed rebuilds in a row: a leg whose owner takes failures gives up,
// a phone window's leg says so once and goes on retrying slowly.
#include <json/json.h>

#include <atomic>

#include "VornLegRig.h"

namespace corvane::test {
namespace {

class VornLegExhaustionTest : public VornLegTest {
 protected:
  static size_t createsFor(const std::string& room) {
    size_t n = 0;
    for (const auto& e : vornRequests("POST")) n += e["path"].asString().rfind("/session/" + room + "/", 0) == 0;
    return n;
  }
};

TEST_F(VornLegExhaustionTest, AnOwnedLegGivesUpAtFifteenAPhoneLegKeepsRetrying) {
  // Every create fails; the shortest back-offs keep the test near a minute.
  Json::Value rule(Json::objectValue);
  rule["status"] = 500;
  rule["body"] = "down";
  Json::Value update(Json::objectValue);
  update["admission"] = rule;
  scenario(update);
  VornRtcClient::setRandomUnitForTests([] { return 0.0; });

  RecordingObserver ownedObserver;
  std::atomic<int> failures{0};
  std::atomic<int> failureCode{0};
  PhoneConfig config;
  config.padCode = "OWN0001";
  auto owned = std::make_shared<VornRtcClient>(config);
  owned->setPublishOffered(false);
  owned->setFailureCallback([&](int code, const std::string&) {
    failureCode = code;
    ++failures;
  });
  owned->initCallbackContext();
  owned->setSessionObserver(&ownedObserver);
  owned->start("", "", "", "", accessInfo("OWN0001"), "", "");
  leg_ = makeLeg();
  startLeg(leg_);

  ASSERT_TRUE(waitUntil([&] { return failures > 0; }, std::chrono::seconds(120)));
  EXPECT_EQ(failureCode, -1);
  EXPECT_EQ(ownedObserver.count("onError -1 vorn reconnect exhausted"), 1u);
  EXPECT_TRUE(owned->terminated());
  EXPECT_EQ(createsFor("OWN0001"), 16u) << "the first create and fifteen rebuilds";

  // The phone leg reached the same point: told once, not given up, and it retries after 15 s.
  ASSERT_TRUE(observer_.waitFor("onError -1 vorn reconnect exhausted", std::chrono::seconds(30)));
  EXPECT_FALSE(leg_->terminated());
  ASSERT_TRUE(waitUntil([] { return createsFor(kPad) >= 17; }, std::chrono::seconds(40)));
  EXPECT_EQ(observer_.count("onError -1 vorn reconnect exhausted"), 1u);
  EXPECT_EQ(createsFor("OWN0001"), 16u);
  EXPECT_EQ(failures, 1);

  owned->setSessionObserver(nullptr);
  stopLeg(owned);
  VornRtcClient::setRandomUnitForTests(nullptr);
}

// The window's leg plays, then the service goes away for good (its media dies,
// it refuses every new session): the window hears once that the picture
// stopped and once that the leg gave up, and nothing claims it is back.
TEST_F(VornLegExhaustionTest, APlayingPhoneLegWhoseServiceGoesAwaySaysSoThenThatItGaveUp) {
  VornRtcClient::setRandomUnitForTests([] { return 0.0; });
  leg_ = makeLeg();
  startLeg(leg_);
  ASSERT_TRUE(waitUntil([&] { return sink_.frames > 0 && leg_->dataChannelOpen(); }));
  Json::Value rule(Json::objectValue);
  rule["status"] = 500;
  rule["body"] = "down";
  Json::Value update(Json::objectValue);
  update["admission"] = rule;
  scenario(update);
  Json::Value kill(Json::objectValue);
  kill["cmd"] = "kill";
  edge(kill);
  auto states = [&] {
    std::string text;
    for (const auto& e : observer_.calls())
      if (e == "onConnected" || e == "onDisconnected" || e == "onClose" || e.rfind("onError", 0) == 0)
        text += (text.empty() ? "" : ", ") + e;
    return text;
  };
  ASSERT_TRUE(observer_.waitFor("onError -1 vorn reconnect exhausted", std::chrono::seconds(150)))
      << "after " << leg_->reconnectAttempts() << " attempts the observer heard: " << states();
  EXPECT_EQ(states(), "onConnected, onDisconnected, onError -1 vorn reconnect exhausted");
  EXPECT_FALSE(leg_->terminated()) << "a phone window's leg goes on retrying slowly";
  VornRtcClient::setRandomUnitForTests(nullptr);
}

}  // namespace
}  // namespace corvane::test
