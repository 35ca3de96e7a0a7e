/*
 * Checks how ICE events, candidates and stats samples are condensed into the diagnostics report.
 * Tests feed notes and observations with made-up clock values and then compare the JSON that
 * report returns. Times in the report are relative to the start value given to the constructor. An
 * observation may also ask for stats through a function supplied by the test, which can answer at
 * once, later or with nothing. The answer has to be noted before a sample if its pairs are to be
 * matched to media targets.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "WireTestSupport.h"
#include "stats/VornIceDiagnostics.h"

namespace {

using namespace corvane;
using Ice = rtc::IceConnectionState;
using Peer = rtc::PeerConnectionState;
using Channel = rtc::DataChannelState;

// Gathering is fixed at complete, so the cases differ only in the states under test. Leaving out
// the channel means that there is none, which is not the same as a closed one.
VornIceDiagnostics::Snapshot states(Ice ice, Peer peer, std::optional<Channel> channel = std::nullopt) {
  VornIceDiagnostics::Snapshot s;
  s.ice = ice;
  s.peer = peer;
  s.gathering = rtc::IceGatheringState::kComplete;
  s.channel = channel;
  return s;
}

// Ends with CRLF, so results can be joined into an SDP text without separators.
std::string candidate(const std::string& address, const std::string& port, const std::string& transport = "udp") {
  return "a=candidate:1 1 " + transport + " 2122260223 " + address + " " + port + " typ host\r\n";
}

TEST(VornIceDiagnostics, MediaTargets) {
  struct Case {
    const char* address;
    const char* port;
    const char* transport;
    const char* addr;  // nullptr: refused
    const char* protocol;
  };
  // An accepted target is normalised: the IPv6 address is shortened, lower-cased and put in
  // brackets, and the transport is lower-cased. Refused are ports outside 1 to 65535, transports
  // other than udp and tcp, and host names such as "abc.local", since the address has to be
  // numeric.
  const Case cases[] = {
      {"192.0.2.1", "3478", "udp", "192.0.2.1:3478", "udp"},
      {"2001:DB8:0:0:0:0:0:1", "3478", "UDP", "[2001:db8::1]:3478", "udp"},
      {"10.0.0.1", "443", "TCP", "10.0.0.1:443", "tcp"},
      {"10.0.0.1", "0", "udp", nullptr, nullptr},
      {"10.0.0.1", "65536", "udp", nullptr, nullptr},
      {"10.0.0.1", "123456", "udp", nullptr, nullptr},
      {"10.0.0.1", "80", "sctp", nullptr, nullptr},
      {"abc.local", "80", "udp", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const auto target = VornIceDiagnostics::mediaTarget(c.address, c.port, c.transport);
    if (!c.addr) {
      EXPECT_FALSE(target) << c.address << " " << c.port << " " << c.transport;
      continue;
    }
    ASSERT_TRUE(target) << c.address;
    EXPECT_EQ(target->first, c.addr);
    EXPECT_EQ(target->second, c.protocol);
  }
}

TEST(VornIceDiagnostics, CandidateCountsAndTheEightTargetLimit) {
  auto diagnostics = std::make_shared<VornIceDiagnostics>(1000);
  // The two lines with nothing after "a=candidate:" are not counted, so offer_candidates is 1.
  diagnostics->noteOffer(candidate("127.0.0.1", "5000") + "a=candidate:\r\n" + "a=candidate:\r" + "\n");
  std::string answer = "v=0\r\n";
  for (int i = 1; i <= 10; ++i) answer += candidate("10.0.0." + std::to_string(i), "3478");
  diagnostics->noteAnswer(answer);
  diagnostics->noteAnswerApplied(1250);
  // With the start at 1000, the first checking at 1300 gives 300 and the repeat at 1400 changes
  // nothing. Completed counts as connected, so 1500 gives 500 and the later connected state at
  // 1600 does not move it.
  diagnostics->noteIceState(Ice::kChecking, 1300);
  diagnostics->noteIceState(Ice::kChecking, 1400);
  diagnostics->noteIceState(Ice::kCompleted, 1500);
  diagnostics->noteIceState(Ice::kConnected, 1600);
  diagnostics->noteIceState(Ice::kFailed, 1700);
  EXPECT_EQ(wiretest::compact(diagnostics->report()),
            R"({"answer_applied_ms":250,"answer_candidates":10,"checking_ms":300,"connected_ms":500,"offer_candidates":1})");

  // Only the first eight answer addresses are targets: pairs towards the ninth are unattributed.
  rtc::StatsReport stats;
  // Picks the first target, the last one inside the limit and the first one beyond it. Each pair
  // sends as many requests as its number, so a count in the summary tells which pair it came from.
  for (int i : {1, 8, 9}) {
    rtc::Stats remote;
    remote.id = "R" + std::to_string(i);
    remote.type = "remote-candidate";
    remote.members = {{"address", std::string("10.0.0.") + std::to_string(i)}, {"port", int64_t(3478)},
                      {"protocol", std::string("udp")}};
    stats.add(remote);
    rtc::Stats pair;
    pair.id = "P" + std::to_string(i);
    pair.type = "candidate-pair";
    pair.members = {{"remoteCandidateId", remote.id}, {"state", std::string("failed")},
                    {"requestsSent", uint64_t(i)}};
    stats.add(pair);
  }
  // The supplied function calls done before it returns, so the summary is already complete when
  // report is read.
  diagnostics->observe("transport_failure", 2000, states(Ice::kFailed, Peer::kFailed), "ice_failed", 0, true,
                       [&](rtc::StatsCallback done) { done(std::make_shared<rtc::StatsReport>(stats)); });
  const Json::Value summary = diagnostics->report()["transport_failure"]["stats"];
  EXPECT_EQ(summary["unattributed_pairs"].asUInt(), 1u);
  ASSERT_EQ(summary["media_targets"].size(), 2u);
  EXPECT_EQ(summary["media_targets"][0]["addr"].asString(), "10.0.0.1:3478");
  EXPECT_EQ(summary["media_targets"][1]["requests_sent"].asUInt(), 8u);
}

TEST(VornIceDiagnostics, ObservationReasonsAreCorrected) {
  struct Case {
    const char* name;
    const char* reason;
    VornIceDiagnostics::Snapshot states;
    const char* stored;  // nullptr: nothing recorded
  };
  // The stored reason follows from the states and not just from the caller's text. A failed ICE
  // state wins over a failed peer connection, and a claimed failure that no state confirms is
  // dropped. A connect timeout is blamed on the data channel if that is still connecting, on ICE
  // if that is checking, and is not recorded once the channel is open. A reason outside these
  // groups is kept as given.
  const Case cases[] = {
      {"peer failed while ICE failed", "peer_connection_failed", states(Ice::kFailed, Peer::kFailed), "ice_failed"},
      {"peer failed alone", "ice_failed", states(Ice::kDisconnected, Peer::kFailed), "peer_connection_failed"},
      {"nothing failed", "peer_connection_failed", states(Ice::kChecking, Peer::kConnecting), nullptr},
      {"timeout, channel connecting", "connect_timeout",
       states(Ice::kConnected, Peer::kConnected, Channel::kConnecting), "data_channel_timeout"},
      {"timeout, channel open", "connect_timeout", states(Ice::kConnected, Peer::kConnected, Channel::kOpen), nullptr},
      {"timeout, ICE failed", "connect_timeout", states(Ice::kFailed, Peer::kFailed), "ice_failed"},
      {"timeout, checking", "connect_timeout", states(Ice::kChecking, Peer::kConnecting), "ice_checking_timeout"},
      {"other reason", "set_remote_description_failed", states(Ice::kNew, Peer::kNew),
       "set_remote_description_failed"},
  };
  for (const Case& c : cases) {
    auto diagnostics = std::make_shared<VornIceDiagnostics>(0);
    // No sample is requested, so the stats function can be empty and the state has to read
    // "not_sampled".
    diagnostics->observe("transport_failure", 10, c.states, c.reason, 7000, false, {});
    const Json::Value report = diagnostics->report();
    if (!c.stored) {
      EXPECT_FALSE(report.isMember("transport_failure")) << c.name;
      continue;
    }
    const Json::Value& observation = report["transport_failure"];
    EXPECT_EQ(observation["reason"].asString(), c.stored) << c.name;
    EXPECT_EQ(observation["budget_ms"].asInt(), 7000) << c.name;
    EXPECT_EQ(observation["stats_state"].asString(), "not_sampled") << c.name;
    EXPECT_EQ(observation["at_ms"].asInt(), 10) << c.name;
  }
}

// An at_close observation needs a noted answer, a channel that is not open and no stored transport
// failure. The steps below break these conditions one at a time, so their order matters.
TEST(VornIceDiagnostics, FirstTransportFailureStaysAndAtCloseRules) {
  auto diagnostics = std::make_shared<VornIceDiagnostics>(0);
  diagnostics->observe("at_close", 5, states(Ice::kChecking, Peer::kConnecting), nullptr, 0, false, {});
  EXPECT_FALSE(diagnostics->report().isMember("at_close")) << "no answer noted yet";
  diagnostics->noteAnswer(candidate("10.0.0.1", "3478"));
  diagnostics->observe("at_close", 6, states(Ice::kConnected, Peer::kConnected, Channel::kOpen), nullptr, 0, false,
                       {});
  EXPECT_FALSE(diagnostics->report().isMember("at_close")) << "the channel is open";

  diagnostics->observe("transport_failure", 10, states(Ice::kChecking, Peer::kConnecting), "connect_timeout", 0,
                       false, {});
  diagnostics->observe("transport_failure", 20, states(Ice::kFailed, Peer::kFailed), "ice_failed", 0, false, {});
  // The failure at 10 was stored as ice_checking_timeout. The one at 20 has stronger evidence but
  // still does not replace it.
  EXPECT_EQ(diagnostics->report()["transport_failure"]["reason"].asString(), "ice_checking_timeout");
  diagnostics->observe("at_close", 30, states(Ice::kFailed, Peer::kFailed), nullptr, 0, false, {});
  EXPECT_FALSE(diagnostics->report().isMember("at_close")) << "a transport failure was stored";
}

TEST(VornIceDiagnostics, SampleStatesAndCounterLimit) {
  auto diagnostics = std::make_shared<VornIceDiagnostics>(0);
  diagnostics->noteAnswer(candidate("10.0.0.1", "3478"));
  rtc::StatsCallback pending;
  // Keeps the callback instead of answering, so the report can be read while the sample is still
  // outstanding.
  diagnostics->observe("first_frame_timeout", 10, states(Ice::kConnected, Peer::kConnected, Channel::kOpen), nullptr,
                       0, true, [&](rtc::StatsCallback done) { pending = std::move(done); });
  EXPECT_TRUE(diagnostics->samplesPending());
  EXPECT_EQ(diagnostics->report()["first_frame_timeout"]["stats_state"].asString(), "pending");

  rtc::StatsReport stats;
  rtc::Stats transport;
  transport.id = "T";
  transport.type = "transport";
  // Names P1 as the selected pair, which is where selected_pairs gets its 1 from; the pair's own
  // entry says only that it is nominated.
  transport.members = {{"selectedCandidatePairId", std::string("P1")}, {"dtlsState", std::string("connected")}};
  stats.add(transport);
  rtc::Stats big;
  big.id = "P1";
  big.type = "candidate-pair";
  // The request counter is 2^53, one more than the largest integer a double-based JSON reader can
  // hold without ambiguity, and it is left out of the summary. The 5 responses are kept. The pair
  // names no remote candidate, so it stays unattributed although the answer has a target.
  big.members = {{"nominated", true}, {"state", std::string("succeeded")},
                 {"requestsSent", uint64_t(9007199254740992ULL)}, {"responsesReceived", uint64_t(5)}};
  stats.add(big);
  pending(std::make_shared<rtc::StatsReport>(stats));
  EXPECT_FALSE(diagnostics->samplesPending());
  const Json::Value observation = diagnostics->report()["first_frame_timeout"];
  EXPECT_EQ(observation["stats_state"].asString(), "collected");
  EXPECT_EQ(observation["dtls_state"].asString(), "connected");
  EXPECT_EQ(wiretest::compact(observation["stats"]),
            R"({"candidate_pairs":1,"local_candidates":0,"nominated_pairs":1,"pair_states":{"succeeded":1},)"
            R"("remote_candidates":0,"selected_pairs":1,"stun_responses_received":{"pairs":1,"total":5},)"
            R"("unattributed_pairs":1})");

  // No report: unavailable; a reply after the object is gone changes nothing.
  auto other = std::make_shared<VornIceDiagnostics>(0);
  other->noteAnswer(candidate("10.0.0.1", "3478"));
  rtc::StatsCallback late;
  other->observe("at_close", 1, states(Ice::kFailed, Peer::kFailed), nullptr, 0, true,
                 [&](rtc::StatsCallback done) { late = std::move(done); });
  // Copied before the first call, so that a second reply can be sent after the object has been
  // released.
  rtc::StatsCallback copy = late;
  late(nullptr);
  EXPECT_EQ(other->report()["at_close"]["stats_state"].asString(), "unavailable");
  other.reset();
  // No check follows, as there is no object left to ask. The call has to return without touching
  // the released diagnostics.
  copy(std::make_shared<rtc::StatsReport>(stats));
}

}  // namespace
