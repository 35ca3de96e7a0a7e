/*
 * Surrounds a real VornConnectReporter with a simulated leg so that tests can watch what it sends.
 * The reporter reads its facts through hooks, and each frame it sends is parsed, stamped with the
 * time and stored. Tests change the facts, call the reporter through onThread, and then wait with
 * waitSends or settle. One mutex guards the round, the ICE data and the recorded lists, which the
 * test thread and the task thread share; the single-value facts are atomics.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "VornJson.h"
#include "VornMessages.h"
#include "rtc/TaskThread.h"
#include "stats/VornConnectReporter.h"

namespace vornstatstest {

using namespace corvane;

// A leg reduced to what the reporter reads and where it sends: its facts, a
// task thread, and a control channel that records every frame. With
// `ackAtOnce` the peer acknowledges each report as it arrives.
class ReporterHarness {
 public:
  struct Sent {
    std::chrono::steady_clock::time_point at;
    Json::Value report;  // the frame's payload
  };

  ReporterHarness() : thread_(rtc::TaskThread::create("reporter-test")) {
    thread_->start();
    round_.padCode = "P1";
    round_.roundStartMs = 10'000;
    round_.offerSentAtMs = 10'100;
    round_.firstFrame = VornConnectStats::FirstFrame{10'000, 10'900, 50'900, 0, "big"};
    VornConnectReporter::Hooks hooks;
    // Returns a copy made under the lock, so the reporter never sees a round that changeRound has
    // half changed.
    hooks.round = [this] {
      std::lock_guard<std::mutex> lock(mutex_);
      return round_;
    };
    // Keeps only the names, in order of arrival; the time and the flag are dropped.
    hooks.observeIce = [this](const std::string& name, int64_t, bool) {
      std::lock_guard<std::mutex> lock(mutex_);
      observed_.push_back(name);
    };
    hooks.iceReport = [this] {
      std::lock_guard<std::mutex> lock(mutex_);
      return ice_;
    };
    hooks.signalingDiagnostics = [] {
      Json::Value diagnostics;
      diagnostics["signaling_total_ms"] = 42;
      return diagnostics;
    };
    hooks.edgeRttLatest = [this] { return edgeRtt.load(); };
    hooks.channelOpen = [this] { return channelOpen.load(); };
    hooks.sendControl = [this](const std::string& frame) { onFrame(frame); };
    hooks.postDelayed = [this](int delayMs, std::function<void()> task) { thread_->postDelayed(std::move(task), delayMs); };
    hooks.closing = [this] { return closing.load(); };
    hooks.steadyMs = [this] { return steadyNow.load(); };
    reporter = VornConnectReporter::create(std::move(hooks));
    reporter->beginRound(round_.roundStartMs);
  }
  // Members declared after thread_ are destroyed before it, so the thread has to stop here while
  // the data its tasks use still exists.
  ~ReporterHarness() { thread_->stop(); }

  // Blocks until `f` has run, so a test can check the results right after the call.
  template <class F>
  void onThread(F f) {
    thread_->blockingCall(f);
  }
  // Runs after every task due within `ms` (tasks run by due time).
  void settle(int ms) {
    std::promise<void> done;
    thread_->postDelayed([&done] { done.set_value(); }, ms);
    done.get_future().wait();
  }
  // True once at least `count` frames were sent, false after 20 seconds.
  bool waitSends(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return sent_.size() >= count; });
  }
  std::vector<Sent> sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  std::vector<std::string> observed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return observed_;
  }
  // Runs `f` with the mutex held. `f` must not call a harness method that locks it, as std::mutex
  // is not recursive and the call would deadlock.
  template <class F>
  void changeRound(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    f(round_);
  }
  void setIce(const Json::Value& ice) {
    std::lock_guard<std::mutex> lock(mutex_);
    ice_ = ice;
  }
  int64_t roundStart() {
    std::lock_guard<std::mutex> lock(mutex_);
    return round_.roundStartMs;
  }

  std::shared_ptr<VornConnectReporter> reporter;
  std::atomic<bool> channelOpen{true};
  std::atomic<bool> closing{false};
  std::atomic<bool> ackAtOnce{false};
  std::atomic<int64_t> edgeRtt{0};
  // Moves only when a test changes it, independently of the real time in which delayed tasks run.
  std::atomic<int64_t> steadyNow{100'000};

 private:
  void onFrame(const std::string& frame) {
    std::string kind, payload, from;
    EXPECT_TRUE(VornParseInbound(frame, kind, payload, from));
    EXPECT_EQ(kind, "broadcast");
    Json::Value report;
    std::string errors;
    EXPECT_TRUE(parseJson(payload, report, {}, &errors));
    {
      // The lock must end with this block: roundStart() below takes the same mutex.
      std::lock_guard<std::mutex> lock(mutex_);
      sent_.push_back({std::chrono::steady_clock::now(), report});
    }
    changed_.notify_all();
    if (ackAtOnce) {
      // The peer's "rtcReportAck" reaches the leg's task thread like any frame.
      const uint64_t seq = report["__rtc_report_seq"].asUInt64();
      // Read when the report arrives, not when the task runs, so a round that changes in between
      // does not alter the acknowledgement.
      const int64_t round = roundStart();
      std::weak_ptr<VornConnectReporter> weak = reporter;
      // Posted rather than called, because this code runs inside the reporter's own sendControl
      // hook and a direct call would re-enter the reporter.
      thread_->post([weak, seq, round] {
        if (auto self = weak.lock()) self->onReportAck(seq, round);
      });
    }
  }

  std::unique_ptr<rtc::TaskThread> thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  VornConnectStats::Round round_;
  Json::Value ice_;
  std::vector<std::string> observed_;
  std::vector<Sent> sent_;
};

}  // namespace vornstatstest
