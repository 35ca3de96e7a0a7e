/*
 * Checks when the connect report is sent, how it is numbered and what it contains. A harness
 * stands in for the leg: it records sends, can acknowledge them at once, and lets tests change the
 * round, the channel state and the edge measurement. Capturing creates a record, a send gives its
 * content a sequence number, and quick retries follow until an acknowledgement, a closing leg or a
 * new round ends them. After those, periodic calls carry on. The later tests cover what goes out
 * at teardown, where a payload is built even if the channel was not open.
 */
#include <gtest/gtest.h>

#include <future>

#include "ReporterHarness.h"

namespace {

using namespace vornstatstest;
using namespace std::chrono;

TEST(VornConnectReporterTest, UnacknowledgedReportIsSentThreeTimes150msApart) {
  ReporterHarness leg;
  leg.onThread([&] { leg.reporter->captureConnectStats(true); });
  ASSERT_TRUE(leg.waitSends(3));
  // A fourth quick send would be due 150 ms after the third.
  leg.settle(400);
  const auto sent = leg.sent();
  ASSERT_EQ(sent.size(), 3u);
  for (size_t n = 1; n < sent.size(); ++n) {
    // Only the lower bound is checked, so a slow machine that stretches the gaps does not fail the
    // test.
    EXPECT_GE(duration_cast<milliseconds>(sent[n].at - sent[n - 1].at).count(), 150) << "send " << n;
    EXPECT_EQ(sent[n].report, sent[0].report) << "the same report each time";
  }
  EXPECT_EQ(sent[0].report["__rtc_report_seq"], 1);
  EXPECT_EQ(sent[0].report["__rtc_connect_stats"]["outcome"], "ok");
  EXPECT_EQ(sent[0].report["__rtc_connect_stats"]["signaling_total_ms"], 42) << "diagnostics merged";
  EXPECT_EQ(leg.reporter->reportAttempts(), 3u);

  // Then once a statistics tick, uncounted, until acknowledged.
  leg.onThread([&] { leg.reporter->resendConnectStats(false, true); });
  leg.onThread([&] { leg.reporter->resendConnectStats(false, false); });
  EXPECT_EQ(leg.sent().size(), 4u) << "only the periodic call sends after three";
  // An acknowledgement counts when both the number and the round start match the current report.
  leg.onThread([&] { leg.reporter->onReportAck(1, leg.roundStart()); });
  leg.onThread([&] { leg.reporter->resendConnectStats(false, true); });
  EXPECT_EQ(leg.sent().size(), 4u);
}

TEST(VornConnectReporterTest, AcknowledgedReportIsSentOnce) {
  ReporterHarness leg;
  leg.ackAtOnce = true;
  leg.onThread([&] { leg.reporter->captureConnectStats(true); });
  ASSERT_TRUE(leg.waitSends(1));
  leg.settle(400);  // past the retries that an unacknowledged report would get
  EXPECT_EQ(leg.sent().size(), 1u);
  EXPECT_EQ(leg.reporter->ackedReportSeq(), 1u);
  leg.onThread([&] { leg.reporter->resendConnectStats(false, true); });
  EXPECT_EQ(leg.sent().size(), 1u) << "no periodic send of an acknowledged report";
}

TEST(VornConnectReporterTest, SequenceFollowsTheContent) {
  ReporterHarness leg;
  leg.ackAtOnce = true;
  // Both captures run in one task and yield the same content, so the second must neither raise the
  // number nor send again.
  leg.onThread([&] {
    leg.reporter->captureConnectStats(true);
    leg.reporter->captureConnectStats(true);
  });
  leg.settle(400);
  EXPECT_EQ(leg.reporter->reportSeq(), 1u) << "the same content keeps its number";
  EXPECT_EQ(leg.sent().size(), 1u);

  Json::Value session;
  session["sub"]["rttMs"] = 30;
  session["sub"]["packetsLost"] = 4;
  // The plain resend goes out here because the session figures make the content new. It gets
  // number 2 and attempts of its own, although number 1 was already acknowledged.
  leg.onThread([&] {
    leg.reporter->setSessionStats(session);
    leg.reporter->resendConnectStats(false, false);
  });
  ASSERT_TRUE(leg.waitSends(2));
  auto sent = leg.sent();
  EXPECT_EQ(sent[1].report["__rtc_report_seq"], 2);
  EXPECT_EQ(sent[1].report["__rtc_session_stats"], ([] {
              Json::Value reduced;
              reduced["sub"]["rttMs"] = 30;
              return reduced;
            })()) << "only the round trips travel";

  // A changed round trip is new content; the edge measurement joins it.
  leg.ackAtOnce = false;
  session["sub"]["rttMs"] = 31;
  leg.edgeRtt = 12;
  leg.onThread([&] {
    leg.reporter->setSessionStats(session);
    leg.reporter->resendConnectStats(false, false);
  });
  ASSERT_TRUE(leg.waitSends(3));
  sent = leg.sent();
  EXPECT_EQ(sent[2].report["__rtc_report_seq"], 3);
  EXPECT_EQ(sent[2].report["__rtc_session_stats"]["sub"]["edgeRttMs"], 12);
  // An acknowledgement of an older number, or of another round, changes nothing.
  leg.onThread([&] { leg.reporter->onReportAck(2, leg.roundStart()); });
  leg.onThread([&] { leg.reporter->onReportAck(3, leg.roundStart() + 1); });
  EXPECT_EQ(leg.reporter->ackedReportSeq(), 2u);
  // Two sends came before number 3, and its three quick attempts bring the total to 5. Had either
  // wrong acknowledgement been accepted, the retries would have stopped early.
  ASSERT_TRUE(leg.waitSends(5)) << "the retries of number 3 go on";
}

TEST(VornConnectReporterTest, ReportCarriesOnlyItsOwnMembers) {
  // Whatever the program sets, the service learns these four facts of the client and nothing else.
  corvane::VornConnectStats::setClientEnvironment({"install-7", "Debian", "12", "box"});
  ReporterHarness leg;
  Json::Value session;
  session["sub"]["rttMs"] = 8;
  session["sub"]["jitterBufferMs"] = 3;
  session["pub"]["nacks_received"] = 1;
  leg.onThread([&] {
    leg.reporter->setSessionStats(session);
    leg.reporter->captureConnectStats(true);
  });
  ASSERT_TRUE(leg.waitSends(1));
  const Json::Value report = leg.sent()[0].report;
  EXPECT_EQ(report.getMemberNames(),
            (std::vector<std::string>{"__rtc_connect_stats", "__rtc_report_seq", "__rtc_session_stats"}));
  // The pub part has no round trip, so it disappears as a whole instead of being sent as an empty
  // object.
  EXPECT_EQ(report["__rtc_session_stats"].getMemberNames(), std::vector<std::string>{"sub"});
  EXPECT_EQ(report["__rtc_session_stats"]["sub"].getMemberNames(), std::vector<std::string>{"rttMs"});
  // The names are the four facts set above plus sdk_version, which the test does not supply.
  EXPECT_EQ(report["__rtc_connect_stats"]["client_environment"].getMemberNames(),
            (std::vector<std::string>{"device_model", "installation_id", "os_name", "os_version", "sdk_version"}));
  corvane::VornConnectStats::setClientEnvironment({});
}

TEST(VornConnectReporterTest, NothingIsSentWithoutAnOpenChannelOrRecord) {
  ReporterHarness leg;
  // No record exists yet, so even a call with both flags set has nothing to send.
  leg.onThread([&] { leg.reporter->resendConnectStats(true, true); });
  leg.channelOpen = false;
  leg.onThread([&] { leg.reporter->captureConnectStats(true); });
  leg.settle(200);
  EXPECT_TRUE(leg.sent().empty());
  EXPECT_TRUE(leg.reporter->connectStats().isObject()) << "the record stays for the teardown";
  // A number is given on sending, so a record captured while the channel is closed leaves the
  // sequence at 0.
  EXPECT_EQ(leg.reporter->reportSeq(), 0u);
}

TEST(VornConnectReporterTest, RetriesStopForAClosingLegOrANewRound) {
  for (bool newRound : {false, true}) {
    SCOPED_TRACE(newRound ? "new round" : "closing");
    ReporterHarness leg;
    // The capture sends at once, and the state changes within the same task, before the 150 ms
    // retry can run. The retry must therefore notice the change by itself, which leaves one send.
    leg.onThread([&] {
      leg.reporter->captureConnectStats(true);
      if (newRound) leg.reporter->beginRound(20'000);
      else leg.closing = true;
    });
    leg.settle(400);
    EXPECT_EQ(leg.sent().size(), 1u);
  }
}

TEST(VornConnectReporterTest, NewRoundNumbersFromOne) {
  ReporterHarness leg;
  leg.ackAtOnce = true;
  leg.onThread([&] { leg.reporter->captureConnectStats(true); });
  ASSERT_TRUE(leg.waitSends(1));
  leg.changeRound([](auto& r) {
    r.roundStartMs = 20'000;
    r.reconnectCount = 1;
    r.firstFrame = corvane::VornConnectStats::FirstFrame{20'000, 20'500, 0, 0, "big"};
  });
  // beginRound must come before the capture: it restarts the numbering, so the new round's first
  // report carries 1 again.
  leg.onThread([&] {
    leg.reporter->beginRound(20'000);
    leg.reporter->captureConnectStats(true);
  });
  ASSERT_TRUE(leg.waitSends(2));
  const auto sent = leg.sent();
  EXPECT_EQ(sent[1].report["__rtc_report_seq"], 1);
  // The first frame at 20,500 minus the start at 20,000 gives 500 ms.
  EXPECT_EQ(sent[1].report["__rtc_connect_stats"]["start_to_first_frame_ms"], 500);
}

TEST(VornConnectReporterTest, SnapshotMergesDiagnosticsAndRoundTrips) {
  ReporterHarness leg;
  Json::Value ice;
  ice["local_candidates"] = 1;
  leg.setIce(ice);
  leg.edgeRtt = 9;
  // With the channel closed the capture stores the record without sending it, so the snapshot is
  // checked on its own.
  leg.channelOpen = false;
  leg.onThread([&] {
    leg.reporter->captureConnectStats(false);
    leg.reporter->setLastRttMs(25);
  });
  const Json::Value snapshot = leg.reporter->clientStatsSnapshot();
  EXPECT_EQ(snapshot["__rtc_connect_stats"]["ice"], ice);
  EXPECT_EQ(snapshot["__rtc_connect_stats"]["signaling_total_ms"], 42);
  EXPECT_EQ(snapshot["__rtc_session_stats"]["sub"]["rttMs"], 25);
  EXPECT_EQ(snapshot["__rtc_session_stats"]["sub"]["edgeRttMs"], 9);
  // The snapshot adds the ICE data to a copy, and the stored record stays as it was captured.
  EXPECT_FALSE(leg.reporter->connectStats().isMember("ice")) << "merged into snapshots only";
}

TEST(VornConnectReporterTest, FinalPayload) {
  {
    SCOPED_TRACE("nothing to say");
    ReporterHarness leg;
    // A round start of 0 means there is no start to measure from, so the first frame set by the
    // harness does not produce a record.
    leg.changeRound([](auto& r) { r.roundStartMs = 0; });
    leg.reporter->beginRound(0);
    EXPECT_TRUE(leg.reporter->finalClientStatsPayload(true).isNull());
    EXPECT_EQ(leg.reporter->finalClientStats(), "");
    // One entry for each of the two calls above: finalClientStats observes the close as well, and
    // gives an empty string where the payload is null.
    EXPECT_EQ(leg.observed(), (std::vector<std::string>{"at_close", "at_close"}));
  }
  {
    SCOPED_TRACE("a failure the ICE report names, without a record");
    ReporterHarness leg;
    leg.changeRound([](auto& r) {
      r.firstFrame.reset();
      r.roundStartMs = 0;
      r.answerAtMs = 10'300;
    });
    Json::Value ice;
    ice["at_close"]["ice_state"] = "checking";
    leg.setIce(ice);
    const Json::Value payload = leg.reporter->finalClientStatsPayload(true);
    // The ICE report is reason enough for a payload, which also receives number 1. The answer time
    // of 10,300 is left out because no round start exists to subtract.
    EXPECT_EQ(payload["__rtc_connect_stats"]["ice"], ice);
    EXPECT_FALSE(payload["__rtc_connect_stats"].isMember("start_to_answer_ms")) << "no round start";
    EXPECT_EQ(payload["__rtc_report_seq"].asInt(), 1);
  }
  {
    SCOPED_TRACE("a first frame not captured yet");
    ReporterHarness leg;
    // Building the final payload captures the waiting first frame on the way, so it is not lost
    // when teardown comes first. Passing false skips the at_close observation.
    const Json::Value payload = leg.reporter->finalClientStatsPayload(false);
    EXPECT_EQ(payload["__rtc_connect_stats"]["start_to_first_frame_ms"], 900);
    EXPECT_TRUE(leg.observed().empty());
  }
  {
    SCOPED_TRACE("video demanded ten seconds without a frame");
    ReporterHarness leg;
    // The harness clock stands at 100,000 ms, so a demand since 90,000 has lasted exactly ten
    // seconds and counts as a timeout. The timeout is captured before the closing observation,
    // hence the order of the two entries below.
    leg.changeRound([](auto& r) {
      r.firstFrame.reset();
      r.videoDemandSteadyMs = 90'000;
    });
    leg.channelOpen = false;
    const Json::Value payload = leg.reporter->finalClientStatsPayload(true);
    EXPECT_EQ(payload["__rtc_connect_stats"]["outcome"], "timeout");
    EXPECT_EQ(leg.observed(), (std::vector<std::string>{"first_frame_timeout", "at_close"}));
  }
}

TEST(VornConnectReporterTest, VideoDemandTimeoutNeedsTenSecondsOfDemand) {
  struct Row {
    const char* name;
    bool groupRoomLeg;
    bool demanded;
    int64_t demandSteadyMs;
    bool captured;
  };
  // Now is 100 000 ms steady.
  const Row rows[] = {{"demanded 10 s", false, true, 90'000, true},
                      {"demanded 9 999 ms", false, true, 90'001, false},
                      {"no demand time", false, true, 0, false},
                      {"video not demanded", false, false, 80'000, false},
                      {"group room leg", true, true, 80'000, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReporterHarness leg;
    leg.channelOpen = false;
    leg.changeRound([&](auto& r) {
      // The harness starts with a first frame, which has to go so that the round counts as still
      // waiting for video.
      r.firstFrame.reset();
      r.groupRoomLeg = row.groupRoomLeg;
      r.videoDemanded = row.demanded;
      r.videoDemandSteadyMs = row.demandSteadyMs;
    });
    leg.onThread([&] { leg.reporter->captureVideoDemandTimeout(true); });
    EXPECT_EQ(leg.reporter->connectStats().isObject(), row.captured);
    // The ICE observation is made only along with a capture, so rows that capture nothing must
    // leave no entry.
    EXPECT_EQ(leg.observed().size(), row.captured ? 1u : 0u);
  }
}

}  // namespace
