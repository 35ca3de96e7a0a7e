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
  ASSERT_GE(posts.size(), 2u);
  EXPECT_NE(posts[0]["body"].asString().find("a=sendonly"), std::string::npos);
  EXPECT_EQ(posts[1]["body"].asString().find("a=sendonly"), std::string::npos);
  EXPECT_EQ(posts[1]["query"]["tracks"].asString(), "big:recv,small:recv:off,audio:recv,weak:recv:off");
  EXPECT_EQ(posts[1]["query"]["connection_attempt"].asString(), "initial");
  // An edge slower than the connect time-out to answer the second create
  // has the leg reconnect: receive-only still, never offering to publish again.
  for (Json::ArrayIndex i = 2; i < posts.size(); ++i) {
    EXPECT_EQ(posts[i]["body"].asString().find("a=sendonly"), std::string::npos) << "create " << i + 1;
    EXPECT_EQ(posts[i]["query"]["connection_attempt"].asString(), "reconnect") << "create " << i + 1;
  }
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
  const Json::Value posts = vornRequests("POST");
  ASSERT_GE(posts.size(), 2u);
  EXPECT_EQ(posts[1]["query"]["connection_attempt"].asString(), "initial") << "an admission wait is no reconnect";
  // Later creates are reconnects of a leg whose edge was slower than the connect time-out to answer.
  for (Json::ArrayIndex i = 2; i < posts.size(); ++i)
    EXPECT_EQ(posts[i]["query"]["connection_attempt"].asString(), "reconnect") << "create " << i + 1;
  EXPECT_EQ(leg_->round(), static_cast<int>(posts.size()) - 2) << "an admission wait is no reconnect";
}

// The media-silence watchdog or the dead path rebuilds the leg. A token without an expiry rebuilds as one far from its expiry does, even
// while its refreshes are refused, and a refused refresh keeps its back-off.
struct MediaKill {
  const char* name;
  bool expiry;
};

void PrintTo(const MediaKill& kill, std::ostream* os) {
  *os << "access information " << (kill.expiry ? "expiring in a day" : "without an expiry");
}

class VornLegMediaKillTest : public VornLegTest, public ::testing::WithParamInterface<MediaKill> {
 protected:
  static int refreshRequests() {
    int count = 0;
    for (const auto& e : vornRequests("POST"))
      if (e["path"] == "/api/v1/manager/auth/refresh") ++count;
    return count;
  }
  static int sessionCreates() { return static_cast<int>(vornRequests("POST").size()) - refreshRequests(); }
  // What the window hears of the connection, in order.
  std::string connectionStates() const {
    std::string states;
    for (const auto& e : observer_.calls())
      if (e == "onConnected" || e == "onDisconnected" || e == "onClose") states += (states.empty() ? "" : " ") + e;
    return states;
  }
};

TEST_P(VornLegMediaKillTest, RebuildsOnSilenceAndStreamsAgain) {
  Json::Value refused(Json::objectValue);
  refused["service"] = "vorn";
  refused["path"] = "/api/v1/manager/auth/refresh";
  refused["action"] = "status";
  refused["status"] = 500;
  refused["body"] = "down";
  emulator_->addFault(refused);
  leg_ = makeLeg();
  const auto started = std::chrono::steady_clock::now();
  startLeg(leg_, GetParam().expiry ? accessInfo() : accessInfoWithoutExpiry());
  ASSERT_TRUE(waitUntil([&] { return sink_.frames > 0 && leg_->dataChannelOpen(); }));
  Json::Value kill(Json::objectValue);
  kill["cmd"] = "kill";
  edge(kill);
  ASSERT_TRUE(waitUntil([] { return sessionCreates() >= 2; }, std::chrono::seconds(60)))
      << "no rebuild within 60 s of the kill: " << leg_->reconnectAttempts() << " attempts, " << refreshRequests()
      << " refresh requests";
  Json::Value creates(Json::arrayValue);
  for (const auto& e : vornRequests("POST"))
    if (e["path"] != "/api/v1/manager/auth/refresh") creates.append(e);
  EXPECT_EQ(creates[1]["query"]["connection_attempt"].asString(), "reconnect");
  const int frames = sink_.frames;
  ASSERT_TRUE(waitUntil([&] { return sink_.frames > frames + 10; }, std::chrono::seconds(30)));
  EXPECT_GE(leg_->round(), 1);
  // The picture stopped, then came back on the rebuilt channel: the window is told each once.
  EXPECT_TRUE(waitUntil([&] { return connectionStates() == "onConnected onDisconnected onConnected"; }))
      << "the observer heard: " << connectionStates();
  // Refused refreshes go out 31 s apart, whatever the rebuilds do.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LE(refreshRequests(), 1 + static_cast<int>(seconds / 30))
      << refreshRequests() << " refresh requests in the " << seconds << " s since the leg started";
}

INSTANTIATE_TEST_SUITE_P(Tokens, VornLegMediaKillTest,
                         ::testing::Values(MediaKill{"ExpiringInADay", true}, MediaKill{"WithoutExpiry", false}),
                         [](const ::testing::TestParamInfo<MediaKill>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::test
