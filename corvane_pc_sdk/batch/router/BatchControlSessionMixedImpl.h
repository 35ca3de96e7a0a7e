#pragma once

#include "batch/router/BatchRoute.h"
#include "batch/router/MixedBatchRequest.h"
#include "batch/router/MixedRoutePlan.h"
#include "corvane/BatchControlObserver.h"
#include "corvane/BatchControlVideo.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace rtc {
class TaskThread;
}

namespace corvane {

class AsyncCurlClient;
class ClientTime;

// The device grid's batch preview over every back-end: one token request for
// all pads, each pad handed to the route its token group names, the per-pad
// state the program sets (sinks, visibility) kept here and pushed to whichever
// route serves the pad once it can take it.
//
// All state lives on "mixed_batch_video_thread"; the routes are called from it
// (the three Vorn forwards excepted) and report to it by posting. Only
// stopping_ is read elsewhere.
class BatchControlSessionMixedImpl : public BatchControlVideo, public BatchControlObserver {
 public:
  using Route = mixed_batch::Route;

  // The routes, each a standalone batch of its back-end (never null).
  struct Routes {
    std::unique_ptr<BatchRoute> bytertc;
    std::unique_ptr<BatchRoute> vorn;
    std::unique_ptr<BatchRoute> p2p;
    std::unique_ptr<BatchRoute> velk;
  };
  struct Deps {
    AsyncCurlClient* http = nullptr;          // null: the SDK's client
    std::function<std::string()> sdkHost;     // empty: ConfigUtil's host
    ClientTime* time = nullptr;               // null: the SDK's clocks and timer
    int velkSyncDelayMs = 1200;               // a burst of visibility changes, one pool call
    int velkFirstSyncDelayMs = 2500;          // the same before the first one since stopAll
  };

  // streamTypeFilter: 0 routes every type; 1 or 3 only that one, the others' pads are ignored.
  BatchControlSessionMixedImpl(Routes routes, int streamTypeFilter);
  BatchControlSessionMixedImpl(Routes routes, int streamTypeFilter, Deps deps);
  ~BatchControlSessionMixedImpl() override;

  int streamTypeFilter() const { return streamTypeFilter_; }
  BatchRoute& bytertcSession() { return *bytertcSession_; }

  void start(const BatchPhoneConfig& config) override;
  void stop(const std::string& pad) override;
  void stop(const std::vector<std::string>& pads) override;
  void stopAll() override;
  bool contains(const std::string& pad) override;
  int64_t lastFrameMs(const std::string& pad) override;
  void dumpLegStats(const std::string& pad) override;
  void subscribe(const std::string& pad) override;
  void unsubscribe(const std::string& pad) override;
  void subscribe(const std::vector<std::string>& pads) override;
  bool refresh(const std::vector<std::string>& pads) override;
  BatchRtcPodGroups resolveRtcPodGroups(const std::vector<std::string>& pads) override;
  void setVideoSink(const std::string& pad, VideoRenderSink* sink) override;
  void setOverlaySink(const std::string& pad, VideoRenderSink* sink) override;
  void setBatchControlObserver(BatchControlObserver* observer) override;
  int32_t buildingLegs() override;
  void setRetainPreviewFrames(bool retain) override;
  uint64_t decodedFrameCount(const std::string& pad) override;

  // The routes' reports, posted to the router thread.
  void onBatchPodStartResult(uint64_t requestId, int32_t code, const std::string& message,
                             const std::vector<std::string>& pads) override;
  void onError(int32_t code, const std::string& message) override;

 private:
  // token request and dispatch
  void startOnControllerThread(const BatchPhoneConfig& config);
  void requestLatestSnapshot();
  void handleTokenResponse(uint64_t requestId, const BatchPhoneConfig& request, bool ok, unsigned errorCode,
                           const std::string& body);
  void dispatchTokenGroups(uint64_t requestId, const BatchPhoneConfig& request,
                           const std::vector<BatchRtcTokenGroup>& groups);
  void finishHttpRequest();
  void leaveRoute(const std::string& pad, Route old);
  void relayStartResult(uint64_t requestId, int32_t code, const std::string& message,
                        const std::vector<std::string>& pads);
  void reportResult(uint64_t requestId, int32_t code, const std::string& message,
                    const std::vector<std::string>& pads);
  // per-pad state
  void applyPendingState(const std::string& pad, Route route);
  void setVideoSinkOnControllerThread(const std::string& pad, VideoRenderSink* sink, int64_t nowMs);
  void setOverlaySinkOnControllerThread(const std::string& pad, VideoRenderSink* sink);
  void subscribeOnControllerThread(const std::string& pad);
  void unsubscribeOnControllerThread(const std::string& pad);
  void subscribeListOnControllerThread(const std::vector<std::string>& pads);
  void scheduleVelkSubscriptionSync(bool force);
  void syncVelkSubscriptions(bool force);
  std::vector<std::string> visiblePodsForRoute(Route route) const;
  // stop and teardown
  void stopOnControllerThread(const std::string& pad);
  void stopAllOnControllerThread();

  // Posts a task that does nothing once destruction has begun.
  void post(std::function<void()> task);
  // What timer tasks share with the router: they post only while it lives.
  struct TimerLifetime {
    std::mutex mutex;
    bool alive = true;
  };
  const Route* routeOf(const std::string& pad) const;
  // The Vorn or peer-to-peer route; null for the others.
  BatchRoute* nativeProviderForRoute(Route route) const;
  bool isStarting(const std::string& pad) const { return startingPods_.count(pad) > 0; }
  void removeVisible(const std::string& pad);

  Deps deps_;
  std::unique_ptr<rtc::TaskThread> thread_;
  std::unique_ptr<BatchRoute> bytertcSession_;
  std::unique_ptr<BatchRoute> vornSession_;
  std::unique_ptr<BatchRoute> p2pSession_;
  std::map<std::string, uint64_t> startingPods_;
  std::map<std::string, VideoRenderSink*> overlaySinks_;
  std::unique_ptr<BatchRoute> velkPool_;
  const int streamTypeFilter_;
  BatchControlObserver* observer_ = nullptr;
  BatchPhoneConfig config_;
  std::set<std::string> requestedPods_;
  std::map<std::string, Route> routes_;
  std::map<std::string, VideoRenderSink*> videoSinks_;
  std::set<std::string> subscribedPods_;
  std::vector<std::string> visiblePods_;
  std::set<std::string> lastVelkSubscription_;
  std::vector<std::string> lastVelkSubscriptionList_;
  bool velkSubscriptionApplied_ = false;
  bool velkSyncForce_ = false;
  uint64_t velkSyncGeneration_ = 0;
  int velkSyncTaskId_ = -1;  // the timer task of the latest scheduled sync
  const std::shared_ptr<TimerLifetime> timerLifetime_ = std::make_shared<TimerLifetime>();
  long long lifecycleToken_ = 0;
  long long requestHandle_ = 0;
  uint64_t requestSequence_ = 0;
  bool requestInFlight_ = false;
  bool snapshotDirty_ = false;
  bool responseStale_ = false;
  bool hasConfig_ = false;
  mixed_batch::ByteRoom byteRoom_;
  std::atomic<bool> stopping_{false};
};

}  // namespace corvane
