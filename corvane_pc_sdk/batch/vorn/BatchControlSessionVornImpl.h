#pragma once

#include "batch/vorn/VornPreviewLeg.h"
#include "batch/vorn/VornPublisherHeal.h"
#include "corvane/BatchControlVideo.h"
#include "corvane/PhoneConfig.h"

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
class GroupControl;
class VornGroupControl;

// The Vorn route of the batch preview (stream type 4): one preview leg per
// pad, its credentials from batched token requests (at most 128 pads each),
// released into connection through an adaptive start window of 16 to 64
// building legs, rebuilt up to 3 times when it dies, re-signed when its
// phone stops publishing, and its first frame watched for 10 s.
//
// The session thread "batch_control_vorn_thread" runs starts, the start
// queue, token replies, terminations, rebuild flushes and heal ticks; stops,
// subscriptions, sinks and queries run on the caller's thread. One mutex
// guards the maps; it is never held across a leg's start, stop, sink or video
// call. Legs are stopped and released on the leg thread (the WebRTC
// signalling thread).
class BatchControlSessionVornImpl : public BatchControlVideo {
 public:
  using LegFactory = std::function<std::shared_ptr<VornPreviewLeg>(const PhoneConfig& config)>;
  struct Deps {
    AsyncCurlClient* http = nullptr;                 // null: the SDK's client
    std::function<std::string()> sdkHost;            // empty: ConfigUtil's host
    ClientTime* time = nullptr;                      // null: the SDK's clocks and timer
    LegFactory makeLeg;                              // empty: Vorn streaming clients
    rtc::TaskThread* legThread = nullptr;            // null: the WebRTC signalling thread
    std::function<void(int)> setGroupStreamType;     // empty: group control
    std::function<void(size_t)> setExpectedLegs;     // empty: the session-create batcher
    GroupControl* groupControl = nullptr;            // null: GroupControl::instance()
  };

  explicit BatchControlSessionVornImpl(bool standalone);
  BatchControlSessionVornImpl(bool standalone, Deps deps);
  ~BatchControlSessionVornImpl() override;

  using BatchControlVideo::stop;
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
  void setVideoSink(const std::string& pad, VideoRenderSink* sink) override;
  void setOverlaySink(const std::string& pad, VideoRenderSink* sink) override;
  void setBatchControlObserver(BatchControlObserver* observer) override;
  int32_t buildingLegs() override;
  void setRetainPreviewFrames(bool retain) override;
  uint64_t decodedFrameCount(const std::string& pad) override;
  void setPreviewDemand(const std::string& pad, int64_t demand);

  // For tests: the start window and the access information a pad holds.
  int legWindow();
  std::string accessInfoOf(const std::string& pad);
  // The Vorn event-sync group this session keeps informed of its ready legs.
  std::shared_ptr<VornGroupControl> groupControl() const { return group_; }

  static constexpr int kMinWindow = 16;
  static constexpr int kMaxWindow = 64;
  static constexpr int kRebuildBudget = 3;

 private:
  struct PendingStart {
    std::string appId, roomCode, roomToken, accessInfo, token;
    int order = 0;
  };
  struct Monitor {
    uint64_t generation = 0;
    int timerId = -1;
    int64_t start = 0;
    bool done = false;
  };
  // Held only while a callback checks it and posts (a leaf lock).
  struct TimerLifetime {
    std::mutex mutex;
    bool alive = true;
  };
  // One start (or one pad's rebuild) and its token requests; touched only on
  // the session thread.
  struct StartRound {
    std::vector<std::string> pads;
    int remaining = 0;
    uint64_t requestId = 0;
    bool singleReissue = false;
    int code = -1;
    std::map<std::string, std::weak_ptr<VornPreviewLeg>> legAtRequest;
    std::set<std::string> skipped;
    int vornCount = 0;
    int failedCount = 0;
    std::vector<std::string> failedPads;
    std::map<std::string, int> index;
  };
  using Leg = std::shared_ptr<VornPreviewLeg>;
  using Lock = std::unique_lock<std::mutex>;

  // Start queue and legs (BatchControlSessionVornImpl.cpp).
  void handleStart(const BatchPhoneConfig& config);
  void ensureVornClient(const std::string& pad);
  void schedulePump(bool now);
  void pumpStartQueue();
  void onClientTerminated(const std::string& pad, const Leg& leg, int code, const std::string& reason);
  void releaseOnLegThread(std::vector<Leg> legs, bool stopThem);
  static bool postIfAlive(const std::shared_ptr<TimerLifetime>& life, BatchControlSessionVornImpl* self,
                          std::function<void()> task);
  int addGuardedTask(int delayMs, int repeatMs, std::function<void()> task);

  // Token rounds (BatchControlSessionVornTokens.cpp).
  void reqBatchStart(const BatchPhoneConfig& config);
  void reqBatchApply(const BatchPhoneConfig& config, const std::vector<std::string>& pads,
                     const std::shared_ptr<StartRound>& round);
  void onBatchReply(const BatchPhoneConfig& config, const std::vector<std::string>& pads,
                    const std::shared_ptr<StartRound>& round, int64_t sentMs, bool ok, unsigned code,
                    const std::string& body);
  void settleBatchFailure(const std::vector<std::string>& pads, const std::string& reason,
                          const std::shared_ptr<StartRound>& round);
  void onPadTokenSettled(const std::shared_ptr<StartRound>& round);
  void publishReadyPads(const std::vector<std::string>& pads, uint64_t requestId);
  void reqPadStart(const std::string& pad);
  bool legStillCurrent(const StartRound& round, const std::string& pad);  // mutex held

  // Healing, probes, monitors (BatchControlSessionVornHeal.cpp).
  void schedulePublisherHeal();
  void publisherHealTick();
  void reqPublisherKick(const std::vector<std::string>& pads);
  void onRebuildRequest(const std::string& pad, const std::weak_ptr<VornPreviewLeg>& leg);
  void flushPreviewRebuilds();
  void scheduleLinkProbe();
  void scheduleLegLinkProbe();
  void probeLegLinks();
  void openMonitorLocked(const std::string& pad, const Leg& leg);
  void watchPublicStreamFrameLocked(const std::string& pad, const Leg& leg, uint64_t generation);
  void finishPublicStreamMonitor(const std::string& pad, uint64_t generation, bool success, int64_t endMs,
                                 int64_t timeoutSteadyMs);
  void cancelPublicStreamMonitorLocked(const std::string& pad);

  Deps deps_;
  uint64_t monitorGeneration_ = 0;
  std::map<std::string, Monitor> monitors_;
  bool retainPreviewFrames_ = false;
  BatchPhoneConfig config_;
  const bool standalone_;
  BatchControlObserver* observer_ = nullptr;  // session thread
  std::set<std::string> requestedPads_;
  std::set<std::string> bannedPads_;
  std::map<std::string, Leg> legs_;
  std::map<std::string, int64_t> previewDemand_;
  std::map<std::string, std::string> accessInfo_;
  std::map<std::string, PendingStart> pendingStarts_;
  bool pumpScheduled_ = false;
  int legWindow_ = 32;
  std::map<std::string, int64_t> classifiedAnswers_;
  long long lifecycleToken_ = 0;
  std::map<std::string, int> rebuildAttempts_;
  VornPublisherHeal::State healState_;  // session thread
  std::map<std::string, std::weak_ptr<VornPreviewLeg>> rebuildRequests_;  // session thread
  std::shared_ptr<VornGroupControl> group_;
  std::unique_ptr<rtc::TaskThread> thread_;
  std::atomic<bool> stopping_{false};
  std::shared_ptr<TimerLifetime> timerLifetime_ = std::make_shared<TimerLifetime>();
  uint64_t legProbeCursor_ = 0;
  std::mutex mutex_;
};

}  // namespace corvane
