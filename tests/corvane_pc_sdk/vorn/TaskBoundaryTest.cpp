/*
 * Checks that a failure inside one task or callback stays there and leaves the runtime, its timer
 * and its thread working. The failures are a used-up id counter and exceptions thrown from the
 * send, tier, tick and scheduled callbacks. Most of the tests drive a Runtime or RuntimeDriver by
 * hand in virtual time and read the outcome from a Recorder. The scheduler test runs on a real
 * thread and therefore needs a mutex and bounded waits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "SimulatedLeg.h"
#include "WeakTestSupport.h"
#include "rtc/TaskThread.h"
#include "weaknet/TaskBoundary.h"
#include "weaknet/TaskThreadScheduler.h"

namespace {

using namespace weaktest;

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// A runtime on weak whose next ids are the last ones there are.
struct Exhausted {
  Recorder rec;
  Runtime rt{rec.host()};
  LocalStats l = local("weak");
  Evidence e = evidence(0);

  // Effective tier, local statistics and evidence all name weak, so the samples agree on the
  // track. The counter is set after start, on the policy the runtime then holds.
  explicit Exhausted(uint64_t counter) {
    e.track = "weak";
    rt.start(1, "big", "weak", true, 1, 0, "n1", false);
    PolicyTestAccess::setIdCounter(*RuntimeTestAccess::policy(rt), counter);
  }
  // Evidence arrives half a second before the sample that uses it, and the last frame is 10 ms
  // old. The times are unsigned, so t must be at least 500.
  void second(uint64_t t) {
    advance(l, e);
    Json::Value f(Json::objectValue);
    f["sample"] = toJson(e);
    rt.handle("sfu", server("evidence", "n1", 1, f), t - 500);
    rt.sample(l, t, t - 10, true);
  }
  bool pass(uint64_t id, uint64_t t) {
    Json::Value r(Json::objectValue);
    r["result"]["id"] = Json::UInt64(id);
    r["result"]["verdict"] = "passed";
    r["result"]["valid_for_ms"] = 3000;
    r["result"]["profile_version"] = 1;
    return rt.handle("sfu", server("probe_result", "n1", 1, r), t);
  }
};

TEST(TaskBoundary, IdExhaustionInASampleEndsOnlyThatTask) {
  Exhausted x(kMax);
  for (uint64_t t = 1000; t <= 9000; t += 1000) EXPECT_NO_THROW(x.second(t));
  // ops() includes health here, so the single "monitor" shows that nine samples led to neither a
  // probe nor a health message.
  EXPECT_EQ(x.rec.ops(), (std::vector<std::string>{"monitor"})) << "no probe without an id";
  EXPECT_TRUE(x.rt.monitoring());
  EXPECT_EQ(x.rt.policy()->state(), State::Weak);
  x.rt.stop();
  EXPECT_EQ(x.rec.sent.back()["enabled"], false);
}

TEST(TaskBoundary, IdExhaustionOnTheSwitchAfterProbesLeavesNoStaleProbe) {
  Exhausted x(0);
  uint64_t probes = 0;
  for (uint64_t t = 1000; t <= 30000; t += 1000) {
    const size_t before = x.rec.sent.size();
    x.second(t);
    // Indexing from the old size visits only this second's messages, and it still holds when pass
    // makes the runtime append to sent.
    for (size_t i = before; i < x.rec.sent.size(); ++i) {
      if (x.rec.sent[i]["op"] != "probe") continue;
      // Ids the server can echo stay below 2^53; run out just before the switch to big.
      if (++probes == 3) PolicyTestAccess::setIdCounter(*RuntimeTestAccess::policy(x.rt), kMax);
      bool consumed = false;
      EXPECT_NO_THROW(consumed = x.pass(x.rec.sent[i]["id"].asUInt64(), t));
      EXPECT_TRUE(consumed);
    }
  }
  EXPECT_EQ(probes, 3u) << "every later probe needs an id too";
  const auto ops = x.rec.ops(false);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "trial"), 0);
  EXPECT_EQ(x.rt.policy()->state(), State::Weak);
  const size_t sent = x.rec.sent.size();
  x.second(31000);
  x.second(32000);
  EXPECT_EQ(x.rec.sent.size(), sent) << "no health for a probe that is gone";
}

TEST(TaskBoundary, ThrowingSendIsAFailedSend) {
  Recorder rec;
  RuntimeHost host = rec.host();
  host.send = [](const Json::Value&) -> bool { throw std::runtime_error("channel gone"); };
  Runtime rt(host);
  // The monitor message fails to go out, yet start returns normally and monitoring stays on.
  EXPECT_NO_THROW(rt.start(1, "big", "big", true, 1, 0, "n1", false));
  EXPECT_TRUE(rt.monitoring());
  EXPECT_NO_THROW(rt.channelOpen());
  EXPECT_NO_THROW(rt.stop());
  EXPECT_FALSE(rt.monitoring());
}

TEST(TaskBoundary, ThrowingLegCallbacksStayInsideTheRuntime) {
  Recorder rec;
  Runtime rt(rec.host());
  rt.start(1, "big", "weak", true, 1, 0, "n1", false);
  LocalStats l = local("weak");
  Evidence e = evidence(0);
  e.track = "weak";
  // Three passed probes lead to a trial; the leg throws from every callback.
  for (uint64_t t = 1000; t <= 15000; t += 1000) {
    advance(l, e);
    Json::Value f(Json::objectValue);
    f["sample"] = toJson(e);
    rt.handle("sfu", server("evidence", "n1", 1, f), t - 500);
    const size_t before = rec.sent.size();
    rt.sample(l, t, t - 10, true);
    for (size_t i = before; i < rec.sent.size(); ++i) {
      if (rec.sent[i]["op"] != "probe") continue;
      Json::Value r(Json::objectValue);
      r["result"]["id"] = rec.sent[i]["id"];
      r["result"]["verdict"] = "passed";
      r["result"]["valid_for_ms"] = 3000;
      r["result"]["profile_version"] = 1;
      rt.handle("sfu", server("probe_result", "n1", 1, r), t);
    }
  }
  ASSERT_EQ(rec.ops(false).back(), "trial");
  // Set only now, so the lead-up to the trial runs undisturbed. The Recorder notes a call before
  // it runs onCall, which is why calls shows the ones that threw.
  rec.onCall = [] { throw std::logic_error("leg bug"); };
  Json::Value id(Json::objectValue);
  id["id"] = 4;
  EXPECT_TRUE(rt.handle("sfu", server("trial_ready", "n1", 1, id), 15100));
  // Id 4 is the trial's, following the three probes. The last number is the deadline, 7900 ms
  // after the trial_ready at 15100.
  EXPECT_EQ(rec.calls.back(), "begin big 4 23000");
  EXPECT_NO_THROW(rt.stop());
  EXPECT_FALSE(rt.monitoring()) << "stop clears its records even when the leg throws";
  // The switch to big was begun but not committed, so stop puts the leg back on weak under the
  // same id.
  EXPECT_EQ(rec.calls.back(), "apply weak 4");
}

TEST(TaskBoundary, ThrowingTickSourceDoesNotStopTheTimer) {
  FakeScheduler clock;
  Recorder rec;
  int ticks = 0;
  // The lambda has no return statement, so its return type must be written out to fit the tick
  // source.
  auto driver = RuntimeDriver::create(rec.host(), clock, clock, [&]() -> RuntimeDriver::Tick {
    ++ticks;
    throw std::runtime_error("stats query failed");
  });
  driver->restart("big", "big", true, false);
  EXPECT_NO_THROW(clock.advanceTo(5000));
  // One tick a second in virtual time, although each of them throws.
  EXPECT_EQ(ticks, 5);
}

TEST(TaskBoundary, TaskThreadSchedulerRunsOnAfterAThrowingTask) {
  rtc::TaskThread thread("weak-test");
  ASSERT_TRUE(thread.start());
  corvane::weaknet::TaskThreadScheduler scheduler(thread);
  std::mutex m;
  std::condition_variable cv;
  int runs = 0;
  const int id = scheduler.addTask(
      1,
      [&] {
        {
          std::lock_guard<std::mutex> lock(m);
          ++runs;
        }
        // The lock is released before the notify and the throw, so the waiting test can take it at
        // once.
        cv.notify_all();
        throw std::runtime_error("boom");
      },
      5);
  ASSERT_GT(id, 0);
  {
    std::unique_lock<std::mutex> lock(m);
    // Three runs prove that the timer came back after at least two throws; the 5 s limit turns a
    // dead timer into a failure instead of a hang.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return runs >= 3; }));
  }
  scheduler.removeTask(id);
  bool posted = false;
  ASSERT_TRUE(scheduler.post([&] {
    std::lock_guard<std::mutex> lock(m);
    posted = true;
    cv.notify_all();
  }));
  std::unique_lock<std::mutex> lock(m);
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return posted; }));
  // Unlocked before stop, so a task still waiting for m can finish while the thread ends.
  lock.unlock();
  thread.stop();
  EXPECT_EQ(scheduler.addTask(1, [] {}, 0), -1) << "a stopped thread takes no timer";
}

TEST(TaskBoundary, ReportsWhetherTheBodyCompleted) {
  EXPECT_TRUE(taskBoundary("ok", [] {}));
  EXPECT_FALSE(taskBoundary("logic", [] { throw std::logic_error("x"); }));
  // An int is no std::exception, so this case needs a catch for other types as well.
  EXPECT_FALSE(taskBoundary("other", [] { throw 42; }));
}

}  // namespace
