#pragma once

#include "client/AsyncCurlLifecycleGuard.h"
#include "client/CallbackScope.h"
#include "client/ClientTime.h"
#include "client/InputMessages.h"
#include "client/MultiPointerState.h"
#include "client/PhoneSession.h"
#include "client/PreSessionQueue.h"
#include "client/SessionFactory.h"
#include "client/TokenReply.h"
#include "client/TouchCoalescer.h"
#include "corvane/PhoneClient.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace rtc {
class TaskThread;
}

namespace corvane {

// What a phone client runs on; every member left empty takes the SDK's own.
struct PhoneClientDeps {
  rtc::TaskThread* signalingThread = nullptr;  // the WebRTC engine's signalling thread
  ClientTime* time = nullptr;                  // the SDK's clocks and timer thread
  AsyncCurlClient* http = nullptr;             // the SDK's asynchronous HTTP client
  SessionFactory sessions;                     // back-ends by stream type
  input::Draw draw;                            // utils::random
  // Whether the pad masters an event-sync group of that stream type.
  std::function<bool(const std::string& padCode, int streamType)> isEventSyncMaster;
};

// The phone client: asks for a room token on every start, makes the back-end
// session the reply names, forwards its events to the program, reports the
// outcome of each attempt and turns input into messages for the phone.
//
// Every deferred operation runs on the signalling thread, guarded by
// clientScope_; the destructor voids that scope, unregisters the HTTP owner
// and stops, so nothing queued earlier touches a deleted client.
class PhoneClientImpl : public PhoneClient, public SessionObserver {
 public:
  // A token reply with a stream type this build cannot stream.
  static constexpr int kErrorNoBackend = -2;

  explicit PhoneClientImpl(PhoneClientDeps deps = {});
  ~PhoneClientImpl() override;

  // PhoneClient
  void destroyDeferred() override;
  void start(PhoneConfig& config) override;
  void stop() override;
  int getStreamType() const override { return streamType_.load(); }
  void setVideoSink(VideoRenderSink* sink) override;
  void setSessionObserver(SessionObserver* observer) override;
  void sendSwipe(int action, int x, int y, int width, int height, int swipe) override;
  void sendKeyCode(int action, int code) override;
  void sendKeyCode(int code) override;
  void volumeUp() override { sendKeyCode(24); }
  void volumeDown() override { sendKeyCode(25); }
  void sendTouchEvent(int action, int x, int y, int width, int height) override;
  void sendMultiEvent(std::string key, int action, int x, int y, int width, int height) override;
  void setVideoLevel(int resolution, int fps, int bitrate) override;
  void screenshot(bool local) override;
  void sendInputText(const std::string& text) override;
  void sendInputText(const std::string& podId, const std::string& text) override;
  void enableAudio(bool enable) override;
  void enableVideo(bool enable) override;
  void enableBlow(bool enable) override;
  void shake() override;
  void startVideoCapture(int cameraId) override;
  void stopVideoCapture() override;
  void publishStream(int type) override;
  void unPublishStream(int type) override;
  void sendCommand(const std::string& cmd) override;
  void startInjectVideoStream(const std::string& file, bool isLoop) override;
  void stopInjectVideoStream() override;
  void InjectVideoStats() override;
  void startAudioCapture(int microphoneId) override;
  void stopAudioCapture() override;
  int getCameraCount() override;
  bool getCameraInfo(int index, std::string& name, std::string& id) override;
  int getMicrophoneCount() override;
  bool getMicrophoneInfo(int index, std::string& name, std::string& id) override;
  void pauseEventSync() override;
  void resumeEventSync() override;
  void startAudioCaptureByDeviceId(const std::string& deviceId) override;

  // SessionObserver: the session's events
  void onWSStatus(const std::string& status) override;
  void onConnected() override;
  void onDisconnected() override;
  void onClose() override;
  void onScreenChange(int width, int height, int rotation) override;
  void onClipboardMessage(const std::string& text) override;
  void onFirstVideoFrame() override;
  void onNetworkQuality(const std::string& statsJson) override;
  void onIdleTimeout() override;
  void onError(int error, const std::string& msg) override;
  void onErrorForAttempt(int error, const std::string& msg, const std::string& eventUid, int streamType) override;
  void onRoomError(int error) override;
  void onCameraChanged(bool isFront, bool isOpen) override;
  void onMicrophoneChanged(bool isOpen) override;
  void onInjectVideoStreamResult(const std::string& action, bool result, int code, const std::string& msg) override;
  void onInjectVideoStats(const std::string& path) override;
  void onVideoCaptureResult(int code, const std::string& msg) override;
  void onAudioCaptureResult(int code, const std::string& msg) override;
  void onImeInputState(bool isOpen, int option) override;
  void onTokenWillExpire() override;
  void onAdbCommandResult(const std::string& result) override;
  void onFirstVideoFrameWithData(const std::string& eventUid, const std::string& data) override;

  // Signalling thread: a message to the phone, or into the pre-session queue.
  void sendMessage(const std::string& json, bool groupFlag);
  void sendUserMessage(const std::string& podId, const std::string& text);
  // One sensor message, on the calling thread.
  void shake(float x, float y, float z, const std::string& sensorType);
  void flushPreClientOut();

  static int liveClients();
  // Messages waiting for a session.
  size_t queuedMessages() const { return preSessionQueue_.size(); }

 private:
  using Task = std::function<void()>;

  // Threads and scopes
  void postClientTask(Task fn);
  Task timerCallback(const CallbackScope& scope, Task fn);
  bool onSignalingThread() const;
  bool ignoredWhileDestroying(const char* callback) const;
  PhoneConfig configCopy() const;
  std::shared_ptr<PhoneSession> currentSession() const;
  std::shared_ptr<std::atomic<bool>> attemptToken() const;
  // Under the observer mutex, when an observer is set.
  void forward(const std::function<void(SessionObserver&)>& call);

  void stopHere();
  void setVideoSinkHere(VideoRenderSink* sink);

  // Token request and back-end choice
  void reqRepplyToken();
  void onApplyTokenCompletion(bool ok, unsigned code, const std::string& body, const std::string& sentEventUid,
                              int64_t sentWallMs, int64_t sentSteadyMs);
  void handleApplyTokenResponse(const std::string& body, PhoneConfig cfg);
  void releaseSessionLater(std::shared_ptr<PhoneSession> session);
  void postSessionStop(std::shared_ptr<PhoneSession> session);
  void armFirstFrameWatchdog(int64_t& wallMs, int64_t& steadyMs);
  void applySession(int type, TokenReply reply, const PhoneConfig& cfg, int64_t wallMs, int64_t steadyMs);
  void wire(const std::shared_ptr<PhoneSession>& session, int type, const TokenReply& reply);
  bool storeSession(const std::shared_ptr<PhoneSession>& session);

  // Events, watchdogs, monitor
  void handleFirstFrame(const std::string& detail);
  void handleErrorForAttempt(int code, const std::string& msg, const std::string& eventUid, int type);
  void armIdleWatchdog();
  void idleTick();
  void firstFrameWatchdogFired();
  void reportRtcMonitor(int result, int64_t judgeTimeMs, const std::string& detail, int64_t timeoutMonoMs, int code);
  void postMonitorReport(std::string body, int result);
  void removeTimerTask(std::atomic<int>& id);

  // Input
  void postMessage(std::function<std::string()> build, const char* logName = nullptr);
  void sendHeld(const std::vector<std::string>& texts);
  bool takesBatches() const;
  void armHoldTimer(int64_t sequence);
  PhoneSession::VideoPoint mapPoint(PhoneSession& session, int x, int y, int width, int height) const;
  void shakeStep(int step);

  // Diagnostics registration first: it brackets the whole life.
  const uint64_t diagnosticsSeq_;
  rtc::TaskThread* const signaling_;
  ClientTime* const time_;
  AsyncCurlClient* const http_;
  const SessionFactory sessions_;
  const input::Draw draw_;
  const std::function<bool(const std::string&, int)> isEventSyncMaster_;

  mutable std::mutex configMutex_;
  PhoneConfig config_;
  CallbackScope clientScope_;
  CallbackScope idleScope_;
  CallbackScope firstFrameScope_;
  std::atomic<bool> stopped_{false};
  mutable std::mutex sessionMutex_;
  std::shared_ptr<PhoneSession> session_;
  std::atomic<VideoRenderSink*> videoSink_{nullptr};
  PreSessionQueue preSessionQueue_;
  std::recursive_mutex observerMutex_;
  SessionObserver* observer_ = nullptr;
  std::shared_ptr<std::atomic<bool>> attemptToken_;
  std::atomic<int> idleTimerId_{0};
  std::atomic<int> firstFrameTimerId_{0};
  std::atomic<int64_t> lastActivitySec_{0};
  std::atomic<int64_t> joinRoomTimeMs_{0};
  std::atomic<int> streamType_{0};
  std::atomic<bool> monitorReported_{false};
  std::mutex monitorMutex_;
  std::string monitorAttemptUid_;
  std::string pendingCloseDetail_;
  // Input state: signalling thread only, lives as long as the client.
  TouchCoalescer touches_;
  MultiPointerState pointers_;
  AsyncCurlLifecycleGuard httpOwner_;
  std::atomic<bool> destroying_{false};
};

}  // namespace corvane
