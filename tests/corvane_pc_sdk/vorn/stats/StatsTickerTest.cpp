/*
 * Checks the periodic tick of `VornStatsTicker`, which gets its timer and its way of posting work
 * as functions. The first test uses a real timer and task thread and therefore runs for about
 * eight seconds. The second replaces both with functions that record or run the task at once, so
 * it can fire ticks by hand.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/engine/Timer.h"
#include "rtc/TaskThread.h"
#include "stats/VornSessionStats.h"
#include "stats/VornStatsTicker.h"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

// A code whose hash wraps to a negative value: the shortest period there is.
const char* const kShortPeriodPad = "VORN-TICK-PAD-1525";

TEST(VornStatsTickerTest, TicksEveryPeriodOnTheTaskThread) {
  ASSERT_EQ(VornSessionStats::periodMs(kShortPeriodPad), 4001);
  Timer timer;
  auto thread = rtc::TaskThread::create("ticker-test");
  thread->start();
  VornStatsTicker ticker({[&timer](int delay, std::function<void()> task, int repeat) {
                            return timer.addTask(delay, std::move(task), repeat);
                          },
                          [&timer](int id) { timer.removeTask(id); }},
                         [&thread](std::function<void()> task) { thread->post(std::move(task)); });
  // The ticker is given this owner along with the task; it has to stay alive for ticks to arrive.
  auto owner = std::make_shared<int>(0);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Clock::time_point> ticks;
  bool offThread = false;
  const auto start = Clock::now();
  auto tick = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    offThread = offThread || !thread->isCurrent();
    ticks.push_back(Clock::now());
    changed.notify_all();
  };
  ticker.start(kShortPeriodPad, owner, tick);
  ticker.start(kShortPeriodPad, owner, tick);  // a second start does nothing
  EXPECT_TRUE(ticker.running());
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return ticks.size() >= 2; }));
    EXPECT_GE(ticks[0] - start, std::chrono::milliseconds(4001));
    // The second start must not add a second timer, or two ticks would arrive near 4001 ms and
    // this bound would fail.
    EXPECT_GE(ticks[1] - start, std::chrono::milliseconds(8002));
    EXPECT_FALSE(offThread);
  }
  // The tick refers to locals of this test, so ticker, timer and thread are stopped in turn before
  // those go out of scope.
  ticker.stop();
  EXPECT_FALSE(ticker.running());
  timer.stop();
  thread->stop();
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_LE(ticks.size(), 3u);
}

TEST(VornStatsTickerTest, GoneLegGetsNoTick) {
  std::vector<std::function<void()>> fired;
  int removed = 0;
  std::vector<std::pair<int, int>> added;
  VornStatsTicker ticker({[&](int delay, std::function<void()> task, int repeat) {
                            added.push_back({delay, repeat});
                            fired.push_back(std::move(task));
                            return 7;
                          },
                          [&](int id) { removed += id; }},
                         [](std::function<void()> task) { task(); });
  auto owner = std::make_shared<int>(0);
  int ticks = 0;
  ticker.start("", owner, [&ticks] { ++ticks; });
  ASSERT_EQ(added, (std::vector<std::pair<int, int>>{{8000, 8000}})) << "no code: 8000 ms";
  fired[0]();
  EXPECT_EQ(ticks, 1);
  // The recorded task can still be called after the owner is gone, but it must no longer reach the
  // tick.
  owner.reset();
  fired[0]();
  EXPECT_EQ(ticks, 1);
  ticker.stop();
  ticker.stop();
  // The fake timer hands out id 7 and the ids removed are added up, so a second removal would give
  // 14.
  EXPECT_EQ(removed, 7) << "removed once";
}

}  // namespace
