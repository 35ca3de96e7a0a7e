// A leg's statistics against the emulator's edge: the connect report offered
// until the edge acknowledges it, the periodic session report, and the final
// client statistics the teardown carries.
#include <json/json.h>

#include <map>

#include "VornLegRig.h"

namespace corvane::test {
namespace {

class VornLegStatsTest : public VornLegTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // How many times the edge saw each report number on one session.
  static std::map<uint32_t, int> reportSends(const std::string& session) {
    std::map<uint32_t, int> sends;
    for (const auto& report : emulator_->control("GET", "/vorn/reports"))
      if (report["session"].asString() == session) ++sends[report["seq"].asUInt()];
    return sends;
  }
  static bool edgeSaw(const std::string& session, const std::string& marker) {
    for (const auto& text : edgeMessages(kPad, session))
      if (text.find(marker) != std::string::npos) return true;
    return false;
  }
};

TEST_P(VornLegStatsTest, ConnectReportReachesTheEdgeUntilAcknowledged) {
  const bool acked = std::string(GetParam()) == "immediate";
  Json::Value update;
  update["reportAck"] = GetParam();
  scenario(update);
  leg_ = makeLeg();
  startLeg(leg_);
  // A loaded machine can time out rounds: the session that plays is the one judged.
  ASSERT_TRUE(sink_.waitFrames(1, std::chrono::seconds(60))) << "no picture within a minute";
  const std::string session = latestSession();
  ASSERT_FALSE(session.empty()) << "the emulator holds no session of the playing leg";
  ASSERT_TRUE(waitUntil([&] { return edgeSaw(session, "__rtc_connect_stats"); }))
      << "no connect report reached the edge on " << session;

  if (acked) {
    // Every report is acknowledged at its first send, so none goes on past
    // the three quick sends as an unanswered one does. On a loaded machine an
    // acknowledgement can arrive after the quick resends have left.
    ASSERT_TRUE(waitUntil([&] { return edgeSaw(session, "__rtc_session_stats"); }))
        << "no session report reached the edge on " << session;
    for (const auto& [seq, count] : reportSends(session)) EXPECT_LE(count, 3) << "report " << seq;
  } else {
    // Unanswered, the newest report is sent three times in quick succession.
    ASSERT_TRUE(waitUntil([&] {
      for (const auto& [seq, count] : reportSends(session))
        if (count >= 3) return true;
      return false;
    })) << "no unanswered report was sent three times on " << session;
  }
  ASSERT_FALSE(reportSends(session).empty());

  // The teardown carries the final client statistics under the number after
  // the last report sent (a periodic one may still leave before the stop, and
  // reach the edge's journal after the teardown).
  leg_->stop();
  ASSERT_TRUE(waitUntil([&] { return !sessionDeletes(session).empty(); }))
      << "the stopped leg did not delete its session " << session;
  EXPECT_EQ(sessionsDeletedTwice(), std::vector<std::string>{});
  const std::string body = sessionDeletes(session)[0]["body"].asString();
  EXPECT_NE(body.find("__rtc_connect_stats"), std::string::npos) << body;
  EXPECT_NE(body.find("start_to_first_frame_ms"), std::string::npos) << body;
  const std::string key = "\"__rtc_report_seq\":";
  const size_t at = body.find(key);
  ASSERT_NE(at, std::string::npos) << body;
  const uint32_t teardownSeq = static_cast<uint32_t>(std::stoul(body.substr(at + key.size())));
  // A periodic report that left as the leg stopped can be lost with the
  // closing channel (seen once on a machine at load 150): its number is then
  // taken, and the teardown's is the one after it.
  EXPECT_TRUE(waitUntil([&] {
    if (reportSends(session).empty()) return false;
    const uint32_t last = reportSends(session).rbegin()->first;
    return teardownSeq == last + 1 || teardownSeq == last + 2;
  })) << "the teardown's report number " << teardownSeq << " does not follow the last report the edge saw, "
      << reportSends(session).rbegin()->first;
  if (acked) {
    EXPECT_NE(body.find("__rtc_session_stats"), std::string::npos) << body;
  }
  stopLeg(leg_);
}

INSTANTIATE_TEST_SUITE_P(EdgeAnswers, VornLegStatsTest, ::testing::Values("immediate", "never"));

// What the program set for the process reaches every leg's connect report.
TEST_F(VornLegTest, ConnectReportCarriesTheProcesssAccessNetworkAndClientEnvironment) {
  VornRtcClient::setAccessNetwork(kVornAccessNetworkEthernet);
  VornRtcClient::setClientEnvironment({"inst-7", "Linux", "6.1", "pc-model"});
  leg_ = makeLeg();
  startLeg(leg_);
  std::string report;
  const bool reported = waitUntil([&] {
    for (const auto& text : edgeMessages())
      if (text.find("__rtc_connect_stats") != std::string::npos) {
        report = text;
        return true;
      }
    return false;
  });
  VornRtcClient::setAccessNetwork(kVornAccessNetworkOther);
  VornRtcClient::setClientEnvironment({});
  ASSERT_TRUE(reported) << "no connect report reached the edge";
  Json::Value frame;
  ASSERT_TRUE(Json::Reader().parse(report, frame)) << report;
  const std::string& payload = report;
  const Json::Value& connect = frame["payload"]["__rtc_connect_stats"];
  EXPECT_EQ(connect["access_network"].asString(), "ethernet") << payload;
  const Json::Value& environment = connect["client_environment"];
  for (const auto& [key, value] : std::map<std::string, std::string>{
           {"installation_id", "inst-7"}, {"os_name", "Linux"}, {"os_version", "6.1"}, {"device_model", "pc-model"}})
    EXPECT_EQ(environment[key].asString(), value) << "client_environment." << key << " in " << payload;
  EXPECT_TRUE(environment.isMember("sdk_version")) << payload;
}

// A batch leg's token signing, waited for after the tile asked for video,
// is part of its connect report.
TEST_F(VornLegTest, APreviewLegsSigningTimesReachItsConnectReport) {
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  leg_ = makeLeg();
  leg_->setPreview(true);
  leg_->setPreviewDemand(now - 100);
  leg_->setPreviewSigningTimes(now - 90, now - 40, false);
  startLeg(leg_);
  Json::Value connect;
  const bool reported = waitUntil([&] {
    for (const auto& text : edgeMessages()) {
      Json::Value frame;
      if (text.find("__rtc_connect_stats") != std::string::npos && Json::Reader().parse(text, frame) &&
          frame["payload"]["__rtc_connect_stats"]["outcome"] == "ok") {
        connect = frame["payload"]["__rtc_connect_stats"];
        return true;
      }
    }
    return false;
  });
  ASSERT_TRUE(reported) << "no connect report with a first frame reached the edge";
  EXPECT_TRUE(connect["cloud_credential_preloaded"].asBool()) << connect.toStyledString();
  EXPECT_EQ(connect["rtc_token_sign_ms"].asInt64(), 50) << connect.toStyledString();
  EXPECT_EQ(connect["rtc_token_sign_mode"].asString(), "batch_wait") << connect.toStyledString();
}

// The network quality a statistics tick reports carries the round trip:
// the edge's answer names no edge node here, so it is the path's own figure.
TEST_F(VornLegTest, NetworkQualityCarriesTheRoundTrip) {
  leg_ = makeLeg();
  startLeg(leg_);
  const std::string quality = observer_.waitForPrefix("onNetworkQuality ", std::chrono::seconds(30));
  ASSERT_FALSE(quality.empty()) << "no network quality in 30 s";
  EXPECT_NE(quality.find("\"rtt\":"), std::string::npos) << "the network quality has no round trip: " << quality;
}

}  // namespace
}  // namespace corvane::test
