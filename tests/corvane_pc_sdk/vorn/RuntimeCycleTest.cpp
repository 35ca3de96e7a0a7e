/*
 * Runs the runtime against a scripted server on a fake clock, then checks the messages, host calls
 * and reports it leaves behind. The cycle tests share runBadSpell, which breaks the network under
 * a leg on big and lets time run while the leg moves to weak and probes for a way back. The driver
 * test drops the simulated leg and gives a bare RuntimeDriver its own tick callback. Driver calls
 * are only queued, so the clock has to run before their effect can be checked.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "SimulatedLeg.h"

namespace {

using namespace weaktest;

// Good for five seconds, then the big track stops getting through.
void runBadSpell(SimulatedLeg& leg) {
  leg.start();
  leg.clock.advanceTo(5400);
  leg.badNetwork = true;
  // With passing probes the last message goes out at 28000, so running to 40000 leaves twelve
  // seconds in which an unwanted extra one would show up.
  leg.clock.advanceTo(40000);
}

// The ops of one round trip without health messages. The second monitor asks for rapid evidence,
// and three passed probes are needed before the trial.
const std::vector<std::string> kFullCycle = {
    "monitor", "monitor",         "transition", "transition_done", "probe",          "probe",
    "probe",   "trial",           "transition", "transition_done", "trial_done"};

TEST(RuntimeCycle, ScriptedServerDrivesBigWeakProbingBig) {
  SimulatedLeg leg;
  runBadSpell(leg);

  EXPECT_EQ(leg.ops(false), kFullCycle);
  EXPECT_EQ(leg.shown, "big");
  EXPECT_EQ(leg.driver->runtime().policy()->state(), State::Big);

  const auto& sent = leg.rec.sent;
  // Gives the index of the first match at or after `from`, or sent.size() when there is none,
  // which is why toWeak is asserted before it is used as an index.
  auto find = [&](const std::string& op, size_t from = 0) {
    for (size_t i = from; i < sent.size(); ++i)
      if (sent[i]["op"] == op) return i;
    return sent.size();
  };
  const size_t toWeak = find("transition");
  ASSERT_LT(toWeak, sent.size());
  EXPECT_EQ(sent[toWeak]["track"], "weak");
  // The search starts at 1 to step over the opening monitor at index 0.
  EXPECT_EQ(sent[find("monitor", 1)]["rapid_evidence"], true);
  const size_t trial = find("trial");
  // Each inner search starts one past the previous hit, so this lands on the third probe.
  const size_t lastProbe = find("probe", find("probe", find("probe") + 1) + 1);
  EXPECT_EQ(sent[trial]["probe_id"], sent[lastProbe]["id"]) << "the passed probe backs the trial";
  // Searching from the trial skips the earlier transition to weak. The switch back reuses the
  // trial's id: 1 was the switch to weak, 2 to 4 the probes, 5 the trial and all that follows from
  // it.
  const size_t toBig = find("transition", trial);
  EXPECT_EQ(sent[toBig]["track"], "big");
  EXPECT_EQ(sent[toBig]["id"], sent[trial]["id"]);
  EXPECT_EQ(sent[find("trial_done")]["id"], sent[trial]["id"]);
  // Changing tracks does not open a new period, so nonce and generation stay the same through the
  // whole cycle.
  for (const Json::Value& m : sent) {
    EXPECT_EQ(m["nonce"], sent[0]["nonce"]);
    EXPECT_EQ(m["generation"].asUInt64(), 1u);
    if (m["op"] == "health") {
      EXPECT_TRUE(m["id"].isUInt64());
      EXPECT_TRUE(m["healthy"].isBool());
    }
  }
  // The last number of a begin is the switch's deadline, 8000 ms after it was announced: 8000 +
  // 8000 = 16000 and 24000 + 8000 = 32000.
  EXPECT_EQ(leg.rec.calls, (std::vector<std::string>{"begin weak 1 16000", "commit weak 1",
                                                      "begin big 5 32000", "commit big 5"}));
  EXPECT_EQ(leg.rec.reports.back()["event"], "big_recovered");
}

// The whole conversation, exactly as it goes on the wire (nonce elided).
TEST(RuntimeCycle, MessagesGoOutInThisFormAndOrder) {
  SimulatedLeg leg;
  runBadSpell(leg);
  std::vector<std::string> wire;
  for (const Json::Value& line : leg.trace) {
    if (line["kind"] != "sent") continue;
    Json::Value m = line["body"];
    ASSERT_EQ(m["nonce"].asString().size(), 36u);
    m["nonce"] = "N";
    wire.push_back(std::to_string(line["at"].asUInt64()) + " " + compact(m));
  }
  // JsonCpp keeps object members sorted by key, so "type" closes each line, and "generation" opens
  // those without "enabled".
  const std::string t = R"("type":"__rtc_weak_v1")";
  const std::string g = R"({"generation":1,)";
  const std::vector<std::string> expected = {
      R"(0 {"enabled":true,"generation":1,"nonce":"N","op":"monitor",)" + t + "}",
      R"(500 {"enabled":true,"generation":1,"nonce":"N","op":"monitor","rapid_evidence":true,)" + t + "}",
      "8000 " + g + R"("id":1,"nonce":"N","op":"transition","track":"weak",)" + t + "}",
      "8050 " + g + R"("id":1,"nonce":"N","op":"transition_done",)" + t + "}",
      "14000 " + g + R"("id":2,"nonce":"N","op":"probe",)" + t + "}",
      "14000 " + g + R"("healthy":true,"id":2,"nonce":"N","op":"health",)" + t + "}",
      "19000 " + g + R"("id":3,"nonce":"N","op":"probe",)" + t + "}",
      "19000 " + g + R"("healthy":true,"id":3,"nonce":"N","op":"health",)" + t + "}",
      "24000 " + g + R"("id":4,"nonce":"N","op":"probe",)" + t + "}",
      "24000 " + g + R"("healthy":true,"id":4,"nonce":"N","op":"health",)" + t + "}",
      "24000 " + g + R"("id":5,"nonce":"N","op":"trial","probe_id":4,)" + t + "}",
      "24000 " + g + R"("id":5,"nonce":"N","op":"transition","track":"big",)" + t + "}",
      "24050 " + g + R"("id":5,"nonce":"N","op":"transition_done",)" + t + "}",
      "25000 " + g + R"("healthy":true,"id":5,"nonce":"N","op":"health",)" + t + "}",
      "26000 " + g + R"("healthy":true,"id":5,"nonce":"N","op":"health",)" + t + "}",
      "27000 " + g + R"("healthy":true,"id":5,"nonce":"N","op":"health",)" + t + "}",
      "28000 " + g + R"("id":5,"nonce":"N","op":"trial_done",)" + t + "}",
  };
  EXPECT_EQ(wire, expected);
}

TEST(RuntimeCycle, FailedProbesKeepTheLegOnWeak) {
  SimulatedLeg leg;
  leg.probeVerdict = "failed";
  runBadSpell(leg);
  const auto ops = leg.ops(false);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "trial"), 0);
  // Three probes would be enough for a trial if they passed, so a fourth proves that probing goes
  // on after failures.
  EXPECT_GE(std::count(ops.begin(), ops.end(), "probe"), 4);
  EXPECT_EQ(leg.shown, "weak");
}

TEST(RuntimeCycle, StopEndsTheTickAndTellsTheServer) {
  SimulatedLeg leg;
  leg.start();
  leg.clock.advanceTo(3000);
  leg.driver->stop();
  // stop() is carried out on the queue, so the closing monitor message appears only once pending
  // work has run.
  leg.clock.runPending();
  EXPECT_EQ(leg.rec.sent.back()["op"], "monitor");
  EXPECT_EQ(leg.rec.sent.back()["enabled"], false);
  const size_t before = leg.rec.sent.size();
  leg.clock.advanceTo(20000);
  EXPECT_EQ(leg.rec.sent.size(), before) << "nothing is sent while not monitoring";
}

}  // namespace

namespace {

using namespace weaktest;

TEST(RuntimeDriver, TicksOnlyWhileBigIsRequestedAndOnlyOnTheTaskThread) {
  FakeScheduler clock;
  Recorder rec;
  int ticks = 0;
  // One fake clock fills both scheduler arguments, so advancing it runs everything the driver has
  // queued.
  auto driver = RuntimeDriver::create(rec.host(), clock, clock, [&] {
    ++ticks;
    return RuntimeDriver::Tick{};
  });
  driver->restart("small", "small", true, false);
  EXPECT_EQ(driver->generation(), 0u) << "nothing runs before the task thread does";
  clock.advanceTo(5000);
  EXPECT_EQ(driver->generation(), 1u);
  EXPECT_EQ(ticks, 0) << "no tick for a leg that does not want big";
  EXPECT_TRUE(rec.sent.empty());
  driver->restart("big", "big", true, false);
  clock.advanceTo(8000);
  // The restart runs at 5000 and the clock stops at 8000, which makes one tick per second.
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(rec.sent.size(), 1u);
  // The restart on small used up generation 1 although it sent nothing; the later stop takes 3.
  EXPECT_EQ(rec.sent[0]["generation"].asUInt64(), 2u);
  driver->stop();
  clock.advanceTo(12000);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(driver->generation(), 3u);
  // This restart is still waiting in the queue when the driver is released, because the clock has
  // not moved since.
  driver->restart("big", "big", true, false);
  driver.reset();  // queued work of a released driver does nothing
  EXPECT_NO_THROW(clock.advanceTo(20000));
  EXPECT_EQ(ticks, 3);
}

}  // namespace
