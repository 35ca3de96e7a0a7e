/*
 * Exercises corvane::Timer through addTask (delay, task, repeat period, in milliseconds),
 * removeTask and stop. Tasks run on the timer's own thread, so results come back through promises,
 * atomics and a mutex. To show that something does not happen, a test sleeps past the moment it
 * would have happened and then looks at a counter or flag.
 */
#include "core/engine/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using corvane::Timer;

namespace {

TEST(Timer, IdsCountFromOneAndStopRefusesTasks) {
  Timer timer;
  std::promise<std::thread::id> ran;
  EXPECT_EQ(timer.addTask(0, [&] { ran.set_value(std::this_thread::get_id()); }, 0), 1);
  EXPECT_NE(ran.get_future().get(), std::this_thread::get_id());  // on the timer thread
  EXPECT_EQ(timer.addTask(10000, [] {}, 0), 2);
  timer.stop();
  std::atomic<bool> late{false};
  // After stop no further id is handed out: -1 comes back instead of 3, and the task is not run.
  EXPECT_EQ(timer.addTask(0, [&] { late = true; }, 0), -1);
  timer.stop();  // a second stop returns at once
  EXPECT_FALSE(late);
}

TEST(Timer, OneShotRunsOnceAndEqualDueTimesRunById) {
  Timer timer;
  std::mutex m;
  std::vector<int> order;
  std::promise<void> done;
  // Hold the thread so the three tasks share one due instant in the past.
  std::promise<void> gate;
  // A shared future can be copied along with the lambda that holds it, which a plain std::future
  // cannot.
  auto open = gate.get_future().share();
  timer.addTask(0, [open] { open.wait(); }, 0);
  for (int i = 1; i <= 3; ++i)
    timer.addTask(0, [&, i] {
      std::lock_guard<std::mutex> lock(m);
      order.push_back(i);
      if (order.size() == 3) done.set_value();
    }, 0);
  gate.set_value();
  done.get_future().wait();
  // Leaves time for an unwanted extra run, whose push would make the vector differ from {1, 2, 3}.
  std::this_thread::sleep_for(50ms);
  std::lock_guard<std::mutex> lock(m);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Timer, LateRepeatingTaskCatchesUpFromItsDueTimes) {
  // Repeat 100 ms, first run takes 250 ms: runs for due times 100 and 200
  // follow at once, the next waits for 300.
  Timer timer;
  std::mutex m;
  std::vector<Clock::duration> starts;
  std::promise<void> done;
  const auto t0 = Clock::now();
  // Atomic because the test thread stores it while the timer thread reads it. The read comes only
  // in the fourth run, about 300 ms later.
  std::atomic<int> id{0};
  id = timer.addTask(0, [&] {
    std::lock_guard<std::mutex> lock(m);
    starts.push_back(Clock::now() - t0);
    if (starts.size() == 1) std::this_thread::sleep_for(250ms);
    if (starts.size() == 4) {
      timer.removeTask(id);
      done.set_value();
    }
  }, 100);
  ASSERT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
  std::lock_guard<std::mutex> lock(m);
  ASSERT_EQ(starts.size(), 4u);
  // Catching up means "at once": well before the next period, even on a busy machine.
  EXPECT_LT(starts[1] - 250ms, 90ms);
  EXPECT_LT(starts[2] - starts[1], 90ms);
  // t0 is taken before addTask, so the run due 300 ms after the first cannot start earlier than
  // this. The runs start at about 0, 250, 250 and 300 ms, which puts the task back on its
  // schedule.
  EXPECT_GE(starts[3], 300ms);
}

TEST(Timer, TaskRemovingItselfStopsAfterThatRun) {
  Timer timer;
  std::atomic<int> runs{0};
  std::promise<int> idKnown;
  // The first run can start before addTask has returned the id, so it blocks on this future until
  // the test thread delivers it.
  auto idFuture = idKnown.get_future().share();
  std::promise<void> first;
  idKnown.set_value(timer.addTask(0, [&, idFuture] {
    if (++runs == 1) {
      const int id = idFuture.get();
      timer.removeTask(id);
      first.set_value();
    }
  }, 5));
  first.get_future().wait();
  // Twelve periods of 5 ms, enough for a second run to show.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(runs.load(), 1);
}

TEST(Timer, RemovedBeforeDueNeverRunsAndUnknownIdsAreIgnored) {
  Timer timer;
  std::atomic<bool> ran{false};
  int id = timer.addTask(50, [&] { ran = true; }, 0);
  timer.removeTask(id);
  timer.removeTask(12345);
  timer.removeTask(id);
  std::this_thread::sleep_for(120ms);
  EXPECT_FALSE(ran);
}

TEST(Timer, ThrowingAndEmptyTasksDoNotStopTheTimer) {
  Timer timer;
  std::atomic<int> throws{0};
  timer.addTask(0, [&] {
    ++throws;
    throw std::runtime_error("boom");
  }, 10);
  timer.addTask(0, nullptr, 0);
  std::promise<void> after;
  // Due when the throwing task has already had due times at 0, 10, 20 and 30 ms. Asking for only
  // two runs leaves slack for a slow machine.
  timer.addTask(40, [&] { after.set_value(); }, 0);
  ASSERT_EQ(after.get_future().wait_for(2s), std::future_status::ready);
  EXPECT_GE(throws.load(), 2);  // re-armed after each exception
}

TEST(Timer, NegativeDelayIsDueAtOnce) {
  Timer timer;
  std::promise<void> ran;
  auto t0 = Clock::now();
  timer.addTask(-500, [&] { ran.set_value(); }, 0);
  ran.get_future().wait();
  EXPECT_LT(Clock::now() - t0, 100ms);
}

}  // namespace
