#pragma once

#include "batch/router/BatchRoute.h"
#include "batch/velk/BatchControlSessionVelkPool.h"

#include <memory>

namespace corvane {

// The mixed router's Velk route: the pool of Velk batch sessions behind the
// route's interface. Only token starts work; what the pool has not (list
// stops, single-pad subscriptions, overlays) is done per pad or not at all.
class VelkPoolRoute final : public BatchRoute {
 public:
  explicit VelkPoolRoute(BatchControlSessionVelksdkImpl::Deps sessionDeps = {});
  ~VelkPoolRoute() override;

  BatchControlSessionVelkPool& pool() { return pool_; }

  using BatchControlVideo::subscribe;
  void startWithToken(const BatchPhoneConfig& config, const BatchRtcTokenGroup& group) override;
  void setPreviewDemand(const std::string&, int64_t) override {}
  void start(const BatchPhoneConfig& config) override;
  void stop(const std::string& pad) override;
  void stop(const std::vector<std::string>& pads) override;
  void stopAll() override;
  bool contains(const std::string& pad) override;
  int64_t lastFrameMs(const std::string& pad) override;
  void subscribe(const std::string&) override {}
  void unsubscribe(const std::string&) override {}
  void subscribe(const std::vector<std::string>& pads) override;
  bool refresh(const std::vector<std::string>& pads) override;
  void setVideoSink(const std::string& pad, VideoRenderSink* sink) override;
  void setBatchControlObserver(BatchControlObserver* observer) override;
  uint64_t decodedFrameCount(const std::string& pad) override;

 private:
  BatchControlObserver* observer_ = nullptr;  // the router, which calls from its one thread
  BatchControlSessionVelkPool pool_;
};

}  // namespace corvane
