// A leg against the emulator's Vorn service and media edge: the offer it sends,
// the first frame, the control channel, the teardown.
#include <json/json.h>

#include "VornLegRig.h"
#include "client/vorn/VornOfferText.h"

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

TEST_F(VornLegTest, FirstFrameWithinFiveSecondsFromARecordedOfferOfTheRightShape) {
  leg_ = makeLeg();
  const auto started = std::chrono::steady_clock::now();
  startLeg(leg_);
  ASSERT_TRUE(sink_.waitFrames(1, std::chrono::seconds(20)));
  const auto firstFrame = std::chrono::steady_clock::now() - started;
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(firstFrame, std::chrono::seconds(5));  // sanitizers slow everything several times
#else
  (void)firstFrame;
#endif
  EXPECT_FALSE(observer_.waitForPrefix("onFirstVideoFrame").empty());
  EXPECT_EQ(sink_.width, 720);
  EXPECT_EQ(sink_.height, 1280);

  const Json::Value posts = vornRequests("POST");
  ASSERT_EQ(posts.size(), 1u);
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

  // One teardown with the connect statistics, to the session's own location.
  leg_->stop();
  ASSERT_TRUE(waitUntil([] { return vornRequests("DELETE").size() == 1; }));
  const Json::Value del = vornRequests("DELETE")[0];
  EXPECT_EQ(del["path"].asString().rfind("/session/EMU0004/", 0), 0u);
  EXPECT_NE(del["body"].asString().find("__rtc_connect_stats"), std::string::npos);
  EXPECT_EQ(del["headers"]["Authorization"].asString(), "Bearer vt-test");
  stopLeg(leg_);
  EXPECT_EQ(vornRequests("DELETE").size(), 1u);
}

}  // namespace
}  // namespace corvane::test
