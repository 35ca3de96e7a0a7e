/*
 * Plays one route of the router without any network: calls that matter to a test become text
 * lines, and starts and stops keep a set of served pads that the query methods answer from. Both
 * kinds of start pass through begin(), which either answers the observer on the caller's thread or
 * keeps the config for answerHeld(). One mutex guards the lines, the set, the held configs and the
 * observer pointer, and it is released before the observer is called.
 */
#pragma once

#include "batch/router/BatchRoute.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::test {

// A route of the mixed router that records every call as one line ("start
// P1,P2", "sink P1 set", "subscribe P1"...) and serves the pads it was
// started with. A start is answered at once with startCode, unless held, in
// which case answerHeld() answers it later.
class ScriptedRoute : public BatchRoute {
 public:
  explicit ScriptedRoute(std::string name) : name_(std::move(name)) {}

  // Both switches are plain fields read during a start, so set them before another thread can
  // start the route. A startCode that means failure to the caller still leaves the pads served.
  int startCode = 0;
  bool holdStarts = false;

  void startWithToken(const BatchPhoneConfig& config, const BatchRtcTokenGroup& group) override {
    record("startWithToken " + join(config.podIdList) + " room=" + group.roomCode + " app=" + group.appId);
    begin(config);
  }
  // Only whether sinceMs is zero is kept, so lines can be compared without knowing the time.
  void setPreviewDemand(const std::string& pad, int64_t sinceMs) override {
    record("demand " + pad + (sinceMs ? " on" : " off"));
  }
  void start(const BatchPhoneConfig& config) override {
    record("start " + join(config.podIdList));
    begin(config);
  }
  void stop(const std::string& pad) override {
    record("stop " + pad);
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the served set changes here. A held start that names this pad stays held and is still
    // answered later.
    served_.erase(pad);
  }
  void stop(const std::vector<std::string>& pads) override {
    // Each pad goes through the single stop, so {"P1","P2"} is recorded as "stop P1" and "stop
    // P2", not as one list line. That call locks the mutex, so it must not be held here.
    for (const auto& pad : pads) stop(pad);
  }
  void stopAll() override {
    record("stopAll");
    std::lock_guard<std::mutex> lock(mutex_);
    served_.clear();
  }
  bool contains(const std::string& pad) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return served_.count(pad) > 0;
  }
  // Fixed non-zero values mark a served pad, so a test can tell that the answer came from this
  // route; other pads get 0.
  int64_t lastFrameMs(const std::string& pad) override { return contains(pad) ? 7 : 0; }
  uint64_t decodedFrameCount(const std::string& pad) override { return contains(pad) ? 3 : 0; }
  void subscribe(const std::string& pad) override { record("subscribe " + pad); }
  void unsubscribe(const std::string& pad) override { record("unsubscribe " + pad); }
  void subscribe(const std::vector<std::string>& pads) override { record("subscribeList " + join(pads)); }
  bool refresh(const std::vector<std::string>& pads) override {
    record("refresh " + join(pads));
    return true;
  }
  void setVideoSink(const std::string& pad, VideoRenderSink* sink) override {
    record("sink " + pad + (sink ? " set" : " null"));
  }
  void setOverlaySink(const std::string& pad, VideoRenderSink* sink) override {
    record("overlay " + pad + (sink ? " set" : " null"));
  }
  void setBatchControlObserver(BatchControlObserver* observer) override {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = observer;
  }
  int32_t buildingLegs() override { return 5; }

  // Answers the held starts, in order, with code.
  void answerHeld(int code) {
    std::vector<BatchPhoneConfig> held;
    BatchControlObserver* observer = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Swapping empties the list, so each held start is answered at most once. Without an
      // observer the held starts are dropped unanswered.
      held.swap(held_);
      observer = observer_;
    }
    // Runs without the lock because an observer may call back into this route, and the mutex is
    // not recursive.
    for (const auto& config : held)
      if (observer) observer->onBatchPodStartResult(config.requestId, code, name_ + " answer", config.podIdList);
  }

  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  void clearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }
  bool called(const std::string& line) {
    for (const auto& call : calls())
      if (call == line) return true;
    return false;
  }
  size_t servedCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return served_.size();
  }
  // A line recorded before the call also satisfies the wait, so use clearCalls() first when a
  // repeat of the same line is what matters.
  bool waitFor(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& call : calls_)
        if (call == line) return true;
      return false;
    });
  }
  std::string text() {
    std::string all;
    for (const auto& call : calls()) all += call + "\n";
    return all;
  }

  static std::string join(const std::vector<std::string>& pads) {
    std::string text;
    // The comma goes in only once there is text: P1, then P1,P2. An empty list gives an empty
    // string, so its start line is "start " with the trailing space.
    for (const auto& pad : pads) text += (text.empty() ? "" : ",") + pad;
    return text;
  }

 private:
  void record(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(line);
    changed_.notify_all();
  }
  void begin(const BatchPhoneConfig& config) {
    BatchControlObserver* observer = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Pads count as served before the answer is sent and even while it is held, so an observer
      // that asks contains() from its callback gets true.
      served_.insert(config.podIdList.begin(), config.podIdList.end());
      if (holdStarts) {
        held_.push_back(config);
        return;
      }
      observer = observer_;
    }
    if (observer) observer->onBatchPodStartResult(config.requestId, startCode, name_ + " answer", config.podIdList);
  }

  const std::string name_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
  std::set<std::string> served_;
  std::vector<BatchPhoneConfig> held_;
  BatchControlObserver* observer_ = nullptr;
};

}  // namespace corvane::test
