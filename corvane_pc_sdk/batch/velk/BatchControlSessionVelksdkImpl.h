#pragma once

#include "batch/velk/VelkBatchLibrary.h"
#include "corvane/BatchControlObserver.h"
#include "corvane/BatchControlVideo.h"
#include "corvane/VideoFrame.h"
#include "rtc/TaskThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane {

// The previews of a group of phones over one multi-stream session of the
// cloud-rendering library: the session is accessed with every phone of the
// group, and switching its streaming instances picks the phones that stream.
// Their I420 frames reach the phones' sinks as ARGB.
//
// State lives on the api thread; public calls from elsewhere are blocking
// calls onto it (inline on it). Library events are queued to it; frames
// are handled on the library's thread under frameMutex_.
class BatchControlSessionVelksdkImpl : public BatchControlVideo {
 public:
  struct Deps {
    rtc::TaskThread* apiThread = nullptr;                 // null: the WebRTC engine's api thread
    const VelkBatchLibrary* library = nullptr;            // null: the real library
    std::function<int64_t()> monotonicMs;                 // empty: the steady clock
  };

  BatchControlSessionVelksdkImpl(bool cacheCredentials, int capacity);
  BatchControlSessionVelksdkImpl(bool cacheCredentials, int capacity, Deps deps);
  ~BatchControlSessionVelksdkImpl() override;

  int capacity() const { return capacity_; }

  void start(const BatchPhoneConfig& config) override;
  void startWithToken(const BatchPhoneConfig& config, const std::string& roomToken, const std::string& accessInfo);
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

  // Rebinds the streams a JSON stuck-track report names by switching them out
  // for 400 ms; nothing calls it yet.
  void recoverStuckTracks(const std::string& report);

  static void SessionEventCallback(void* userData, VelkSessionEvent event, const char* data);
  static void VideoFrameCallback(void* userData, VelkVideoFrameHandle frame);

 private:
  struct SessionCallbackContext {
    BatchControlSessionVelksdkImpl* owner;
    uint64_t generation;
    uint64_t requestId;
  };
  struct SessionInfo {
    VelkSessionHandle handle = nullptr;
    VelkSessionObserver observer{};
    VelkVideoFrameObserver frameObserver{};
    bool connected = false;
    std::string roomToken;   // never logged
    std::string accessInfo;  // never logged
  };
  struct FrameHealth {
    int64_t timeMs = 0;
    uint64_t count = 0;
  };
  struct RenderFrame {
    std::shared_ptr<VideoFrame> frame;
    int64_t timeMs = 0;  // 0 while converting or after a failed conversion
  };

  // Runs f on the api thread and waits; a call that did not run gives R().
  template <class F>
  auto onApiThread(F&& f) {
    using R = std::invoke_result_t<F>;
    if (!apiThread_ || apiThread_->isCurrent()) return f();
    auto outcome = apiThread_->blockingCall(std::forward<F>(f));
    if constexpr (std::is_void_v<R>)
      return;
    else
      return outcome ? std::move(*outcome) : R();
  }

  void startWithTokenOnApiThread(const BatchPhoneConfig& config, const std::string& roomToken,
                                 const std::string& accessInfo);
  void initVelkClient();
  void createAndAccessSession(const BatchPhoneConfig& config, const std::string& roomToken,
                              const std::string& accessInfo);
  VelkSessionHandle createSession(const char* reason, uint64_t requestId);
  void destroySessionWithDiagnostics(const char* reason);
  void accessPods(const char* reason, uint64_t requestId);
  void setupSessionObservers(uint64_t requestId);
  void releaseSession();
  void stopOnApiThread(const std::string& pad);
  void stopAllOnApiThread();
  void handleEvent(uint64_t generation, uint64_t requestId, int event, const std::string& data);
  void reportError(int32_t code, const std::string& message);

  // Subscriptions and frames.
  void subscribeOnApiThread(const std::vector<std::string>& pads);
  void executePendingSubscribe();
  void doSubscribe(const std::vector<std::string>& pads);
  void switchStreaming(const std::vector<std::string>& pads);  // a null array for none
  bool refreshOnApiThread(const std::vector<std::string>& pads);
  void restoreAfterRecovery(const std::vector<std::string>& visible, uint64_t subscriptionGeneration,
                            uint64_t callbackGeneration);
  void handleFrame(VelkVideoFrameHandle frame);
  void convertAndDeliver(const std::string& pad, const VelkVideoFrameBuffer& buffer, VideoRenderSink* sink,
                         int64_t timeMs);
  int64_t nowMs() const;

  const Deps deps_;
  rtc::TaskThread* const apiThread_;  // null: calls and events run inline
  const VelkBatchLibrary& library_;
  const uint64_t objectNumber_;
  uint64_t sessionNumber_ = 0;
  uint64_t objectCreates_ = 0;
  uint64_t accessCount_ = 0;
  std::string sdkRequestId_;
  const bool cacheCredentials_;
  const int32_t capacity_;
  BatchPhoneConfig config_;
  BatchControlObserver* observer_ = nullptr;
  std::set<std::string> pods_;
  std::set<std::string> authorizedPods_;
  std::map<std::string, VideoRenderSink*> sinks_;
  std::set<std::string> visible_;
  std::vector<std::string> visibleList_;
  std::map<std::string, RenderFrame> renderFrames_;
  bool viewportPreview_ = false;
  std::mutex frameMutex_;
  std::map<std::string, FrameHealth> frameHealth_;
  std::atomic<uint64_t> framesReceived_{0};
  std::atomic<uint64_t> framesDelivered_{0};
  std::atomic<uint64_t> invalidFrames_{0};
  std::atomic<uint64_t> unsupportedFrames_{0};
  VelkClientHandle client_ = nullptr;
  bool clientInitialized_ = false;
  SessionInfo info_;
  bool unhealthy_ = false;
  bool accessSubmitted_ = false;
  std::atomic<uint64_t> callbackGeneration_{0};
  std::vector<std::unique_ptr<SessionCallbackContext>> callbackContexts_;
  std::vector<std::string> pendingSubscribe_;
  bool hasPendingSubscribe_ = false;
  bool subscriptionApplied_ = false;
  uint64_t subscriptionGeneration_ = 0;
  int64_t lastRecoveryAt_ = 0;  // monotonic ms of the last stuck-track recovery; 0: never
  int64_t lastSwitchAt_ = 0;    // monotonic ms of the last subscription switch; 0: never
  bool recoveryInProgress_ = false;
  std::shared_ptr<std::atomic<bool>> alive_;
};

}  // namespace corvane
