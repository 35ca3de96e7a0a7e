/*
 * Feeds hand-built rounds of timestamps to VornConnectStats::capture and compares the returned
 * record with literal JSON or with single members. The rounds cover an ordinary leg, a reconnect,
 * a prewarmed batch leg, the batch signing modes, impossible times and a timeout. When the second
 * argument of capture is true, a round without news is not stored. The client environment is
 * shared static state, so a test that compares a whole record has to set it first.
 */
#include <gtest/gtest.h>

#include "VornJson.h"
#include "stats/VornConnectStats.h"

namespace {

using namespace corvane;
using Round = VornConnectStats::Round;

// A first round of an ordinary leg that got its first frame.
Round ordinaryRound() {
  // Wall times count from the round start at 10'000. The pull request at 9'000 lies before it,
  // which gives 1000 ms of pre-connect time.
  Round r;
  r.padCode = "P1";
  r.roundStartMs = 10'000;
  r.pullRequestedAtMs = 9'000;
  r.cloudCredentialStartedAtMs = 9'000;
  r.cloudCredentialMs = 200;
  r.tokenSignStartedAtMs = 9'300;
  r.tokenSignEndedAtMs = 9'600;
  r.tokenSignMs = 300;
  r.accessInfoAtMs = 9'700;
  r.offerSentAtMs = 10'100;
  r.answerAtMs = 10'300;
  r.dcOpenAtMs = 10'400;
  r.firstPaintAtMs = 10'950;
  // The first value ties the frame to its round and must equal roundStartMs to count. Wall time
  // 10'900 is 900 ms after the start, and steady time 50'900 is 900 ms after the 50'000 in the
  // timer below.
  r.firstFrame = VornConnectStats::FirstFrame{10'000, 10'900, 50'900, 0, "big"};
  r.firstFrameTimer = {10'000, 50'000, 5'000, 0};
  r.accessNetwork = 1;
  r.currentTier = "small";
  return r;
}

// A text that does not parse fails the test through EXPECT_TRUE, but the test runs on with
// whatever value was filled.
Json::Value parse(const std::string& text) {
  Json::Value value;
  std::string errors;
  EXPECT_TRUE(parseJson(text, value, {}, &errors)) << errors;
  return value;
}

TEST(VornConnectStatsTest, FirstRoundOfAnOrdinaryLeg) {
  VornConnectStats::setClientEnvironment({"inst-1", "Linux", "6.1", "x86"});
  const auto capture = VornConnectStats::capture(ordinaryRound(), false);
  ASSERT_TRUE(capture.stored);
  // Steps are offsets from the pull request at 9'000: signing from 9'300 to 9'600 becomes [300,
  // 600], and initialization fills the rest up to the round start at 1000. The tier is the first
  // frame's "big", not the current tier "small". Comparing the whole object also catches an
  // unexpected extra member.
  EXPECT_EQ(capture.record, parse(R"({
    "cloud_credential_ms": 200, "rtc_token_sign_ms": 300, "rtc_token_sign_mode": "on_demand",
    "pre_connect_ms": 1000,
    "pre_connect_steps": {"cloud_credential": [0, 200], "rtc_token_sign": [300, 600],
                          "sdk_initialization": [600, 1000]},
    "tier": "big", "outcome": "ok",
    "first_frame_timer": {"start_from_connect_ms": 0, "budget_ms": 5000, "elapsed_ms": 900, "result": "first_frame"},
    "access_network": "wifi",
    "client_environment": {"installation_id": "inst-1", "os_name": "Linux", "os_version": "6.1",
                           "device_model": "x86", "sdk_version": "1.2.0.22"},
    "start_to_first_frame_ms": 900, "start_to_offer_ms": 100, "start_to_answer_ms": 300,
    "start_to_dc_open_ms": 400, "start_to_first_paint_ms": 950,
    "dc_open_to_first_paint_ms": 550, "offer_to_dc_open_ms": 300})"));
}

TEST(VornConnectStatsTest, ReconnectRoundHasNoPreConnectOrTimer) {
  Round r = ordinaryRound();
  // The pre-connect times and the timer stay filled in, so the reconnect count alone must keep
  // their members out of the record.
  r.reconnectCount = 1;
  const auto capture = VornConnectStats::capture(r, false);
  ASSERT_TRUE(capture.stored);
  for (const char* absent : {"pre_connect_ms", "pre_connect_steps", "first_frame_timer", "cloud_credential_ms",
                             "rtc_token_sign_ms", "rtc_token_sign_mode"})
    EXPECT_FALSE(capture.record.isMember(absent)) << absent;
  EXPECT_EQ(capture.record["start_to_first_frame_ms"], 900);
}

TEST(VornConnectStatsTest, PrewarmedBatchLegMeasuresFromTheVideoDemand) {
  Round r;
  r.padCode = "P2";
  r.batchMode = true;
  r.roundStartMs = 10'000;
  r.offerSentAtMs = 10'100;
  r.answerAtMs = 10'300;
  r.dcOpenAtMs = 10'400;
  r.prewarmedConnect = true;
  // The connection was up long before video was wanted, so the start_to_ members count from this
  // demand: the frame at 20'500 gives 500 ms, not 10'500.
  r.videoDemandAtMs = 20'000;
  r.accessInfoAtMs = 9'800;
  r.firstFrame = VornConnectStats::FirstFrame{10'000, 20'500, 60'500, 19'000, "small"};
  r.firstPaintAtMs = 20'550;
  r.previewSigning = {18'000, 18'500, true, 18'600};
  const auto capture = VornConnectStats::capture(r, false);
  ASSERT_TRUE(capture.stored);
  const Json::Value& c = capture.record;
  EXPECT_EQ(c["start_to_first_frame_ms"], 500);
  EXPECT_EQ(c["first_frame_wait_start_ms"], 0);
  EXPECT_EQ(c["start_to_first_paint_ms"], 550);
  EXPECT_FALSE(c.isMember("start_to_offer_ms")) << "the offer lies before the demand";
  EXPECT_FALSE(c.isMember("offer_to_dc_open_ms"));
  // This interval keeps its own two ends, 20'550 - 10'400, and is not moved to the demand.
  EXPECT_EQ(c["dc_open_to_first_paint_ms"], 10'150);
  EXPECT_EQ(c["cloud_credential_preloaded"], true);
  EXPECT_EQ(c["rtc_token_sign_mode"], "preloaded");
  EXPECT_FALSE(c.isMember("rtc_token_sign_ms"));
  // The 1000 ms run from the frame's 19'000 to the demand at 20'000, and the subscription wait
  // fills them completely.
  EXPECT_EQ(c["pre_connect_ms"], 1000);
  EXPECT_EQ(c["pre_connect_steps"], parse(R"({"subscription_wait": [0, 1000]})"));
  EXPECT_EQ(c["tier"], "small");
}

TEST(VornConnectStatsTest, BatchSigningModes) {
  struct Row {
    const char* name;
    bool preloaded;
    int64_t demand;
    const char* mode;
    // Here -1 means that the member must be absent.
    int64_t signMs;
    int64_t preConnectMs;
  };
  // Signing 18 000..18 500, round start 20 000, no first frame.
  const Row rows[] = {{"preloaded, demand inside the signing", true, 18'200, "single_reissue", 300, 1'800},
                      {"batch wait", false, 18'200, "batch_wait", 300, 1'800},
                      {"signed before the demand", false, 18'700, "preloaded", -1, 1'300}};
  // A demand at 18'200 falls inside the signing: it waits 18'500 - 18'200 = 300 ms, and the
  // pre-connect time is 20'000 - 18'200 = 1'800. A demand at 18'700 finds the signing done, so
  // there is no wait to report and 1'300 ms remain.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Round r;
    r.batchMode = true;
    r.roundStartMs = 20'000;
    r.previewDemandAtMs = row.demand;
    r.previewSigning = {18'000, 18'500, row.preloaded, 18'600};
    r.accessInfoAtMs = 19'000;
    const auto capture = VornConnectStats::capture(r, false);
    ASSERT_TRUE(capture.stored);
    EXPECT_EQ(capture.record["rtc_token_sign_mode"], row.mode);
    EXPECT_EQ(capture.record.get("rtc_token_sign_ms", -1).asInt64(), row.signMs);
    EXPECT_EQ(capture.record["pre_connect_ms"], row.preConnectMs);
    // The queue step ends when the access info arrives, counted from the demand. For the demand at
    // 18'200 that is 19'000 - 18'200 = 800.
    EXPECT_EQ(capture.record["pre_connect_steps"]["connection_queue"][1], 19'000 - 20'000 + row.preConnectMs);
  }
}

TEST(VornConnectStatsTest, FirstFrameBeforeTheStartStoresNothing) {
  Round r = ordinaryRound();
  // The frame would lie 500 ms before the start at 10'000. The whole record is refused, not just
  // the negative interval.
  r.firstFrame->wallMs = 9'500;
  EXPECT_FALSE(VornConnectStats::capture(r, false).stored);
  EXPECT_TRUE(VornConnectStats::capture(ordinaryRound(), true).stored) << "a first frame is news";
  r.roundStartMs = 0;
  EXPECT_FALSE(VornConnectStats::capture(r, false).stored) << "no round";
}

TEST(VornConnectStatsTest, TimeoutIsWrittenOnceWithoutNews) {
  Round r = ordinaryRound();
  // With neither a frame nor a fired timer the outcome is already "timeout", but no elapsed time
  // is known.
  r.firstFrame.reset();
  r.currentTier = "";
  auto first = VornConnectStats::capture(r, false);
  ASSERT_TRUE(first.stored);
  EXPECT_EQ(first.record["outcome"], "timeout");
  EXPECT_EQ(first.record["tier"], "") << "the current tier even when empty";
  EXPECT_FALSE(first.record["first_frame_timer"].isMember("elapsed_ms"));
  EXPECT_FALSE(VornConnectStats::capture(r, true).stored) << "nothing new happened";

  // The fired timer counts as news, so the capture that was refused just above is now stored.
  // Elapsed time is 55'000 - 50'000 = 5'000, the full budget.
  r.firstFrameTimer.firedSteadyMs = 55'000;
  auto fired = VornConnectStats::capture(r, true);
  ASSERT_TRUE(fired.stored);
  EXPECT_EQ(fired.record["first_frame_timer"], parse(R"({"start_from_connect_ms": 0, "budget_ms": 5000,
                                                        "elapsed_ms": 5000, "result": "timeout"})"));
  // A frame from another round does not count.
  r.firstFrame = VornConnectStats::FirstFrame{1, 10'900, 50'900, 0, "big"};
  EXPECT_EQ(VornConnectStats::capture(r, true).record["outcome"], "timeout");
}

TEST(VornConnectStatsTest, AccessNetworkNames) {
  const char* expected[] = {"unknown", "wifi",   "ethernet", "cellular", "bluetooth",
                            "wifi_4",  "wifi_5", "wifi_6",   "wifi_7",   "unknown"};
  // Codes 1 to 8 have names; 0 and the codes just outside the table fall back to "unknown".
  for (int code = 0; code <= 9; ++code) EXPECT_STREQ(VornConnectStats::accessNetworkName(code), expected[code]);
  EXPECT_STREQ(VornConnectStats::accessNetworkName(-1), "unknown");
}

TEST(VornConnectStatsTest, ClientEnvironmentCarriesOnlyItsFourMembers) {
  const std::string longest(128, 'x');
  // An empty member is left out, 128 characters are kept and 129 are dropped. The last value has
  // 129 bytes but 128 characters, as its first character takes two bytes in UTF-8, so the limit
  // must count characters.
  VornConnectStats::setClientEnvironment({"", longest, std::string(129, 'y'), "\xc3\xa9" + std::string(127, 'z')});
  const Json::Value env = VornConnectStats::clientEnvironment();
  EXPECT_EQ(env, parse(R"({"os_name": ")" + longest + R"(", "device_model": "\u00e9)" + std::string(127, 'z') +
                       R"(", "sdk_version": "1.2.0.22"})"));
  // An empty environment replaces the earlier one completely, which also clears the shared state
  // for later tests.
  VornConnectStats::setClientEnvironment({});
  EXPECT_EQ(VornConnectStats::clientEnvironment(), parse(R"({"sdk_version": "1.2.0.22"})"));
}

TEST(VornConnectStatsTest, EncodeClientStats) {
  // Null and an empty object both encode to an empty string, not to "null" or "{}".
  EXPECT_EQ(VornConnectStats::encodeClientStats(Json::Value()), "");
  EXPECT_EQ(VornConnectStats::encodeClientStats(Json::Value(Json::objectValue)), "");
  Json::Value value;
  value["b"] = 1;
  value["a"] = "x";
  // Keys come out sorted and without spaces, whatever the order of insertion.
  EXPECT_EQ(VornConnectStats::encodeClientStats(value), R"({"a":"x","b":1})");
}

}  // namespace
