/*
 * Runs the Policy through scripts of timed samples, probe results, fresh frames and ticks, and
 * compares everything it asks for with an expected text. Each step of a script is a function that
 * drives the policy and returns a description of the outcome; PolicyScript joins these into one
 * trace and also checks the final state. Time enters only as an argument, so deadlines are tested
 * to the millisecond without waiting. The tests after the table cover reset, permission to steer,
 * running out of IDs and the wire names.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "WeakTestSupport.h"
#include "weaknet/Policy.h"

namespace {

using namespace weaktest;

// Joins the actions in the order they were given, so a trace checks order as well as content:
// "Finish#1 Apply big" differs from the reverse. Deadlines are absolute times and appear for
// Switch and Probe only. The expected texts depend on this exact format.
std::string describe(const Actions& actions) {
  std::string out;
  for (const Action& a : actions) {
    if (!out.empty()) out += ' ';
    switch (a.kind) {
      case Action::Kind::Switch:
        out += "Switch#" + std::to_string(a.id) + ' ' + a.track + ' ' + wire(a.reason) + ' ' +
               std::to_string(a.deadlineMs);
        break;
      case Action::Kind::Probe:
        out += "Probe#" + std::to_string(a.id) + ' ' + std::to_string(a.deadlineMs);
        break;
      case Action::Kind::CancelProbe: out += "CancelProbe#" + std::to_string(a.id); break;
      case Action::Kind::Finish: out += "Finish#" + std::to_string(a.id); break;
      case Action::Kind::Apply: out += "Apply " + a.track; break;
    }
  }
  return out;
}

// One step of a script: drives the policy and describes what came out.
using Step = std::function<std::string(Policy&)>;

// The time serves as sequence number too, so later samples in a script automatically carry a
// higher one. The flags named are set in the sample, and an empty list makes one that is not even
// eligible.
Step observe(uint64_t at, std::vector<std::string> flags, uint64_t rtt = 0,
             uint64_t generation = 1) {
  // Captures by value because the step runs long after this call has returned and its arguments
  // are gone.
  return [=](Policy& p) { return describe(p.observe(sample(generation, at, at, flags, rtt))); };
}
Step bad(uint64_t at, uint64_t rtt = 0) { return observe(at, {"eligible", "playbackBad", "networkBad"}, rtt); }
Step stalled(uint64_t at) { return observe(at, {"eligible", "networkStalled"}); }
Step good(uint64_t at) { return observe(at, {"eligible", "healthy", "playbackOk"}); }
// Eligible but neither good nor bad. It is enough to cancel a running probe and to break the run
// of good samples in a trial.
Step meh(uint64_t at) { return observe(at, {"eligible"}); }
// Lets time pass without a sample, to show that a deadline acts by itself.
Step tick(uint64_t at) { return [=](Policy& p) { return describe(p.tick(1, at)); }; }
Step result(uint64_t at, uint64_t id, ProbeOutcome o, uint64_t validUntil) {
  return [=](Policy& p) { return describe(p.probeResult(1, id, o, validUntil, at, 0)); };
}
// The result stays valid for 3000 ms after it arrives. The case `expired_pass_counts_as_fail` uses
// a validity that ends on arrival, and that pass does not count.
Step pass(uint64_t at, uint64_t id) { return result(at, id, ProbeOutcome::Passed, at + 3000); }
Step fresh(uint64_t at, uint64_t id, const char* track) {
  // freshFrame() answers with a bool and not with actions, so the answer is put into words to make
  // it visible in the trace.
  return [=](Policy& p) { return std::string(p.freshFrame(1, id, track, at) ? "fresh" : "stale"); };
}
// Returns an empty string, which the script leaves out of the trace. The effect shows only later,
// in the time at which the trial runs out.
Step telemetry(uint64_t at, bool pending) {
  return [=](Policy& p) {
    p.trialTelemetryPending(1, at, pending);
    return std::string();
  };
}
Step fastProbe() {
  return [](Policy& p) {
    p.setFastProbe(true);
    return std::string();
  };
}

// A good sample every second from `from` to `to`.
std::vector<Step> goods(uint64_t from, uint64_t to) {
  std::vector<Step> steps;
  // Both ends are included. The step of 1000 ms is the shortest spacing that still counts, since a
  // sample 999 ms after the last is ignored.
  for (uint64_t t = from; t <= to; t += 1000) steps.push_back(good(t));
  return steps;
}

std::vector<Step> concat(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// From weak: three passed probes, the switch to big and its fresh frame at 15400.
// Samples come every second: a longer gap would clear the pass count.
std::vector<Step> threePasses() {
  // The next probe may start 5000 ms after the last one, so the good samples at 5000, 10000 and
  // 15000 each open one. The samples between them start nothing but keep the gaps short. The third
  // pass in a row, at 15100, asks for the switch to big.
  return concat(concat(concat(concat({good(5000), pass(5100, 1)}, goods(6000, 10000)),
                              {pass(10100, 2)}),
                       goods(11000, 15000)),
                {pass(15100, 3)});
}
// A probe ends 60000 ms after its start, so the one from 5000 has the deadline 65000. The switch
// at 15100 has 8000 ms and ends at 23100. Probes and switches draw IDs from one counter, which
// makes the switch number 4.
const std::string kThreePassesTrace =
    "Probe#1 65000 Probe#2 70000 Probe#3 75000 Switch#4 big probe_passed 23100";
// ... then the fresh frame of big at 15200 starts the trial.
const std::vector<Step> kToTrial = concat(threePasses(), {fresh(15200, 4, "big")});
// Must stay below kThreePassesTrace, because globals in a file are initialised from top to bottom.
// The trial scripts continue from here: good samples spanning 2000 ms confirm big, as 16200 to
// 18200 do and 16200 to 18199 do not. Without that the trial ends at 23200, 8000 ms after the
// fresh frame. Pending telemetry at 17700 moves the end to 17700 + 8000 = 25700. At 19200 it would
// give 27200, but the end is capped at 26200, 11000 ms after the fresh frame.
const std::string kToTrialTrace = kThreePassesTrace + " fresh";

struct PolicyCase {
  const char* name;
  // Track in effect at the start: "big" begins in State::Big and "weak" in State::Weak.
  const char* effective;
  std::vector<Step> steps;
  // All outputs joined by single spaces. An empty text means the script must cause no action at
  // all.
  std::string trace;
  State state;
};
void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.name; }

class PolicyScript : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(PolicyScript, GivesExactlyTheseActions) {
  const PolicyCase& c = GetParam();
  // Starts at time 0 in generation 1 with the tier "big". Both permissions are opened, so that a
  // script without actions is quiet because of its samples and not because steering is off.
  Policy p(1, "big", c.effective, 0, Config{});
  p.setDowngradeAllowed(true);
  p.setUpgradeAllowed(true);
  std::string trace;
  for (const Step& step : c.steps) {
    const std::string out = step(p);
    // Steps without output add no separator, so an expected trace need not show how many quiet
    // steps lie between two actions.
    if (!out.empty()) trace += (trace.empty() ? "" : " ") + out;
  }
  EXPECT_EQ(trace, c.trace);
  // Compares names so that a failure is readable. The std::string on one side makes it a
  // comparison of text, where two C strings would be compared by address.
  EXPECT_EQ(wire(p.state()), std::string(wire(c.state)));
}

// Three bad samples in a row cause the switch to weak, but those before 3000 do not count: from
// 2999 on it takes 3999, 4999 and 5999. A sample 999 ms after the last is ignored, a gap of 2500
// keeps the count and 2501 clears it. The deadline is 8000 ms away with an RTT of 0 or 100, and
// 9000 with 4000. Deadlines are exclusive: a fresh frame at 12999 commits the switch, while at
// 13000 it is stale and a tick ends the switch.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, PolicyScript,
    ::testing::Values(
        PolicyCase{"three_bad_after_dwell", "big", {bad(3000), bad(4000), bad(5000)},
                   "Switch#1 weak downlink 13000", State::ToWeak},
        PolicyCase{"dwell_not_counted", "big", {bad(1000), bad(2000), bad(3000), bad(4000)}, "", State::Big},
        PolicyCase{"dwell_boundary", "big", {bad(2999), bad(3999), bad(4999), bad(5999)},
                   "Switch#1 weak downlink 13999", State::ToWeak},
        PolicyCase{"bad_good_bad", "big", {bad(3000), good(4000), bad(5000), bad(6000)}, "", State::Big},
        PolicyCase{"stalled_reason", "big", {stalled(3000), stalled(4000), stalled(5000)},
                   "Switch#1 weak stalled 13000", State::ToWeak},
        PolicyCase{"decoder_limited_is_not_bad", "big",
                   {observe(3000, {"eligible", "networkStalled", "decoderLimited"}),
                    observe(4000, {"eligible", "networkStalled", "decoderLimited"}),
                    observe(5000, {"eligible", "networkStalled", "decoderLimited"})},
                   "", State::Big},
        PolicyCase{"gap_999_ignored", "big", {bad(3000), bad(4000), bad(4999)}, "", State::Big},
        PolicyCase{"gap_999_then_1000", "big", {bad(3000), bad(4000), bad(4999), bad(5000)},
                   "Switch#1 weak downlink 13000", State::ToWeak},
        PolicyCase{"gap_2500_keeps_count", "big", {bad(3000), bad(4000), bad(6500)},
                   "Switch#1 weak downlink 14500", State::ToWeak},
        PolicyCase{"gap_2501_resets_count", "big", {bad(3000), bad(4000), bad(6501), bad(7501)}, "", State::Big},
        PolicyCase{"rtt_4000_deadline", "big", {bad(3000, 4000), bad(4000, 4000), bad(5000, 4000)},
                   "Switch#1 weak downlink 14000", State::ToWeak},
        PolicyCase{"rtt_100_deadline", "big", {bad(3000, 100), bad(4000, 100), bad(5000, 100)},
                   "Switch#1 weak downlink 13000", State::ToWeak},
        PolicyCase{"transition_deadline", "big",
                   {bad(3000), bad(4000), bad(5000), tick(12999), tick(13000)},
                   "Switch#1 weak downlink 13000 Finish#1 Apply big", State::Big},
        PolicyCase{"fresh_frame_commits_weak", "big",
                   {bad(3000), bad(4000), bad(5000), fresh(12999, 1, "weak")},
                   "Switch#1 weak downlink 13000 fresh", State::Weak},
        PolicyCase{"fresh_frame_at_deadline", "big",
                   {bad(3000), bad(4000), bad(5000), fresh(13000, 1, "weak")},
                   "Switch#1 weak downlink 13000 stale", State::ToWeak},
        PolicyCase{"fresh_frame_other_track", "big",
                   {bad(3000), bad(4000), bad(5000), fresh(6000, 1, "big")},
                   "Switch#1 weak downlink 13000 stale", State::ToWeak},
        PolicyCase{"no_probe_before_retry", "weak", {good(4999)}, "", State::Weak},
        PolicyCase{"probe_at_retry", "weak", {good(5000)}, "Probe#1 65000", State::Probing},
        PolicyCase{"fast_probe", "weak", {fastProbe(), good(5000)}, "Probe#1 10000", State::Probing},
        PolicyCase{"probe_ended_by_not_good", "weak", {good(5000), meh(6000)},
                   "Probe#1 65000 CancelProbe#1", State::Weak},
        PolicyCase{"probe_runs_on_good", "weak", {good(5000), good(6000)}, "Probe#1 65000", State::Probing},
        PolicyCase{"probe_deadline", "weak", {good(5000), tick(64999), tick(65000)},
                   "Probe#1 65000 CancelProbe#1", State::Weak},
        PolicyCase{"probe_result_after_deadline", "weak", {good(5000), pass(65000, 1)},
                   "Probe#1 65000 CancelProbe#1", State::Weak},
        PolicyCase{"probe_result_wrong_id", "weak", {good(5000), pass(5100, 7)}, "Probe#1 65000", State::Probing},
        PolicyCase{"next_probe_waits_for_retry", "weak",
                   concat({good(5000), pass(5100, 1)}, goods(6000, 9000)), "Probe#1 65000", State::Weak},
        PolicyCase{"three_passes_switch_big", "weak", threePasses(), kThreePassesTrace, State::ToBig},
        PolicyCase{"pass_count_cleared_by_sample_gap", "weak",
                   {good(5000), pass(5100, 1), good(10100), pass(10200, 2), good(15200), pass(15300, 3)},
                   "Probe#1 65000 Probe#2 70100 Probe#3 75200", State::Weak},
        PolicyCase{"two_passes_then_fail", "weak",
                   concat(concat(concat(concat(concat({good(5000), pass(5100, 1)}, goods(6000, 10000)),
                                               {pass(10100, 2)}),
                                        goods(11000, 15000)),
                                 {result(15100, 3, ProbeOutcome::Failed, 0)}),
                          concat(goods(16000, 20000), {pass(20100, 4)})),
                   "Probe#1 65000 Probe#2 70000 Probe#3 75000 Probe#4 80000", State::Weak},
        PolicyCase{"expired_pass_counts_as_fail", "weak",
                   concat(concat(concat(concat({good(5000), result(5100, 1, ProbeOutcome::Passed, 5100)},
                                               goods(6000, 10000)),
                                        {pass(10100, 2)}),
                                 goods(11000, 15000)),
                          {pass(15100, 3)}),
                   "Probe#1 65000 Probe#2 70000 Probe#3 75000", State::Weak},
        PolicyCase{"trial_confirmed_after_2000", "weak",
                   concat(kToTrial, {good(16200), good(17200), good(18200)}), kToTrialTrace, State::Big},
        PolicyCase{"trial_not_yet_confirmed", "weak", concat(kToTrial, {good(16200), good(18199)}),
                   kToTrialTrace, State::TryingBig},
        PolicyCase{"trial_streak_restarts", "weak",
                   concat(kToTrial, {good(16200), meh(17200), good(18200), good(19200)}),
                   kToTrialTrace, State::TryingBig},
        PolicyCase{"trial_streak_restarts_then_confirms", "weak",
                   concat(kToTrial, {good(16200), meh(17200), good(18200), good(19200), good(20200)}),
                   kToTrialTrace, State::Big},
        PolicyCase{"trial_failed", "weak",
                   concat(kToTrial, {good(16200), observe(17200, {"eligible", "playbackBad"})}),
                   kToTrialTrace + " Switch#5 weak trial_failed 25200", State::ToWeak},
        PolicyCase{"trial_timeout", "weak", concat(kToTrial, {tick(23199), tick(23200)}),
                   kToTrialTrace + " Switch#5 weak trial_timed_out 31200", State::ToWeak},
        PolicyCase{"trial_extended", "weak",
                   concat(kToTrial, {telemetry(17700, true), tick(25699), tick(25700)}),
                   kToTrialTrace + " Switch#5 weak trial_timed_out 33700", State::ToWeak},
        PolicyCase{"trial_extension_capped", "weak",
                   concat(kToTrial, {telemetry(19200, true), tick(26199), tick(26200)}),
                   kToTrialTrace + " Switch#5 weak trial_timed_out 34200", State::ToWeak},
        PolicyCase{"trial_telemetry_not_pending", "weak",
                   concat(kToTrial, {telemetry(17700, false), tick(23200)}),
                   kToTrialTrace + " Switch#5 weak trial_timed_out 31200", State::ToWeak},
        PolicyCase{"not_eligible_cancels_probe", "weak",
                   {good(5000), observe(6000, {"healthy", "playbackOk"})},
                   "Probe#1 65000 CancelProbe#1", State::Weak},
        PolicyCase{"not_eligible_ends_switch", "big",
                   {bad(3000), bad(4000), bad(5000), observe(6000, {})},
                   "Switch#1 weak downlink 13000 Finish#1 Apply big", State::Big},
        PolicyCase{"other_generation_ignored", "big",
                   {observe(3000, {"eligible", "networkStalled"}, 0, 2),
                    observe(4000, {"eligible", "networkStalled"}, 0, 2),
                    observe(5000, {"eligible", "networkStalled"}, 0, 2)},
                   "", State::Big}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Policy, ResetCancelsWhatIsInFlightAndHoldsTheNextProbe) {
  Policy p(1, "big", "weak", 0, Config{});
  p.setDowngradeAllowed(true);
  p.setUpgradeAllowed(true);
  EXPECT_EQ(describe(p.observe(sample(1, 1, 5000, {"eligible", "healthy"}))), "Probe#1 65000");
  // The running probe belongs to generation 1, so reset has to cancel it before the new generation
  // begins.
  EXPECT_EQ(describe(p.reset(2, "big", "weak", 6000)), "CancelProbe#1");
  EXPECT_EQ(p.state(), State::Weak);
  // Reset at 6000 plus the 5000 ms wait. A good sample at 10999 must therefore still start
  // nothing.
  EXPECT_EQ(p.retryAt(), 11000u);
  EXPECT_TRUE(p.observe(sample(1, 2, 12000, {"eligible", "healthy"})).empty()) << "old generation";
  EXPECT_TRUE(p.observe(sample(2, 2, 10999, {"eligible", "healthy"})).empty());
  // IDs go on across a reset, so a late answer to probe 1 cannot be taken for the new one. The
  // sample comes 1001 ms after the one at 10999, enough to be counted, and the deadline is 12000 +
  // 60000.
  EXPECT_EQ(describe(p.observe(sample(2, 3, 12000, {"eligible", "healthy"}))), "Probe#2 72000");
}

TEST(Policy, NotSteeringWhenDowngradeNotAllowedOrTierNotBig) {
  Policy small(1, "small", "small", 0, Config{});
  small.setDowngradeAllowed(true);
  // Gets no setDowngradeAllowed(true), which is its one difference from the policies in the table.
  // The four stalled samples would otherwise cause a switch with the third, at 5000.
  Policy blind(1, "big", "big", 0, Config{});
  for (uint64_t t = 3000; t <= 6000; t += 1000) {
    EXPECT_TRUE(small.observe(sample(1, t, t, {"eligible", "networkStalled"})).empty());
    EXPECT_TRUE(blind.observe(sample(1, t, t, {"eligible", "networkStalled"})).empty());
  }
  // A tier other than big leaves nothing to steer, so the policy is inactive, whereas the one
  // without permission still tracks its state as Big.
  EXPECT_EQ(small.state(), State::Inactive);
  EXPECT_EQ(blind.state(), State::Big);
}

TEST(Policy, IdExhaustionThrowsOverflow) {
  Policy p(1, "big", "big", 0, Config{});
  p.setDowngradeAllowed(true);
  // One below the maximum, so the next ID handed out is the last one that fits.
  PolicyTestAccess::setIdCounter(p, std::numeric_limits<uint64_t>::max() - 1);
  p.observe(sample(1, 1, 3000, {"eligible", "networkStalled"}));
  p.observe(sample(1, 2, 4000, {"eligible", "networkStalled"}));
  const Actions last = p.observe(sample(1, 3, 5000, {"eligible", "networkStalled"}));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].id, std::numeric_limits<uint64_t>::max());
  // The last ID works like any other: its switch times out, and the text shows 2^64 - 1.
  EXPECT_EQ(describe(p.tick(1, last[0].deadlineMs)), "Finish#18446744073709551615 Apply big");
  // The long gap since 5000 has cleared the old count, so three new stalled samples are needed.
  // The first two ask for no ID and therefore do not throw.
  p.observe(sample(1, 4, 19000, {"eligible", "networkStalled"}));
  p.observe(sample(1, 5, 20000, {"eligible", "networkStalled"}));
  try {
    // The third sample needs a new ID. Counting on would wrap to 0 and begin to repeat IDs, so the
    // policy throws. It does so before changing its state, which is why it is still Big
    // afterwards.
    p.observe(sample(1, 6, 21000, {"eligible", "networkStalled"}));
    FAIL() << "expected an overflow error";
  } catch (const std::overflow_error& e) {
    EXPECT_STREQ(e.what(), "weak transition ID exhausted");
  }
  EXPECT_EQ(p.state(), State::Big) << "nothing changed by the failed switch";
}

TEST(Policy, WireOfUnknownValuesThrowsLogicError) {
  // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
  EXPECT_STREQ(wire(State::TryingBig), "trying_big");
  EXPECT_STREQ(wire(Reason::TrialTimedOut), "trial_timed_out");
  // A cast can give an enum a value that has no name. For such a value wire() throws and does not
  // return a made-up text.
  EXPECT_THROW(wire(static_cast<State>(7)), std::logic_error);
  EXPECT_THROW(wire(static_cast<Reason>(-1)), std::logic_error);
}

}  // namespace
