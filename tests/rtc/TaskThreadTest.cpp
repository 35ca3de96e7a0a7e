/*
 * Pins down how rtc::TaskThread behaves: the order and due time of tasks, blocking calls, escaped
 * exceptions, slow-task warnings, and stopping or destroying it, even from inside its own task.
 * Many tests post work and then make an empty blocking call as a barrier: immediate tasks run in
 * the order they were posted, so when it returns, those posted earlier have finished. LogLines
 * serves the slow-task tests, where a line may have to be waited for.
 */
#include "rtc/TaskThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ProcessCounters.h"

using namespace std::chrono_literals;

namespace {

TEST(TaskThread, RunsTasksInOrderOnItsOwnThread) {
  rtc::TaskThread thread("worker");
  ASSERT_TRUE(thread.start());
  std::vector<int> order;
  std::vector<bool> current;
  for (int i = 0; i < 100; ++i) {
    thread.post([&, i] {
      order.push_back(i);
      current.push_back(thread.isCurrent() && rtc::TaskThread::current() == &thread);
    });
  }
  // Both vectors are written only on the worker and have no lock, so they may be read only after
  // this barrier.
  thread.blockingCall([] {});
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  for (bool c : current) EXPECT_TRUE(c);
  EXPECT_FALSE(thread.isCurrent());
  // The test's own thread is not a TaskThread, so there is no current one here.
  EXPECT_EQ(rtc::TaskThread::current(), nullptr);
}

TEST(TaskThread, DelayedTasksRunByDueTime) {
  rtc::TaskThread thread("delayed");
  thread.start();
  std::mutex m;
  std::vector<int> order;
  auto t0 = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration late{};
  // Posted in the reverse of the expected order, so the result 0, 1, 2 can only come from the due
  // times 0, 20 and 60 ms.
  thread.postDelayed([&] { std::lock_guard<std::mutex> l(m); order.push_back(2); }, 60);
  thread.postDelayed([&] {
    std::lock_guard<std::mutex> l(m);
    order.push_back(1);
    late = std::chrono::steady_clock::now() - t0;
  }, 20);
  thread.post([&] { std::lock_guard<std::mutex> l(m); order.push_back(0); });
  // Leaves 90 ms beyond the last due time.
  std::this_thread::sleep_for(150ms);
  thread.blockingCall([] {});
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  // Only the lower bound is checked: a task must not run early, but a loaded machine may run it
  // late.
  EXPECT_GE(late, 20ms);
}

TEST(TaskThread, BlockingCallReturnsValueAndRunsInlineOnItself) {
  rtc::TaskThread thread("blocking");
  thread.start();
  EXPECT_EQ(thread.blockingCall([] { return 42; }), 42);
  // The inner call must run inline; queued, it would wait for the very task that is waiting for
  // it. Each level wraps its result in an optional, hence the double dereference.
  auto nested = thread.blockingCall([&] { return thread.blockingCall([] { return 7; }); });
  ASSERT_TRUE(nested && *nested);
  EXPECT_EQ(**nested, 7);
  EXPECT_TRUE(thread.blockingCall([] {})) << "a void call says it ran";
}

// What escapes a task is logged, never dropped without a word; a blocking call
// whose function threw says that it did not complete.
TEST(TaskThread, ExceptionsThatEscapeTasksAreLoggedAndTheThreadGoesOn) {
  std::mutex m;
  std::vector<std::string> lines;
  rtc::TaskThread thread("throws", [&](rtc::LogSeverity severity, const std::string& line) {
    std::lock_guard<std::mutex> l(m);
    EXPECT_EQ(severity, rtc::LogSeverity::kError);
    lines.push_back(line);
  });
  thread.start();
  // Waits for the barrier, then swaps the lines out, so each use returns only what was logged
  // since the one before.
  auto logged = [&] {
    thread.blockingCall([] {});
    std::lock_guard<std::mutex> l(m);
    std::vector<std::string> got;
    got.swap(lines);
    return got;
  };
  const std::string prefix = "task on thread 'throws' threw: ";

  thread.post([] { throw std::runtime_error("posted boom"); });
  EXPECT_EQ(logged(), (std::vector<std::string>{prefix + "posted boom"}));
  thread.post([] { throw 1; });
  EXPECT_EQ(logged(), (std::vector<std::string>{prefix + "an unknown exception"}));

  // The exception does not reach the caller; an empty optional is the only sign of it besides the
  // log line.
  EXPECT_EQ(thread.blockingCall([]() -> int { throw std::logic_error("call boom"); }), std::nullopt);
  EXPECT_EQ(logged(), (std::vector<std::string>{prefix + "call boom"}));
  EXPECT_FALSE(thread.blockingCall([] { throw std::logic_error("void boom"); }));
  EXPECT_EQ(logged(), (std::vector<std::string>{prefix + "void boom"}));

  // Inline on its own thread: the inner call fails, the outer one goes on.
  auto outer = thread.blockingCall([&] {
    auto inner = thread.blockingCall([]() -> int { throw std::runtime_error("inline boom"); });
    return inner.has_value() ? 1 : 2;
  });
  // 2 means the inner call came back empty. The outer call still has a value and only one line is
  // logged, so the exception did not go on to escape the outer task.
  EXPECT_EQ(outer, std::optional<int>(2));
  EXPECT_EQ(logged(), (std::vector<std::string>{prefix + "inline boom"}));

  // After five escaped exceptions the thread still runs calls and logs nothing more.
  EXPECT_EQ(thread.blockingCall([] { return 5; }), std::optional<int>(5));
  EXPECT_TRUE(logged().empty());
}

TEST(TaskThread, WithoutALogEscapedExceptionsGoToStandardError) {
  rtc::TaskThread thread("stderr");
  thread.start();
  ::testing::internal::CaptureStderr();
  thread.post([] { throw std::runtime_error("unheard"); });
  // Makes sure the line is written before the captured text is taken.
  thread.blockingCall([] {});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "task on thread 'stderr' threw: unheard\n");
}

// Collects a thread's log lines; waits for them by condition.
struct LogLines {
  // The callback keeps a pointer to this object, so the object must outlive the thread; the tests
  // declare it first for that reason.
  rtc::LogCallback callback() {
    return [this](rtc::LogSeverity severity, const std::string& line) {
      std::lock_guard<std::mutex> l(m);
      lines.push_back({severity, line});
      changed.notify_all();
    };
  }
  // Returns false if fewer than n lines have come after 30 s. More than n also satisfies it.
  bool waitForCount(size_t n) {
    std::unique_lock<std::mutex> l(m);
    return changed.wait_for(l, 30s, [&] { return lines.size() >= n; });
  }
  // Returns a copy and leaves the lines in place, so indexes keep counting: the second warning is
  // at 1, not at 0.
  std::vector<std::pair<rtc::LogSeverity, std::string>> taken() {
    std::lock_guard<std::mutex> l(m);
    return lines;
  }

  std::mutex m;
  std::condition_variable changed;
  std::vector<std::pair<rtc::LogSeverity, std::string>> lines;
};

void ExpectSlowTaskLine(const std::pair<rtc::LogSeverity, std::string>& logged, int line, int atLeastMs) {
  EXPECT_EQ(logged.first, rtc::LogSeverity::kWarning) << logged.second;
  const std::string prefix = "task on thread 'slow' took ";
  const std::string suffix = " ms, posted from TestBody@TaskThreadTest.cpp:" + std::to_string(line);
  const std::string& text = logged.second;
  // Without this a short text would make the subtraction below wrap around and substr throw.
  // Strictly greater leaves room for at least one digit.
  ASSERT_GT(text.size(), prefix.size() + suffix.size()) << text;
  EXPECT_EQ(text.substr(0, prefix.size()), prefix) << text;
  EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
  // atoi stops at the space after the digits.
  const int took = std::atoi(text.substr(prefix.size()).c_str());
  EXPECT_GE(took, atLeastMs) << text;
}

TEST(TaskThread, TasksOverTheLimitAreReportedWithWhereTheyWerePosted) {
  LogLines log;
  rtc::TaskThread thread("slow", log.callback());
  thread.setSlowTaskWarning(100);
  ASSERT_TRUE(thread.start());
  auto sleep = [] { std::this_thread::sleep_for(150ms); };

  // Must stay directly above the call it describes; a line put between the two makes the expected
  // position wrong.
  const int postedAt = __LINE__ + 1;
  thread.post(sleep);
  ASSERT_TRUE(log.waitForCount(1)) << "no warning for a posted task of 150 ms";
  ExpectSlowTaskLine(log.taken()[0], postedAt, 150);

  const int delayedAt = __LINE__ + 1;
  thread.postDelayed(sleep, 5);
  ASSERT_TRUE(log.waitForCount(2)) << "no warning for a delayed task of 150 ms";
  ExpectSlowTaskLine(log.taken()[1], delayedAt, 150);

  const int calledAt = __LINE__ + 1;
  EXPECT_TRUE(thread.blockingCall(sleep));
  // Waits instead of relying on the line being there already when the blocking call returns.
  ASSERT_TRUE(log.waitForCount(3)) << "no warning for a blocking call of 150 ms";
  ExpectSlowTaskLine(log.taken()[2], calledAt, 150);
}

TEST(TaskThread, TasksWithinTheLimitOrWithoutTheWarningAreNotReported) {
  LogLines log;
  rtc::TaskThread quick("quick", log.callback());
  quick.setSlowTaskWarning(100);
  // Given no limit, so its task of 150 ms, over the other thread's 100, must go unreported.
  rtc::TaskThread unwatched("unwatched", log.callback());
  ASSERT_TRUE(quick.start());
  ASSERT_TRUE(unwatched.start());
  int ran = 0;
  for (int i = 0; i < 20; ++i) quick.post([&] { ++ran; });
  unwatched.post([] { std::this_thread::sleep_for(150ms); });
  // A report is written before the next task starts, so a drained thread has
  // written all it will.
  quick.blockingCall([] {});
  unwatched.blockingCall([] {});
  EXPECT_EQ(ran, 20);
  // The message is evaluated only when the check fails, that is, when there is a first line to
  // show.
  EXPECT_TRUE(log.taken().empty()) << log.taken().front().second;
}

TEST(TaskThread, StopDropsPendingTasksAndRefusesNewOnes) {
  rtc::TaskThread thread("stopper");
  thread.start();
  std::atomic<int> ran{0};
  // Due in 10 s, so it is still pending when the stop comes; the count of 0 at the end shows that
  // it was dropped, not run early.
  thread.postDelayed([&] { ++ran; }, 10000);
  thread.stop();
  EXPECT_FALSE(thread.isRunning());
  EXPECT_FALSE(thread.post([&] { ++ran; }));
  EXPECT_EQ(thread.blockingCall([] { return 3; }), std::nullopt) << "no value that looks like a result";
  EXPECT_FALSE(thread.blockingCall([&] { ++ran; }));
  EXPECT_EQ(ran.load(), 0);
  thread.stop();  // a second stop is harmless
  // A stop is final: the same object can't be started again.
  EXPECT_FALSE(thread.start());
}

// The thread waits for the due time of a delayed task while a stop frees
// that task: the wait must not read it again.
TEST(TaskThread, StopWhileWaitingForADelayedTask) {
  // The race depends on timing, so it is tried 300 times; the yield in odd rounds varies how far
  // the worker has got when the stop arrives.
  for (int i = 0; i < 300; ++i) {
    rtc::TaskThread thread("delayed-stop");
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(thread.postDelayed([] {}, 10000));
    if (i % 2) std::this_thread::yield();
    thread.stop();
  }
}

TEST(TaskThread, StopFromInsideATaskDoesNotDeadlock) {
  auto thread = rtc::TaskThread::create("self-stop");
  thread->start();
  // Here the worker stops itself and can't wait for its own end, which would hang this call for
  // good.
  thread->blockingCall([&] { thread->stop(); });
  EXPECT_FALSE(thread->isRunning());
  thread.reset();
}

// A back-end drops a failed connection, and with it the last owner of its
// thread, inside that thread's own callback.
TEST(TaskThread, LastOwnerMayReleaseItInsideItsOwnTask) {
  struct Case {
    const char* name;
    // Takes over the only owner and must arrange for it to be destroyed on the worker.
    std::function<void(std::unique_ptr<rtc::TaskThread>)> release;
  };
  const Case cases[] = {
      {"in the task's body",
       [](std::unique_ptr<rtc::TaskThread> thread) {
         // Kept because the owner is moved away before the post. The shared slot makes the lambda
         // copyable, which one holding a unique_ptr directly would not be.
         rtc::TaskThread* raw = thread.get();
         auto slot = std::make_shared<std::unique_ptr<rtc::TaskThread>>(std::move(thread));
         raw->post([slot] {
           slot->reset();
           EXPECT_EQ(rtc::TaskThread::current(), nullptr) << "no dangling current thread";
         });
       }},
      {"with the task's captured state",
       [](std::unique_ptr<rtc::TaskThread> thread) {
         rtc::TaskThread* raw = thread.get();
         // The body is empty: the owner sits in the capture, so the thread object goes when the
         // task itself is destroyed, not while its body runs.
         raw->post([owned = std::shared_ptr<rtc::TaskThread>(std::move(thread))] {});
       }},
      {"after a stop inside the task",
       [](std::unique_ptr<rtc::TaskThread> thread) {
         rtc::TaskThread* raw = thread.get();
         auto slot = std::make_shared<std::unique_ptr<rtc::TaskThread>>(std::move(thread));
         raw->post([slot] {
           (*slot)->stop();
           (*slot)->postDelayed([] {}, 10000);  // refused, nothing to leak
           slot->reset();
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int baseline = orvo::test::ProcessCounters::now().threads;
    auto thread = rtc::TaskThread::create("self-release");
    ASSERT_TRUE(thread->start());
    // Queued behind the releasing task: dropped by the release.
    auto dropped = std::make_shared<int>(0);
    // Once `dropped` is reset, the queued task holds the only strong reference, so expiry proves
    // that the task was destroyed.
    std::weak_ptr<int> droppedAlive = dropped;
    rtc::TaskThread* raw = thread.get();
    raw->postDelayed([dropped] { ++*dropped; }, 10000);
    dropped.reset();
    c.release(std::move(thread));
    // Released (the queued task dropped), then the thread, named since its
    // first task, ends by itself.
    EXPECT_TRUE(orvo::test::waitUntil([&] {
      // Two separate events are awaited: the queue being freed and the system thread ending, which
      // may come later because nobody can join it from inside.
      return droppedAlive.expired() && orvo::test::threadNames().find("self-release") == std::string::npos;
    })) << "the thread ends by itself: " << orvo::test::threadNames();
    EXPECT_LE(orvo::test::ProcessCounters::now().threads, baseline + 1) << "a sanitizer may start a helper";
  }
}

TEST(TaskThread, ManyProducersEveryTaskRunsOnce) {
  rtc::TaskThread thread("producers");
  thread.start();
  std::atomic<int> count{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < 8; ++p) {
    producers.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) thread.post([&] { ++count; });
    });
  }
  // The producers must be done before the barrier, which covers only what was posted ahead of it;
  // then 8 times 1000 tasks have run.
  for (auto& t : producers) t.join();
  thread.blockingCall([] {});
  EXPECT_EQ(count.load(), 8000);
}

}  // namespace
