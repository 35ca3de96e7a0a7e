/*
 * Tests how FpsBoostStrategy raises a low frame rate when few streams run at once, and how it
 * later restores the requested rate. The boost table is checked directly. The two restore tests
 * create, use and destroy the strategy on a TaskThread, while the test thread waits on a Restore
 * object for the delayed callback.
 */
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/session/fps_boost_strategy.h"
#include "rtc/TaskThread.h"

namespace velksdk {
namespace {

TEST(VelkFpsBoostTest, BoostByConcurrentStreams) {
  struct Case {
    int fps;
    int streams;
    bool multi;
    int effective;
    bool boosted;
  };
  FpsBoostStrategy boost("s1", nullptr);
  // Fewer than 50 streams turn 1 fps into 4, fewer than 100 into 3, fewer than 200 into 2. From
  // 200 on, without multi-streaming, or when 2 fps were asked for, the rate stays.
  for (const Case& c : {Case{1, 49, true, 4, true}, Case{1, 50, true, 3, true}, Case{1, 99, true, 3, true},
                        Case{1, 100, true, 2, true}, Case{1, 199, true, 2, true}, Case{1, 200, true, 1, false},
                        Case{1, 10, false, 1, false}, Case{2, 10, true, 2, false}}) {
    EXPECT_EQ(boost.CalculateEffectiveFps(c.fps, c.streams, c.multi, 288, 512, 100, 300), c.effective) << c.streams;
    // One object serves all rows, so a row without a boost must also clear what the row before it
    // left.
    EXPECT_EQ(boost.BoostedFps() > 0, c.boosted) << c.streams;
  }
  EXPECT_FALSE(FpsBoostStrategy::IsEnabled());
}

// Records the restore callback, which runs on the worker, and lets the test thread wait for it.
class Restore {
 public:
  void Apply(int fps, const std::vector<std::string>& ids) {
    std::lock_guard<std::mutex> lock(mutex);
    applied_fps = fps;
    applied_ids = ids;
    ++calls;
    changed.notify_all();
  }
  bool WaitCalls(int count, int ms) {
    std::unique_lock<std::mutex> lock(mutex);
    // Waiting on the count also covers a callback that came before the wait began.
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return calls >= count; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  int applied_fps = 0;
  int calls = 0;
  std::vector<std::string> applied_ids;
};

TEST(VelkFpsBoostTest, RestoreAsksForTheRequestedRateOnBoundInstancesOnly) {
  rtc::TaskThread worker("worker");
  ASSERT_TRUE(worker.start());
  Restore restore;
  std::atomic<bool> ready{true};
  std::unique_ptr<FpsBoostStrategy> boost;
  worker.blockingCall([&] {
    boost = std::make_unique<FpsBoostStrategy>("s1", &worker);
    // Three streams boost 1 fps to 4, so there is something to restore.
    boost->CalculateEffectiveFps(1, 3, true, 0, 0, 0, 0);
    boost->ScheduleRestore([&](int fps, const std::vector<std::string>& ids) { restore.Apply(fps, ids); },
                           [] { return std::vector<std::string>{"a", "streaming_edge_track_2", "b"}; },
                           [&] { return ready.load(); });
  });
  ASSERT_TRUE(restore.WaitCalls(1, FpsBoostStrategy::kRestoreDelayMs + 3000));
  worker.blockingCall([&] {
    EXPECT_EQ(boost->BoostedFps(), 0);
    boost.reset();
  });
  EXPECT_EQ(restore.applied_fps, 1);
  // The id "streaming_edge_track_2" is left out of the restore, as it names a track and not a
  // bound instance.
  EXPECT_EQ(restore.applied_ids, (std::vector<std::string>{"a", "b"}));
  worker.stop();
}

TEST(VelkFpsBoostTest, ResetCancelsAPendingRestore) {
  rtc::TaskThread worker("worker");
  ASSERT_TRUE(worker.start());
  Restore restore;
  worker.blockingCall([&] {
    auto boost = std::make_unique<FpsBoostStrategy>("s1", &worker);
    boost->CalculateEffectiveFps(1, 3, true, 0, 0, 0, 0);
    boost->ScheduleRestore([&](int fps, const std::vector<std::string>& ids) { restore.Apply(fps, ids); },
                           [] { return std::vector<std::string>{"a"}; }, [] { return true; });
    boost.reset();  // the destructor resets
  });
  // Absence can only be shown by waiting past the full delay.
  EXPECT_FALSE(restore.WaitCalls(1, FpsBoostStrategy::kRestoreDelayMs + 1000));
  worker.stop();
}

}  // namespace
}  // namespace velksdk
