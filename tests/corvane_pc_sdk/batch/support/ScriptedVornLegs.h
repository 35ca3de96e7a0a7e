/*
 * Replaces the network legs of a preview batch with objects the test moves by hand, and measures
 * how many the batch builds at once. The batch obtains legs through factory(), which keeps each
 * one in order of making; starting a leg calls back into the collection, which notes the order and
 * compares the legs still building with the batch's window. The test fetches a leg by pad and then
 * connects it, feeds it frames or ends it. The collection must outlive the factory and its legs,
 * since both hold a raw pointer to it, and watch() must come before the starts that are to be
 * measured.
 */
#pragma once

#include "batch/vorn/BatchControlSessionVornImpl.h"
#include "batch/vorn/VornPreviewLeg.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::test {

// A preview leg the test drives: it connects, opens, shows frames or dies
// when the test says so, and records what the batch asked of it.
class ScriptedVornLeg : public VornPreviewLeg {
 public:
  explicit ScriptedVornLeg(std::string pad, std::function<void(ScriptedVornLeg&)> onStart)
      : pad(std::move(pad)), onStart_(std::move(onStart)) {}

  void setTerminateCallback(std::function<void(int, const std::string&)> callback) override {
    std::lock_guard<std::mutex> lock(mutex_);
    terminate_ = std::move(callback);
  }
  void setRebuildCallback(std::function<void()> callback) override {
    std::lock_guard<std::mutex> lock(mutex_);
    rebuild_ = std::move(callback);
  }
  void start(const std::string&, const std::string&, const std::string&, const std::string& token,
             const std::string& accessInfo) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      lastToken = token;
      lastAccessInfo = accessInfo;
    }
    // Set before the hook runs, so the leg counts itself among those building.
    started_ = true;
    ++starts;
    if (onStart_) onStart_(*this);
  }
  void stop() override {
    // Nothing clears this flag again. From here dataChannelOpen() is false even though open_ keeps
    // its value, and the terminate callback is not run.
    closing_ = true;
    ++stops;
  }
  void setVideoSink(VideoRenderSink* sink) override { sink_ = sink; }
  void setOverlayVideoSink(VideoRenderSink* sink) override { overlay_ = sink; }
  // A closing leg refuses and leaves the video flag as it was. Otherwise the wish is stored even
  // with the channel closed, and the result tells only whether the channel was open.
  bool enableVideoChecked(bool enable) override {
    if (closing_) return false;
    video_ = enable;
    return open_.load();
  }
  bool started() const override { return started_; }
  bool closing() const override { return closing_; }
  bool banned() const override { return banned_; }
  bool dataChannelOpen() const override { return open_ && !closing_; }
  bool videoEnabled() const override { return video_; }
  int64_t answerWallMs() const override { return answer_; }
  int64_t channelOpenWallMs() const override { return opened_; }
  // Without a sink the leg reports no frames, yet frame() goes on counting. After three frames
  // with no sink decodedFrames() is 0, and it becomes 3 once a sink is set.
  int64_t lastFrameMs() const override { return sink_ ? lastFrame_.load() : 0; }
  uint64_t decodedFrames() const override { return sink_ ? frames_.load() : 0; }
  void setRetainLastVideoFrame(bool retain) override { retain_ = retain; }
  void setPreviewDemand(int64_t demand) override { demand_ = demand; }
  void setPreviewSigningTimes(int64_t sent, int64_t received, bool single) override {
    // Sent at 100 and received at 140 gives 40. The field starts at -1, which tells "never
    // reported" from a signing that took 0 ms.
    signMs_ = received - sent;
    singleReissue_ = single;
  }
  void setOnNextVideoFrame(std::function<void()> callback) override {
    std::lock_guard<std::mutex> lock(mutex_);
    nextFrame_ = std::move(callback);
  }
  void setFirstFrameTimer(int64_t, int64_t, int64_t timeoutMs) override { firstFrameTimeout_ = timeoutMs; }
  void noteFirstFrameTimerTimeout(int64_t) override { ++timeoutsNoted; }
  void logSubStats() override { ++statsDumps; }
  void probeLinkQuality() override { ++probes; }

  // The test's side.
  void connect(int64_t answerMs, int64_t openMs) {
    answer_ = answerMs;
    opened_ = openMs;
    // Set last, so a thread that sees the channel open also sees both times.
    open_ = true;
  }
  // The channel stays closed, so a started leg in this state still counts as building.
  void answerOnly(int64_t answerMs) { answer_ = answerMs; }
  void frame(int64_t steadyMs) {
    lastFrame_ = steadyMs;
    ++frames_;
    std::function<void()> next;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Taking the callback out makes it fire for one frame only. It runs after the lock is
      // released, so it may register the next one.
      next.swap(nextFrame_);
    }
    if (next) next();
  }
  // The flags are set before the callback, so a handler that asks banned() or closing() sees the
  // final state. The callback is copied, not taken, and stops stays unchanged because the batch
  // did not ask for this end.
  void die(int code, const std::string& reason, bool banned = false) {
    banned_ = banned;
    closing_ = true;
    std::function<void(int, const std::string&)> callback;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      callback = terminate_;
    }
    if (callback) callback(code, reason);
  }
  void askRebuild() {
    std::function<void()> callback;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      callback = rebuild_;
    }
    if (callback) callback();
  }
  std::string accessInfo() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastAccessInfo;
  }

  const std::string pad;
  std::string lastToken, lastAccessInfo;
  std::atomic<int> starts{0}, stops{0}, timeoutsNoted{0}, statsDumps{0}, probes{0};
  std::atomic<int64_t> demand_{0}, firstFrameTimeout_{0}, signMs_{-1};
  std::atomic<bool> retain_{false}, singleReissue_{false}, video_{false};
  std::atomic<VideoRenderSink*> sink_{nullptr}, overlay_{nullptr};

 private:
  const std::function<void(ScriptedVornLeg&)> onStart_;
  std::mutex mutex_;
  std::function<void(int, const std::string&)> terminate_;
  std::function<void()> rebuild_, nextFrame_;
  std::atomic<bool> started_{false}, closing_{false}, banned_{false}, open_{false};
  std::atomic<int64_t> answer_{0}, opened_{0}, lastFrame_{0};
  std::atomic<uint64_t> frames_{0};
};

// Every leg the batch made, and at each start whether the building legs
// stayed within the batch's window.
class ScriptedVornLegs {
 public:
  BatchControlSessionVornImpl::LegFactory factory() {
    return [this](const PhoneConfig& config) -> std::shared_ptr<VornPreviewLeg> {
      // The hook receives the leg by reference; capturing the shared pointer instead would make
      // the leg own itself and never be freed.
      auto leg = std::make_shared<ScriptedVornLeg>(config.padCode, [this](ScriptedVornLeg& started) { onStart(started); });
      std::lock_guard<std::mutex> lock(mutex_);
      made_.push_back(leg);
      return leg;
    };
  }
  // The batch is kept as a raw pointer and must be alive at every later start. Until it is set,
  // starts are put in order but not measured.
  void watch(BatchControlSessionVornImpl* batch) { batch_ = batch; }

  // The newest leg of the pad, or null.
  std::shared_ptr<ScriptedVornLeg> leg(const std::string& pad) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
      if ((*it)->pad == pad) return *it;
    return nullptr;
  }
  size_t legsOf(const std::string& pad) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = 0;
    for (const auto& leg : made_) count += leg->pad == pad;
    return count;
  }
  size_t made() {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_.size();
  }
  // Counts legs that were ever started, including stopped and dead ones, since a leg's started
  // flag is never cleared.
  int started() {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const auto& leg : made_) count += leg->started();
    return count;
  }
  std::vector<std::string> startOrder() {
    std::lock_guard<std::mutex> lock(mutex_);
    return startOrder_;
  }
  // The most legs building at once that any start saw, over the window then.
  int worstExcess() const { return worstExcess_.load(); }

 private:
  void onStart(ScriptedVornLeg& started) {
    std::vector<std::shared_ptr<ScriptedVornLeg>> legs;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      startOrder_.push_back(started.pad);
      // Works on a copy so that the lock is free while the batch is asked for its window below.
      legs = made_;
    }
    if (!batch_) return;
    int building = 0;
    // A leg is building from its start until its channel opens or it closes. With a window of 4,
    // five such legs give an excess of 1 and three give -1.
    for (const auto& leg : legs) building += leg->started() && !leg->dataChannelOpen() && !leg->closing();
    const int excess = building - batch_.load()->legWindow();
    if (excess > worstExcess_) worstExcess_ = excess;
  }

  std::mutex mutex_;
  std::vector<std::shared_ptr<ScriptedVornLeg>> made_;
  std::vector<std::string> startOrder_;
  std::atomic<BatchControlSessionVornImpl*> batch_{nullptr};
  // Low enough for the first measured start to replace it, given a window below 1000. A result
  // above 0 means the window was overrun; -1000 means no start was measured.
  std::atomic<int> worstExcess_{-1000};
};

}  // namespace corvane::test
