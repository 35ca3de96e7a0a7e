/*
 * Tests Runtime directly, with explicit times in place of a clock or scheduler. Direct feeds it
 * evidence and local samples, plays the server's side by answering probes, and records outgoing
 * messages, host calls and reports in its Recorder. Most trial tests begin with reachTrial, which
 * brings a leg on weak to an announced trial, and then send the server's replies by hand to see
 * which are obeyed. Times must move forward as they would in a real session, since deadlines,
 * health spacing and evidence age are all worked out from the values passed in.
 */
#include <gtest/gtest.h>

#include "WeakTestSupport.h"
#include "weaknet/Runtime.h"

namespace {

using namespace weaktest;

// Drives a Runtime by hand: evidence half a second before each one-second sample.
struct Direct {
  Recorder rec;
  // Must stay below rec: members are built in declaration order, and rt takes its host from rec.
  Runtime rt{rec.host()};
  LocalStats l = local();
  Evidence e = evidence(0);
  std::string probeVerdict = "passed";  // the server answers every probe at once
  // Copied into each probe_result; a pass counts only for values from 1 to 5000.
  uint64_t validForMs = 3000;
  // A pass that names version 2 instead of 1 does not count towards a trial.
  uint64_t profileVersion = 1;
  // Set to false to leave a probe open, so that a test can answer or cancel it by hand.
  bool answerProbes = true;
  // Kept so that tests calling rt.sample() themselves can pass the same frame time again.
  uint64_t lastFrameAt = 0;

  // Big is requested whatever the effective track, so starting on "weak" gives a leg that wants to
  // get back. Generation 1 and nonce "n1" must match what send() puts in its messages.
  void start(const char* effective = "big") {
    l.track = e.track = effective;
    rt.start(1, "big", effective, true, 1, 0, "n1", false);
  }
  bool send(const std::string& op, Json::Value fields, uint64_t at, const char* from = "sfu") {
    return rt.handle(from, server(op, "n1", 1, fields), at);
  }
  // Sends e as it stands. The runtime drops a sequence that has not advanced, so a test that edits
  // e by hand must raise e.sequence too.
  void evidenceAt(uint64_t at) {
    Json::Value f(Json::objectValue);
    f["sample"] = toJson(e);
    send("evidence", f, at);
  }
  // One simulated second: evidence at t - 500, then a sample at t whose last frame is 10 ms old,
  // then replies to the probes that sample sent. The replies carry time t as well, so a third pass
  // can announce the trial in the same millisecond as its probe.
  void second(uint64_t t) {
    advance(l, e);
    evidenceAt(t - 500);
    lastFrameAt = t - 10;
    const size_t before = rec.sent.size();
    rt.sample(l, t, lastFrameAt, true);
    // The size is read again on each pass because a reply can make the runtime send more messages.
    for (size_t i = before; i < rec.sent.size(); ++i) {
      // Taken as a copy, since send() below may append to rec.sent while this message is still in
      // use.
      const Json::Value m = rec.sent[i];
      if (m["op"] == "probe" && answerProbes) {
        Json::Value r(Json::objectValue);
        r["result"]["id"] = m["id"];
        r["result"]["verdict"] = probeVerdict;
        r["result"]["valid_for_ms"] = Json::UInt64(validForMs);
        r["result"]["profile_version"] = Json::UInt64(profileVersion);
        send("probe_result", r, t);
      }
    }
  }
  // Both ends are included: 1000 to 15000 makes fifteen samples.
  void seconds(uint64_t from, uint64_t to) {
    for (uint64_t t = from; t <= to; t += 1000) second(t);
  }
  std::vector<std::string> ops(bool health = false) const { return rec.ops(health); }
  size_t count(const std::string& op) const {
    // Health messages are included here, unlike the default of ops(), so that they can be counted
    // too.
    const auto o = rec.ops(true);
    return size_t(std::count(o.begin(), o.end(), op));
  }
  Json::Value last() const { return rec.sent.back(); }
  Json::Value idMsg(uint64_t id) const {
    Json::Value f(Json::objectValue);
    f["id"] = Json::UInt64(id);
    return f;
  }
};

TEST(Runtime, StartMonitorsOnlyABigLegWithARenderer) {
  struct Case {
    const char* requested;
    bool renderer;
    unsigned mode;
    bool monitoring;
  };
  // The first case meets all three conditions and each other case breaks exactly one, so a failure
  // points at the condition that was lost.
  for (const Case& c : {Case{"big", true, 1, true}, Case{"small", true, 1, false},
                        Case{"big", false, 1, false}, Case{"big", true, 2, false}}) {
    Recorder rec;
    Runtime rt(rec.host());
    rt.start(3, c.requested, c.requested, c.renderer, c.mode, 0, "n", false);
    EXPECT_EQ(rt.monitoring(), c.monitoring) << c.requested << c.renderer << c.mode;
    EXPECT_EQ(rec.sent.size(), c.monitoring ? 1u : 0u);
    EXPECT_EQ(rt.effective(), c.requested);
    // With no evidence received, a sample sends nothing; the second message counted below comes
    // from channelOpen().
    rt.sample(local(), 1000, 990, true);
    rt.channelOpen();
    EXPECT_EQ(rec.sent.size(), c.monitoring ? 2u : 0u) << "channel open repeats the monitor request";
  }
  Runtime none(RuntimeHost{});
  EXPECT_EQ(none.effective(), "");
}

TEST(Runtime, ControlMessagesCarryTypeOpNonceAndGeneration) {
  Direct d;
  d.start();
  d.rt.stop();
  ASSERT_EQ(d.rec.sent.size(), 2u);
  EXPECT_EQ(compact(d.rec.sent[0]),
            R"({"enabled":true,"generation":1,"nonce":"n1","op":"monitor","type":"__rtc_weak_v1"})");
  EXPECT_EQ(compact(d.rec.sent[1]),
            R"({"enabled":false,"generation":1,"nonce":"n1","op":"monitor","type":"__rtc_weak_v1"})");
  d.rt.stop();
  EXPECT_EQ(d.rec.sent.size(), 2u) << "a stopped runtime sends nothing";
}

// Each case takes a valid evidence message and spoils one thing in it. weakType is what handle()
// must return: true even for a message that is ignored, as long as its type is the runtime's own.
// acted tells whether the evidence was stored.
struct CheckCase {
  const char* name;
  std::function<void(Json::Value& message, std::string& sender)> change;
  bool weakType;
  bool acted;
};
// GoogleTest finds this by its name and prints the case name with it, where it would otherwise
// dump the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class RuntimeMessageChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(RuntimeMessageChecks, ActsOnlyOnMessagesOfThisPeriodFromTheServer) {
  Direct d;
  d.start();
  Json::Value f(Json::objectValue);
  f["sample"] = toJson(evidence(1));
  Json::Value m = server("evidence", "n1", 1, f);
  std::string sender = "sfu";
  GetParam().change(m, sender);
  EXPECT_EQ(d.rt.handle(sender, m, 100), GetParam().weakType);
  EXPECT_EQ(d.rt.lastEvidence().has_value(), GetParam().acted);
}

// A generation written as 1.0 counts as 1, while the string "1", 1.5 and -1 are refused. Only a
// wrong type, a missing type or a non-object makes handle() return false. Case names become part
// of the test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeMessageChecks,
    ::testing::Values(
        CheckCase{"accepted", [](Json::Value&, std::string&) {}, true, true},
        CheckCase{"generation_real_integral", [](Json::Value& m, std::string&) { m["generation"] = 1.0; }, true, true},
        CheckCase{"other_type", [](Json::Value& m, std::string&) { m["type"] = "__rtc_weak_v2"; }, false, false},
        CheckCase{"no_type", [](Json::Value& m, std::string&) { m.removeMember("type"); }, false, false},
        CheckCase{"not_object", [](Json::Value& m, std::string&) { m = Json::Value("__rtc_weak_v1"); }, false, false},
        CheckCase{"other_sender", [](Json::Value&, std::string& s) { s = "peer"; }, true, false},
        CheckCase{"wrong_nonce", [](Json::Value& m, std::string&) { m["nonce"] = "n2"; }, true, false},
        CheckCase{"nonce_missing", [](Json::Value& m, std::string&) { m.removeMember("nonce"); }, true, false},
        CheckCase{"generation_string", [](Json::Value& m, std::string&) { m["generation"] = "1"; }, true, false},
        CheckCase{"generation_negative", [](Json::Value& m, std::string&) { m["generation"] = -1; }, true, false},
        CheckCase{"generation_fraction", [](Json::Value& m, std::string&) { m["generation"] = 1.5; }, true, false},
        CheckCase{"generation_2p53", [](Json::Value& m, std::string&) { m["generation"] = 9007199254740992.0; }, true, false},
        CheckCase{"generation_other", [](Json::Value& m, std::string&) { m["generation"] = 2; }, true, false},
        CheckCase{"op_not_string", [](Json::Value& m, std::string&) { m["op"] = 1; }, true, false},
        CheckCase{"op_unknown", [](Json::Value& m, std::string&) { m["op"] = "evidence2"; }, true, false},
        CheckCase{"sample_invalid", [](Json::Value& m, std::string&) { m["sample"]["copies"] = 3; }, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Runtime, EvidenceOptionsAreAskedForUntilConfirmed) {
  Direct d;
  d.start();
  d.e.rapid_evidence = true;
  d.e.compact_evidence = true;
  // From here on sends are recorded but reported as failed, so both pieces of evidence repeat the
  // request: one monitor from start() plus two makes three.
  d.rec.sendResult = false;
  d.e.sequence = 1;
  d.evidenceAt(100);
  d.e.sequence = 2;
  d.evidenceAt(200);
  ASSERT_EQ(d.count("monitor"), 3u) << "a failed send leaves the options unconfirmed";
  EXPECT_EQ(compact(d.last()),
            R"({"compact_evidence":true,"enabled":true,"generation":1,"nonce":"n1","op":"monitor","rapid_evidence":true,"type":"__rtc_weak_v1"})");
  // Sequence 3 sends the fourth monitor, and this one succeeds, so sequence 4 has nothing left to
  // ask for.
  d.rec.sendResult = true;
  d.e.sequence = 3;
  d.evidenceAt(300);
  d.e.sequence = 4;
  d.evidenceAt(400);
  EXPECT_EQ(d.count("monitor"), 4u);
  d.e.sequence = 4;
  d.e.rtt_ms = 999;
  d.evidenceAt(500);
  EXPECT_EQ(d.rt.lastEvidence()->rtt_ms, 50u) << "a sequence that does not advance is ignored";
}

// Starts on weak and gets three passed probes: the trial (id 4) is announced at 15000.
void reachTrial(Direct& d) {
  d.start("weak");
  d.seconds(1000, 15000);
  // Probes and switches draw ids from one counter, so probes 1 to 3 are followed by trial 4. A
  // failed ASSERT leaves only this helper, and the calling test would carry on.
  ASSERT_EQ(d.ops(), (std::vector<std::string>{"monitor", "probe", "probe", "probe", "trial"}));
  EXPECT_EQ(d.last()["id"].asUInt64(), 4u);
  EXPECT_EQ(d.last()["probe_id"].asUInt64(), 3u);
}

struct ProbeCase {
  const char* name;
  const char* verdict;
  uint64_t validFor;
  uint64_t version;
  bool trial;
};
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }
class RuntimeProbeResults : public ::testing::TestWithParam<ProbeCase> {};

// A result that does not count is still reported, and probing keeps its pace: three probes go out
// in fifteen seconds in every case.
TEST_P(RuntimeProbeResults, OnlyAValidPassCounts) {
  const ProbeCase& c = GetParam();
  Direct d;
  d.probeVerdict = c.verdict;
  d.validForMs = c.validFor;
  d.profileVersion = c.version;
  d.start("weak");
  d.seconds(1000, 15000);
  EXPECT_EQ(d.count("trial"), c.trial ? 1u : 0u);
  EXPECT_EQ(d.count("probe"), 3u);
  EXPECT_EQ(d.rec.reports.back()["event"], "probe_result") << "reported after the policy's actions";
  EXPECT_EQ(d.rec.reports.back()["verdict"], c.verdict);
}

// The pairs 0 and 1, and 5000 and 5001, sit on either side of the accepted validity range.
INSTANTIATE_TEST_SUITE_P(
    Limits, RuntimeProbeResults,
    ::testing::Values(ProbeCase{"valid_1", "passed", 1, 1, true},
                      ProbeCase{"valid_5000", "passed", 5000, 1, true},
                      ProbeCase{"valid_0", "passed", 0, 1, false},
                      ProbeCase{"valid_5001", "passed", 5001, 1, false},
                      ProbeCase{"other_profile", "passed", 3000, 2, false},
                      ProbeCase{"failed", "failed", 3000, 1, false},
                      ProbeCase{"unknown", "unknown", 3000, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Runtime, ProbeResultWithBadVerdictOrIdIsIgnored) {
  Direct d;
  d.answerProbes = false;
  d.start("weak");
  d.seconds(1000, 5000);
  ASSERT_EQ(d.ops().back(), "probe");
  const size_t reports = d.rec.reports.size();
  Json::Value r(Json::objectValue);
  // Probe 1 is the open one. "maybe" is dropped without a report, unlike "unknown", which is a
  // known verdict that merely does not count as a pass.
  r["result"]["id"] = 1;
  r["result"]["verdict"] = "maybe";
  d.send("probe_result", r, 5100);
  r["result"]["id"] = 2;
  r["result"]["verdict"] = "passed";
  d.send("probe_result", r, 5100);
  EXPECT_EQ(d.rec.reports.size(), reports);
  // The same probe is still open after both bad replies, so a correct one is accepted even at the
  // same time.
  r["result"]["id"] = 1;
  d.send("probe_result", r, 5100);
  EXPECT_EQ(d.rec.reports.back()["event"], "probe_result");
  EXPECT_EQ(d.rec.reports.back()["verdict"], "passed");
}

TEST(Runtime, NewEvidenceSourceCancelsTheProbe) {
  Direct d;
  d.answerProbes = false;
  d.start("weak");
  d.seconds(1000, 5000);
  d.e.source_id = "phone-2";
  // Without a higher sequence the evidence would be dropped before its new source could matter.
  d.e.sequence += 1;
  d.evidenceAt(5200);
  EXPECT_EQ(d.ops().back(), "cancel");
  EXPECT_EQ(d.last()["id"].asUInt64(), 1u);
  EXPECT_EQ(d.rt.policy()->state(), State::Weak);
}

TEST(Runtime, HealthAtMostEvery750Ms) {
  Direct d;
  reachTrial(d);
  const size_t health = d.count("health");  // the last went out at 15000
  // 15749 is 749 ms after the last health message, one short of the limit, and 15750 reaches it
  // exactly.
  d.rt.sample(d.l, 15749, d.lastFrameAt, true);
  EXPECT_EQ(d.count("health"), health);
  d.rt.sample(d.l, 15750, d.lastFrameAt, true);
  ASSERT_EQ(d.count("health"), health + 1);
  EXPECT_EQ(compact(d.last()),
            R"({"generation":1,"healthy":true,"id":4,"nonce":"n1","op":"health","type":"__rtc_weak_v1"})");
}

TEST(Runtime, TrialReadyAndFreshReadyNeedTheirPreconditions) {
  Direct d;
  reachTrial(d);
  Json::Value fresh = d.idMsg(4);
  fresh["track"] = "big";
  // No transition has gone out yet, so there is no switch that this could confirm.
  d.send("fresh_ready", fresh, 15100);
  d.send("trial_ready", d.idMsg(3), 15100);
  EXPECT_EQ(d.ops().back(), "trial") << "fresh_ready before transition and a wrong id are ignored";
  d.send("trial_ready", d.idMsg(4), 15200);
  EXPECT_EQ(compact(d.last()),
            R"({"generation":1,"id":4,"nonce":"n1","op":"transition","track":"big","type":"__rtc_weak_v1"})");
  // The deadline runs from the announcement at 15000, not from trial_ready at 15200: 15000 + 8000
  // = 23000.
  EXPECT_EQ(d.rec.calls.back(), "begin big 4 23000");
  fresh["track"] = "weak";
  d.send("fresh_ready", fresh, 15300);
  // This frame would commit the switch if the fresh_ready for weak had been taken.
  d.rt.frame("big", 1, 15400);
  EXPECT_EQ(d.ops().back(), "transition") << "fresh_ready for another track is ignored";
  fresh["track"] = "big";
  d.send("fresh_ready", fresh, 15500);
  EXPECT_EQ(d.rec.reports.back()["event"], "fresh_ready");
  // Each of these three frames is wrong in one respect only. The last has the right track and
  // generation but falls in the same millisecond as fresh_ready.
  d.rt.frame("weak", 1, 15501);
  d.rt.frame("big", 2, 15501);
  d.rt.frame("big", 1, 15500);
  EXPECT_EQ(d.ops().back(), "transition") << "same millisecond, other track or generation";
  // The first frame later than fresh_ready at 15500 on the right track and generation, which
  // commits the switch.
  d.rt.frame("big", 1, 15501);
  EXPECT_EQ(d.ops().back(), "transition_done");
  EXPECT_EQ(d.rec.calls.back(), "commit big 4");
  EXPECT_EQ(compact(d.rec.reports.back()), R"({"event":"switch_committed","id":4,"reason":"probe_passed","track":"big"})");
  // The commit does not end the trial; the leg still has to prove itself on big.
  EXPECT_EQ(d.rt.policy()->state(), State::TryingBig);
}

TEST(Runtime, TrialReadyIgnoredForASwitchToWeak) {
  Direct d;
  d.start("big");
  d.seconds(1000, 4000);
  for (uint64_t t = 5000; t <= 7000; t += 1000) {
    // Spelled out instead of calling second(), because the bad values must be set after advance()
    // and before the evidence is sent.
    advance(d.l, d.e);
    d.e.rtt_ms = 400;
    *d.l.renderFreezeSeconds += 0.5;
    d.evidenceAt(t - 500);
    d.rt.sample(d.l, t, t - 10, true);
  }
  ASSERT_EQ(d.ops(), (std::vector<std::string>{"monitor", "transition"}));
  EXPECT_EQ(d.last()["track"], "weak");
  // The id is that of the open switch, so only its direction can be the reason for ignoring the
  // message.
  d.send("trial_ready", d.idMsg(1), 7100);
  EXPECT_EQ(d.ops().size(), 2u);
}

TEST(Runtime, TrialAbortedPutsTheLegBackAndTheDeadlineEndsTheSwitch) {
  Direct d;
  reachTrial(d);
  Json::Value abort = d.idMsg(4);
  abort["why"] = "overload";
  d.send("trial_aborted", abort, 15100);
  // The tier is put back at once, but the switch itself stays open until its deadline.
  EXPECT_EQ(d.rec.calls.back(), "apply weak 4");
  // The report passes on the server's fields, including "why", but leaves out the nonce.
  EXPECT_EQ(compact(d.rec.reports.back()),
            R"({"event":"trial_aborted","generation":1,"id":4,"op":"trial_aborted","type":"__rtc_weak_v1","why":"overload"})");
  d.send("trial_ready", d.idMsg(4), 15200);
  EXPECT_EQ(d.ops().back(), "trial") << "an aborted switch is not prepared again";
  // One millisecond before the deadline of 15000 + 8000; the sample at 23000 is the one that
  // closes the switch.
  d.rt.sample(d.l, 22999, d.lastFrameAt, true);
  EXPECT_EQ(d.ops().back(), "trial");
  d.rt.sample(d.l, 23000, d.lastFrameAt, true);
  // ops() returns a new vector on each call, and both iterators below must come from the same one.
  const auto ops = d.ops();
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(ops.end() - 2, ops.end()),
            (std::vector<std::string>{"cancel", "transition_done"}));
  EXPECT_EQ(std::vector<std::string>(d.rec.calls.end() - 2, d.rec.calls.end()),
            (std::vector<std::string>{"apply weak 4", "apply weak 0"}));
  EXPECT_EQ(d.rt.policy()->state(), State::Weak);
}

TEST(Runtime, RestartDuringTrialFallsBackToWeak) {
  Direct d;
  reachTrial(d);
  d.send("trial_ready", d.idMsg(4), 15100);
  Json::Value fresh = d.idMsg(4);
  fresh["track"] = "big";
  d.send("fresh_ready", fresh, 15200);
  d.rt.frame("big", 1, 15300);
  ASSERT_EQ(d.rt.policy()->state(), State::TryingBig);
  // Cleared so that only what the restart causes is compared below.
  d.rec.clear();
  // The new period is told that big is in effect, yet an unfinished trial wins: weak is applied
  // and becomes the effective tier. The old period is closed with a monitor "enabled": false
  // before the new one opens under "n2".
  d.rt.start(2, "big", "big", true, 1, 16000, "n2", false);
  EXPECT_EQ(d.rec.calls, (std::vector<std::string>{"apply weak 0"}));
  EXPECT_EQ(d.rt.effective(), "weak");
  EXPECT_EQ(d.rt.policy()->state(), State::Weak);
  EXPECT_EQ(d.ops(), (std::vector<std::string>{"monitor", "monitor"}));
  EXPECT_EQ(d.rec.sent[0]["enabled"], false);
  EXPECT_EQ(d.rec.sent[1]["nonce"], "n2");
  EXPECT_EQ(d.rec.sent[1]["generation"].asUInt64(), 2u);
}

TEST(Runtime, StopWithAPendingSwitchRestoresTheEffectiveTier) {
  Direct d;
  reachTrial(d);
  d.rt.stop();
  // The trial was only announced, so weak is still the effective tier, and stop() applies it again
  // under the switch's id.
  EXPECT_EQ(d.rec.calls.back(), "apply weak 4");
  EXPECT_FALSE(d.rt.monitoring());
  EXPECT_FALSE(d.rt.lastEvidence());
  EXPECT_FALSE(d.rt.lastClassified());
}

TEST(Runtime, RendererLossCancelsTheProbe) {
  Direct d;
  d.answerProbes = false;
  d.start("weak");
  d.seconds(1000, 5000);
  // The last argument says there is no renderer any more, which is enough to drop the open probe,
  // id 1.
  d.rt.sample(d.l, 6000, d.lastFrameAt, false);
  EXPECT_EQ(d.ops().back(), "cancel");
  EXPECT_EQ(d.rt.policy()->state(), State::Weak);
}

TEST(Runtime, HasRecentEvidenceWindow) {
  Direct d;
  d.start();
  EXPECT_FALSE(d.rt.hasRecentEvidence(0));
  d.e.sequence = 1;
  d.evidenceAt(1000);
  EXPECT_TRUE(d.rt.hasRecentEvidence(1000));
  // The usual window is 3000 ms with its end included: evidence from 1000 holds up to 4000 but not
  // at 4001. A time before the evidence arrived, such as 999, does not count either.
  EXPECT_TRUE(d.rt.hasRecentEvidence(4000));
  EXPECT_FALSE(d.rt.hasRecentEvidence(4001));
  EXPECT_FALSE(d.rt.hasRecentEvidence(999));
  d.e.sequence = 2;
  d.e.rtt_ms = 2000;  // window 5000
  d.e.source_age_ms = 5000;
  d.evidenceAt(2000);
  // The slower round trip widens the window to 5000 ms, so evidence from 2000 is still recent at
  // 2000 + 5000 = 7000.
  EXPECT_TRUE(d.rt.hasRecentEvidence(7000));
  d.e.sequence = 3;
  // Evidence without a profile does not count as recent, even at the moment it arrives.
  d.e.profile.reset();
  d.evidenceAt(3000);
  EXPECT_FALSE(d.rt.hasRecentEvidence(3000));
}

}  // namespace
