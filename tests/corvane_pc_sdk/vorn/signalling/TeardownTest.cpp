/*
 * Exercises the DELETE that ends a session, against the emulated service: its headers, its single
 * retry, its time budget and the empty-URL shortcut. A helper runs each teardown with a fresh task
 * thread and blocks until the completion arrives; the tests then read the emulator's journal to
 * see which deletes were received and in what order. A body stands for statistics, and it decides
 * the content type, whether a retry happens and whether the budget applies. Completion can come
 * before the session's last delete is answered, so the budget tests also wait for outstanding
 * exchanges before they read the journal.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "VornEmulator.h"
#include "rtc/TaskThread.h"

namespace vorntest {
namespace {

using namespace std::chrono;
using Signaling = corvane::VornSignaling;

class VornTeardown : public VornEmulatorTest {
 protected:
  // Runs one teardown and waits for its completion; false when it never came.
  bool tearDown(const std::string& body, const Signaling::Services& s, bool* onThread = nullptr) {
    auto thread = rtc::TaskThread::create("teardown caller");
    thread->start();
    std::mutex mutex;
    std::condition_variable doneCv;
    bool done = false;
    rtc::TaskThread* raw = thread.get();
    Signaling::teardown(base() + "/session/r/x", "tok-t", body, raw, [&] {
      std::lock_guard<std::mutex> lock(mutex);
      // Written before done and under the same mutex, so the waiting test reads a finished value.
      if (onThread) *onThread = raw->isCurrent();
      done = true;
      doneCv.notify_all();
    }, s);
    std::unique_lock<std::mutex> lock(mutex);
    const bool ok = doneCv.wait_for(lock, seconds(15), [&] { return done; });
    // Released before the thread is stopped, so a completion that is still waiting for this mutex
    // can finish.
    lock.unlock();
    thread->stop();
    return ok;
  }
  static void fail503Once() {
    Json::Value fault;
    fault["service"] = "vorn";
    fault["path"] = "/session/r/x";
    fault["action"] = "status";
    fault["status"] = 503;
    // One use only: the first matching delete gets 503 and a second one is answered normally.
    fault["times"] = 1;
    emulator_->addFault(fault);
  }
};

TEST_F(VornTeardown, HeadersFollowTheBody) {
  struct Case {
    const char* body;
    const char* contentType;
  };
  for (const Case& c : {Case{"", "application/sdp"}, Case{R"({"a":1})", "application/json"}}) {
    emulator_->clearJournal();
    bool onThread = false;
    ASSERT_TRUE(tearDown(c.body, services(), &onThread));
    EXPECT_TRUE(onThread) << "done runs on the given thread";
    const Json::Value deletes = vornRequests("DELETE");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0]["headers"]["Content-Type"].asString(), c.contentType);
    EXPECT_EQ(deletes[0]["headers"]["Authorization"].asString(), "Bearer tok-t");
    EXPECT_EQ(deletes[0]["body"].asString(), c.body);
  }
}

TEST_F(VornTeardown, OnlyATeardownWithStatisticsIsRetriedOnce) {
  struct Case {
    const char* body;
    size_t deletes;
  };
  // The bodyless delete is not repeated after the 503, yet its completion still arrives. With a
  // body the 503 leads to one more delete, giving 2. Journal and faults are cleared first so that
  // each count belongs to its own case.
  for (const Case& c : {Case{"", 1}, Case{R"({"a":1})", 2}}) {
    emulator_->clearJournal();
    emulator_->clearFaults();
    fail503Once();
    ASSERT_TRUE(tearDown(c.body, services()));
    EXPECT_EQ(vornRequests("DELETE").size(), c.deletes) << "body: " << c.body;
  }
}

TEST_F(VornTeardown, ASpentBudgetStillDeletesTheSessionWithoutTheStatistics) {
  Signaling::Services s = services();
  // Held by shared_ptr so that copies of the clock function, and of the services that carry it,
  // advance one common counter.
  auto calls = std::make_shared<int>(0);
  // The deadline is taken at 0; every later look at the clock is past it.
  s.steadyMs = [calls] { return (*calls)++ == 0 ? 0 : 1200; };
  ASSERT_TRUE(tearDown(R"({"a":1})", s));
  // The completion does not promise that the replacement delete has been answered, so the journal
  // is complete only after this wait.
  ASSERT_TRUE(Signaling::waitForSessionExchanges(seconds(15))) << "the session's last delete was never answered";
  Json::Value deletes = vornRequests("DELETE");
  ASSERT_EQ(deletes.size(), 1u) << "a spent budget sends the statistics, or leaves the session open";
  EXPECT_EQ(deletes[0]["body"].asString(), "");
  EXPECT_EQ(deletes[0]["headers"]["Authorization"].asString(), "Bearer tok-t");

  // The counter goes on from the first teardown, so the clock reads 1200 from the start. The
  // journal is not cleared either: 2 is the earlier delete plus this one.
  ASSERT_TRUE(tearDown("", s)) << "without a body the budget does not apply";
  EXPECT_EQ(vornRequests("DELETE").size(), 2u);
}

TEST_F(VornTeardown, AServiceThatHoldsTheDeletePastTheBudgetGetsItAgainWithoutTheStatistics) {
  // The service takes the first delete only after the budget: the client has given up on it by then.
  Json::Value fault;
  fault["service"] = "vorn";
  fault["path"] = "/session/r/x";
  fault["delayMs"] = 10000;
  // Only the first delete is held for ten seconds; the second must get through without delay.
  fault["times"] = 1;
  emulator_->addFault(fault);
  const auto started = steady_clock::now();
  ASSERT_TRUE(tearDown(R"({"a":1})", services()));
  EXPECT_LT(steady_clock::now() - started, milliseconds(10000)) << "the teardown waited for the held answer";
  // Kept in a variable so that the journal can be read before the assertion and its size can go
  // into the failure text.
  const bool answered = Signaling::waitForSessionExchanges(seconds(15));
  const Json::Value deletes = vornRequests("DELETE");
  ASSERT_TRUE(answered) << "the session's last delete was never answered; the service saw " << deletes.size()
                        << " deletes";
  ASSERT_EQ(deletes.size(), 2u) << "the held delete, then the one that ends the session";
  EXPECT_EQ(deletes[0]["body"].asString(), R"({"a":1})");
  EXPECT_EQ(deletes[1]["body"].asString(), "");
  EXPECT_EQ(deletes[1]["headers"]["Content-Type"].asString(), "application/sdp");
}

TEST_F(VornTeardown, AnEmptyUrlCompletesAtOnce) {
  bool done = false;
  // A null thread works because the callback runs before teardown returns, which is also why done
  // needs no lock or wait.
  Signaling::teardown("", "t", "", nullptr, [&] { done = true; }, services());
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace vorntest
