/*
 * Checks how a stats collector picks its interval, spaces its fetches, stores single values and
 * stops. The timed test runs it on two task threads: the worker asks the source, the signalling
 * thread answers with a report, and the observer records when the resulting snapshot arrived. The
 * other tests pass no thread and look at the collector straight after each call. Starting and
 * stopping go through the worker whenever the collector was given one.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "core/monitoring/perf_value_collector.h"
#include "rtc/TaskThread.h"

namespace velksdk {
namespace {

using Clock = std::chrono::steady_clock;

// Snapshots arrive on another thread than the test's, so the lists are written under the mutex,
// and a test reading them directly must hold it too.
class Recorder : public PerfValueCollector::Observer {
 public:
  void OnCollect(std::shared_ptr<const PerfValueSnapshot> snapshot) override {
    std::lock_guard<std::mutex> lock(mutex);
    times.push_back(Clock::now());
    last = snapshot;
    changed.notify_all();
  }
  bool WaitFor(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate looks at the count itself, so snapshots that came before the wait are counted
    // and a spurious wake-up does no harm. A timeout gives false.
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return times.size() >= count; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Clock::time_point> times;
  std::shared_ptr<const PerfValueSnapshot> last;
};

TEST(VelkPerfValueCollectorTest, IntervalsOutsideTheRangeRunAtOneSecond) {
  struct Case {
    int64_t asked;
    int64_t used;
  };
  // 999 and 60001 lie just outside the range and fall back to 1000, while its two ends, 1000 and
  // 60000, are kept.
  for (const Case& c : {Case{0, 1000}, Case{-5, 1000}, Case{999, 1000}, Case{60001, 1000}, Case{1000, 1000},
                        Case{60000, 60000}}) {
    auto collector = std::make_shared<PerfValueCollector>("s1", nullptr);
    collector->StartFetchingStats([](rtc::StatsCallback) { return true; }, {}, c.asked);
    EXPECT_EQ(collector->CollectIntervalMs(), c.used) << c.asked;
  }
}

TEST(VelkPerfValueCollectorTest, LateFetchesShortenTheNextWait) {
  EXPECT_EQ(PerfValueCollector::NextDelayMs(1000, 0, 5000), 1000);
  // 11150 is 1150 ms after the last fetch, so 150 ms late: 1000 - 150 = 850. At 11950 only 50 ms
  // would be left, and the floor of 100 applies. A last fetch of 0 gives the whole interval.
  EXPECT_EQ(PerfValueCollector::NextDelayMs(1000, 10000, 11150), 850);
  EXPECT_EQ(PerfValueCollector::NextDelayMs(1000, 10000, 11950), 100);
}

TEST(VelkPerfValueCollectorTest, SettersKeepTheirRules) {
  PerfValueCollector collector("s1", nullptr);
  collector.SetFirstRenderedCost(0);
  collector.SetFirstRenderedCost(-3);
  EXPECT_EQ(collector.Snapshot()->firstFrameRenderDelay_, 0);
  // The first positive cost stays: 40 is stored, and the later 50 is ignored.
  collector.SetFirstRenderedCost(40);
  collector.SetFirstRenderedCost(50);
  EXPECT_EQ(collector.Snapshot()->firstFrameRenderDelay_, 40);
  // An out-of-range cost does not leave the earlier value in place: 600001 turns the stored 600000
  // into 0.
  for (auto [ms, stored] : std::vector<std::pair<int64_t, int64_t>>{{600000, 600000}, {600001, 0}, {-1, 0}}) {
    collector.SetHbCost(ms);
    EXPECT_EQ(collector.Snapshot()->hb_cost_, stored) << ms;
  }
  collector.SetSsrcInstanceMapping("i2", 7);
  collector.SetSsrcInstanceMapping("i5", 7);
  EXPECT_EQ(collector.Snapshot()->ssrc_instance_map_.at("7"), "i5");
}

// A source that answers on its own thread, like the peer connection's.
TEST(VelkPerfValueCollectorTest, FetchesOnTheGridUntilStopped) {
  rtc::TaskThread worker("worker");
  rtc::TaskThread signalling("signalling");
  ASSERT_TRUE(worker.start());
  ASSERT_TRUE(signalling.start());
  auto collector = std::make_shared<PerfValueCollector>("s1", &worker);
  auto recorder = std::make_shared<Recorder>();
  std::atomic<int64_t> tick{0};
  auto source = [&](rtc::StatsCallback done) {
    const int64_t n = ++tick;
    signalling.post([done, n] {
      auto report = std::make_shared<rtc::StatsReport>(n * 1000000);
      done(report);
    });
    return true;
  };
  worker.blockingCall([&] { collector->StartFetchingStats(source, recorder, 1000); });
  ASSERT_TRUE(recorder->WaitFor(3, 6000));
  worker.blockingCall([&] { collector->StopFetchingStats(); });
  {
    std::lock_guard<std::mutex> lock(recorder->mutex);
    for (size_t i = 1; i < recorder->times.size(); ++i) {
      const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(recorder->times[i] - recorder->times[i - 1]);
      // Gaps may be shorter than the 1000 ms interval, since a late fetch shortens the next wait,
      // but not below the 100 ms floor.
      EXPECT_GE(gap.count(), 100);
    }
    EXPECT_EQ(recorder->last->playTime_, static_cast<int64_t>(recorder->times.size()) + 1);
  }
  const int64_t asked = tick.load();
  // Empty blocking calls let both threads finish what was already queued, so a fetch still pending
  // after the stop would show in the count.
  worker.blockingCall([] {});
  signalling.blockingCall([] {});
  EXPECT_EQ(tick.load(), asked);
  worker.stop();
  signalling.stop();
}

TEST(VelkPerfValueCollectorTest, AVanishedSourceStopsTheCollection) {
  auto collector = std::make_shared<PerfValueCollector>("s1", nullptr);
  collector->StartFetchingStats([](rtc::StatsCallback) { return false; }, {}, 1000);
  EXPECT_FALSE(collector->IsRunning());
}

}  // namespace
}  // namespace velksdk
