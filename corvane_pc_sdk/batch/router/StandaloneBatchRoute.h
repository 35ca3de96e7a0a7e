/*
 * Puts a concrete batch object behind the virtual BatchRoute interface, so that one router can
 * hold back-ends of unrelated types. Virtual calls pass to the owned batch with their arguments
 * and results unchanged. Where batches differ, in the token start and the preview demand, overload
 * probes find out at compile time which signatures Batch has, and if constexpr drops the branches
 * that would not compile. makeBatchRoute deduces the batch type and hides it from its caller.
 */
#pragma once

#include "batch/router/BatchRoute.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace corvane {

// A standalone batch of any back-end as a route of the mixed router: every
// operation goes to the owned batch. Its startWithToken(config, group), or
// startWithToken(config, roomToken, accessInfo), takes the router's
// credential when it has one, else start(config) is used; setPreviewDemand
// reaches it when it has one.
template <class Batch>
class StandaloneBatchRoute final : public BatchRoute {
 public:
  explicit StandaloneBatchRoute(std::unique_ptr<Batch> batch) : batch_(std::move(batch)) {}

  // The reference ends with this route, which owns the batch.
  Batch& batch() { return *batch_; }

  // The order of the tests decides for a batch with both token overloads: it gets the whole group.
  // One with neither loses the group and starts from config alone.
  void startWithToken(const BatchPhoneConfig& config, const BatchRtcTokenGroup& group) override {
    if constexpr (takesGroup<Batch>(0))
      batch_->startWithToken(config, group);
    else if constexpr (takesRoomToken<Batch>(0))
      batch_->startWithToken(config, group.roomToken, group.accessInfo);
    else
      batch_->start(config);
  }
  // For a batch without the method the body is empty and the demand is dropped without a report.
  void setPreviewDemand(const std::string& pad, int64_t sinceMs) override {
    if constexpr (hasPreviewDemand<Batch>(0)) batch_->setPreviewDemand(pad, sinceMs);
  }

  void start(const BatchPhoneConfig& config) override { batch_->start(config); }
  void stop(const std::string& pad) override { batch_->stop(pad); }
  void stop(const std::vector<std::string>& pads) override { batch_->stop(pads); }
  void stopAll() override { batch_->stopAll(); }
  bool contains(const std::string& pad) override { return batch_->contains(pad); }
  int64_t lastFrameMs(const std::string& pad) override { return batch_->lastFrameMs(pad); }
  void dumpLegStats(const std::string& pad) override { batch_->dumpLegStats(pad); }
  void subscribe(const std::string& pad) override { batch_->subscribe(pad); }
  void unsubscribe(const std::string& pad) override { batch_->unsubscribe(pad); }
  void subscribe(const std::vector<std::string>& pads) override { batch_->subscribe(pads); }
  bool refresh(const std::vector<std::string>& pads) override { return batch_->refresh(pads); }
  BatchRtcPodGroups resolveRtcPodGroups(const std::vector<std::string>& pads) override {
    return batch_->resolveRtcPodGroups(pads);
  }
  void setVideoSink(const std::string& pad, VideoRenderSink* sink) override { batch_->setVideoSink(pad, sink); }
  void setOverlaySink(const std::string& pad, VideoRenderSink* sink) override { batch_->setOverlaySink(pad, sink); }
  void setBatchControlObserver(BatchControlObserver* observer) override { batch_->setBatchControlObserver(observer); }
  int32_t buildingLegs() override { return batch_->buildingLegs(); }
  void setRetainPreviewFrames(bool retain) override { batch_->setRetainPreviewFrames(retain); }
  uint64_t decodedFrameCount(const std::string& pad) override { return batch_->decodedFrameCount(pad); }

 private:
  // Called with 0, the int overload beats the ellipsis one, but it drops out of overload
  // resolution when the call inside decltype is ill-formed for B. The comma makes the return type
  // bool whatever startWithToken returns.
  template <class B>
  static constexpr auto takesGroup(int)
      -> decltype(std::declval<B&>().startWithToken(std::declval<const BatchPhoneConfig&>(),
                                                    std::declval<const BatchRtcTokenGroup&>()),
                  bool()) {
    return true;
  }
  // The ellipsis ranks below other matches, so this one is picked just when the overload above has
  // dropped out.
  template <class>
  static constexpr bool takesGroup(...) {
    return false;
  }
  template <class B>
  static constexpr auto takesRoomToken(int)
      -> decltype(std::declval<B&>().startWithToken(std::declval<const BatchPhoneConfig&>(),
                                                    std::declval<const std::string&>(),
                                                    std::declval<const std::string&>()),
                  bool()) {
    return true;
  }
  template <class>
  static constexpr bool takesRoomToken(...) {
    return false;
  }
  template <class B>
  static constexpr auto hasPreviewDemand(int)
      -> decltype(std::declval<B&>().setPreviewDemand(std::declval<const std::string&>(), int64_t()), bool()) {
    return true;
  }
  template <class>
  static constexpr bool hasPreviewDemand(...) {
    return false;
  }

  // Dereferenced without a check by the forwarding methods, so the constructor needs a non-null
  // batch.
  std::unique_ptr<Batch> batch_;
};

template <class Batch>
std::unique_ptr<BatchRoute> makeBatchRoute(std::unique_ptr<Batch> batch) {
  return std::make_unique<StandaloneBatchRoute<Batch>>(std::move(batch));
}

}  // namespace corvane
