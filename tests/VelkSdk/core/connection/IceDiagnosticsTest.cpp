/*
 * Builds WebRTC statistics reports by hand and checks the lines that IceDiagnosticsCallback
 * derives from them. Candidate and Pair make single entries, Report joins the pairs with three
 * fixed candidates, and Diagnose passes the report to the callback and returns its lines. The
 * summary comes first, with address and pair details after it. No connection or thread is
 * involved, so the exact text can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/connection/ice_diagnostics.h"

namespace velksdk {
namespace {

rtc::Stats Candidate(const std::string& id, const std::string& type, const std::string& protocol,
                     const std::string& candidateType, const std::string& ip, int64_t port) {
  rtc::Stats s;
  s.id = id;
  s.type = type;
  s.members = {{"id", id},           {"protocol", protocol}, {"candidateType", candidateType},
               {"ip", ip},           {"port", port},         {"networkType", std::string("lan")}};
  return s;
}

// Round-trip times are in seconds, as in WebRTC statistics: the default 0.01 is printed as
// rtt=10ms. The total of 0.02 over one response gives avg_rtt=20ms.
rtc::Stats Pair(const std::string& id, const std::string& local, const std::string& remote,
                const std::string& state, int64_t requests, int64_t responses, bool nominated,
                double currentRtt = 0.01, double totalRtt = 0.02) {
  rtc::Stats s;
  s.id = id;
  s.type = "candidate-pair";
  s.members = {{"state", state},
               {"requestsSent", requests},
               {"responsesReceived", responses},
               {"localCandidateId", local},
               {"remoteCandidateId", remote},
               {"nominated", nominated},
               {"currentRoundTripTime", currentRtt},
               {"totalRoundTripTime", totalRtt}};
  return s;
}

// Pairs refer to candidates by id, so they have to use L1 (udp), L2 (tcp) or R1 for their
// addresses to be found.
rtc::StatsReport Report(std::vector<rtc::Stats> pairs) {
  rtc::StatsReport report;
  report.add(Candidate("L1", "local-candidate", "udp", "host", "127.0.0.1", 5000));
  report.add(Candidate("L2", "local-candidate", "tcp", "host", "127.0.0.1", 9));
  report.add(Candidate("R1", "remote-candidate", "udp", "host", "127.0.0.1", 6000));
  for (auto& p : pairs) report.add(std::move(p));
  return report;
}

// Only the cost and the report vary. The other values reappear in the summary as pair_changes=2,
// gathering=30ms and the candidates text, so changing them here breaks the expected strings.
std::vector<IceDiagnosticsCallback::Line> Diagnose(int64_t cost, const rtc::StatsReport& report) {
  IceDiagnosticsCallback callback(cost, "s1", {}, 2, 30, "2(lo/udp,lo/tcp)");
  return callback.ParseAndReportCandidatePairs(report);
}

bool Has(const std::vector<IceDiagnosticsCallback::Line>& lines, const std::string& part) {
  for (const auto& l : lines) {
    if (l.text.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(IceDiagnosticsTest, DiagnosisOfTheChosenPair) {
  // Retransmissions are requests minus responses: 3 sent and 1 answered gives retrans=2. In the
  // blocked case the chosen pair is tcp, while udp_req=4 and udp_resp=0 come from the failed pair
  // P0. Without a succeeded pair, one in progress is chosen and its nomination is shown as
  // pending.
  const struct {
    const char* name;
    int64_t cost;
    std::vector<rtc::Stats> pairs;
    // Part of the first line, not all of it, so a row can name just the fields it is about.
    const char* summary;
    bool warning;
    // Kept apart from the warning flag because the two can differ: blocked udp gives pair details
    // without a warning.
    bool details;
  } cases[] = {
      {"slow without retransmissions", 1500, {Pair("P1", "L1", "R1", "succeeded", 1, 1, true)},
       "[ICE_DIAG] cost=1500ms gathering=30ms candidates=2(lo/udp,lo/tcp) stun_req=1 stun_resp=1 "
       "retrans=0 rtt=10ms avg_rtt=20ms pair_changes=2 state=succeeded nominated=true udp_req=1 "
       "udp_resp=1 diagnosis=slow_ice_no_retrans",
       true, true},
      {"normal", 800, {Pair("P1", "L1", "R1", "succeeded", 1, 1, false)}, "diagnosis=normal",
       false, false},
      {"first check lost", 800, {Pair("P1", "L1", "R1", "succeeded", 3, 1, true, 0.15, 0.15)},
       "retrans=2 rtt=150ms", false, false},
      {"congestion", 800, {Pair("P1", "L1", "R1", "succeeded", 3, 1, true, 0.25, 0.25)},
       "diagnosis=network_congestion", false, false},
      {"udp blocked",
       800,
       {Pair("P0", "L1", "R1", "failed", 4, 0, false), Pair("P1", "L2", "R1", "succeeded", 1, 1, true)},
       "udp_req=4 udp_resp=0 diagnosis=udp_blocked_fallback_tcp", false, true},
      {"in-progress fallback", 800, {Pair("P1", "L1", "R1", "in-progress", 1, 1, false)},
       "state=in-progress nominated=pending", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = Diagnose(c.cost, Report(c.pairs));
    // An ASSERT, because the first line is read right after it.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].text.find(c.summary), std::string::npos) << lines[0].text;
    EXPECT_EQ(lines[0].warning, c.warning);
    EXPECT_EQ(Has(lines, "[ICE_DIAG] pair_detail"), c.details);
    // The tag stands directly before "local=", so a pair_detail line cannot satisfy this check.
    EXPECT_TRUE(Has(lines, "[ICE_DIAG] local="));
  }
  const auto slow = Diagnose(1500, Report({Pair("P1", "L1", "R1", "succeeded", 1, 1, true)}));
  EXPECT_TRUE(Has(slow, "[ICE_DIAG] local=host/udp remote=host/udp"));
  EXPECT_TRUE(Has(slow, "[ICE_DIAG] pair_detail local=127.0.0.1:5000/udp/host "
                        "remote=127.0.0.1:6000/udp/host stun_req=1 stun_resp=1 state=succeeded"));
}

TEST(IceDiagnosticsTest, NoUsablePairGivesTheTotalsAndTheLocalAddresses) {
  // One pair has failed and the other is still waiting, so none can be chosen and the summary adds
  // up all pairs: 5 + 0 requests, no responses.
  const auto lines = Diagnose(
      3000, Report({Pair("P1", "L1", "R1", "failed", 5, 0, false), Pair("P2", "L2", "R1", "waiting", 0, 0, false)}));
  // Asks for at least three lines, which leaves open whether the waiting pair gets a detail line.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].text,
            "[ICE_DIAG] cost=3000ms gathering=30ms candidates=2(lo/udp,lo/tcp) total_pairs=2 "
            "failed_pairs=1 total_stun_req=5 total_stun_resp=0 pair_changes=2 diagnosis=ice_failed");
  EXPECT_TRUE(lines[0].warning);
  // Only the udp candidate is named, although the tcp one with the same address is in the report.
  EXPECT_EQ(lines[1].text, "[ICE_DIAG] local_candidates 127.0.0.1/lan/udp");
  EXPECT_EQ(lines[2].text,
            "[ICE_DIAG] pair_detail local=127.0.0.1:5000/udp/host remote=127.0.0.1:6000/udp/host "
            "stun_req=5 stun_resp=0 state=failed");
}

TEST(IceDiagnosticsTest, PairDetailsStopAtTenWithATruncationLine) {
  std::vector<rtc::Stats> pairs;
  // Ids run from P10 to P23, all of one length, so sorting them as text keeps the order of the
  // loop. Only the first pair succeeds.
  for (int i = 0; i < 14; ++i) {
    pairs.push_back(Pair("P" + std::to_string(10 + i), "L1", "R1", i == 0 ? "succeeded" : "failed",
                         1, i == 0 ? 1 : 0, i == 0));
  }
  const auto lines = Diagnose(1200, Report(pairs));
  int details = 0;
  // The prefix includes "local=" because the truncation line also begins with "[ICE_DIAG]
  // pair_detail" and must not be counted.
  for (const auto& l : lines) details += l.text.rfind("[ICE_DIAG] pair_detail local=", 0) == 0;
  EXPECT_EQ(details, 10);
  // The succeeded pair counts among the details: 14 pairs less 10 shown leaves 4.
  EXPECT_EQ(lines.back().text, "[ICE_DIAG] pair_detail (truncated, 4 more pairs omitted)");
  EXPECT_TRUE(lines.back().warning);
}

}  // namespace
}  // namespace velksdk
