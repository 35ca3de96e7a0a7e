#pragma once

#include "bytertc/VideoEngineObserver.h"
#include "corvane/BatchControlVideo.h"
#include "corvane/BatchRtcTokenGroup.h"
#include "corvane/GroupControl.h"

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
class BatchControlErrorRelay;

// The ByteRTC route of the batch preview: the phones of a token group share
// one group-control room; each subscribed pad plays its phone's public stream
// (the stream id is the device code) on a public engine of the engine pool,
// and its first frame is watched for 10 s and reported as a traffic event.
// Started only with a token group (startWithToken), which the mixed router
// obtains; start() alone is refused.
//
// All state lives on the batch thread "batch_control_video_thread"; engine
// and timer callbacks only post there.
class BatchControlSessionBytertcImpl : public BatchControlVideo, public VideoEngineObserver {
 public:
  struct Deps {
    AsyncCurlClient* http = nullptr;        // null: the SDK's client
    std::function<std::string()> sdkHost;  // empty: ConfigUtil's host
    ClientTime* time = nullptr;            // null: the SDK's clocks and timer
    // Group control's room of the batch; empty: GroupControl::instance().
    std::function<void(const std::string& appId, const std::string& roomCode, const std::string& token,
                       const std::string& userId, const std::vector<std::string>& pads,
                       GroupControl::ErrorCallback onError)>
        joinRoom;
    std::function<void(const std::string& pad)> removePod;
    std::function<void(const std::string& appId, const std::string& roomCode, const std::string& userId)> leaveRoom;
  };

  explicit BatchControlSessionBytertcImpl(std::string appId);
  BatchControlSessionBytertcImpl(std::string appId, Deps deps);
  ~BatchControlSessionBytertcImpl() override;

  const std::string& appId() const { return appId_; }

  using BatchControlVideo::stop;
  using BatchControlVideo::subscribe;
  void start(const BatchPhoneConfig& config) override;
  void startWithToken(const BatchPhoneConfig& config, const BatchRtcTokenGroup& group);
  void stop(const std::string& pad) override;
  void stop(const std::vector<std::string>& pads) override;
  void stopAll() override;
  bool contains(const std::string& pad) override;
  void subscribe(const std::string& pad) override;
  void unsubscribe(const std::string& pad) override;
  void setVideoSink(const std::string& pad, VideoRenderSink* sink) override;
  void setBatchControlObserver(BatchControlObserver* observer) override;

  // VideoEngineObserver, on the public engine's thread.
  void onFirstPublicStreamVideoFrameDecoded(std::string pad, int width, int height) override;
  void onFirstPublicStreamFrameReceived(std::string pad) override;

 private:
  struct PublicFirstFrameMonitor {
    int32_t generation = 0;
    int32_t timerTaskId = -1;
    int64_t startedAtMs = 0;
    int32_t state = 0;  // 0 idle, 1 watching, 2 first frame seen, 3 timed out
  };
  // What timer tasks share with the object: they post only while it lives.
  struct Lifetime {
    std::mutex mutex;
    bool alive = true;
  };

  // On the batch thread.
  void handleStartWithToken(const BatchPhoneConfig& config, const BatchRtcTokenGroup& group);
  void handleSubscribe(const std::string& pad);
  void handleUnsubscribe(const std::string& pad);
  void handleStop(const std::string& pad);
  void handleStopAll();
  void beginPublicStreamFirstFrameMonitor(const std::string& pad);
  void cancelPublicStreamFirstFrameMonitor(const std::string& pad);
  void onPublicStreamFirstFrameWatchTimeout(const std::string& pad, int32_t generation);
  void handleFirstPublicStreamFrameReceivedOnBatchThread(const std::string& pad);
  void postTrafficEventPublicStreamFirstFrameResult(const std::string& pad, bool success, const std::string& reason,
                                                    int64_t elapsedMs);
  // Unregisters the observer, detaches the sink (when asked), stops playing
  // and gives the engine place back.
  void releaseEngine(const std::string& pad, bool detachSink);
  void reportError(int32_t code, const std::string& message);
  bool isSubscribed(const std::string& pad) const;

  Deps deps_;
  BatchPhoneConfig config_;
  BatchControlObserver* observer_ = nullptr;
  std::shared_ptr<BatchControlErrorRelay> errorRelay_;
  std::string appId_;
  std::set<std::string> pods_;
  std::map<std::string, bool> subscribed_;
  std::unique_ptr<rtc::TaskThread> thread_;
  std::string roomCode_, userId_;
  long long lifecycleToken_ = 0;
  std::atomic<bool> closing_{false};
  std::map<std::string, PublicFirstFrameMonitor> monitors_;
  std::shared_ptr<Lifetime> lifetime_ = std::make_shared<Lifetime>();
};

}  // namespace corvane
