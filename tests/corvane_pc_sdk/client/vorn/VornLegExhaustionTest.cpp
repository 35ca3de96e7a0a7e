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

}  // namespace
}  // namespace corvane::test
