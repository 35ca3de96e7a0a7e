#pragma once

#include <json/value.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/PhoneSession.h"
#include "client/SessionHooks.h"
#include "core/media/VideoSinkWebrtc.h"
#include "corvane/PhoneConfig.h"
#include "corvane/VornAccessNetwork.h"
#include "corvane/VornClientEnvironment.h"
#include "rtc/DataChannel.h"
#include "rtc/PeerConnection.h"
#include "rtc/PeerConnectionObserver.h"
#include "vorn/VornAccessInfo.h"
#include "vorn/VornLeg.h"
#include "vorn/VornSignaling.h"
#include "vorn/link/VornLink.h"
#include "vorn/probe/VornEdgeRtt.h"
#include "vorn/stats/VornConnectStats.h"
#include "vorn/stats/VornIceDiagnostics.h"
#include "vorn/stats/VornSelectedPath.h"
#include "vorn/stats/VornSessionTotals.h"
#include "vorn/stats/VornStatsCollector.h"
#include "vorn/weaknet/DecodedDeliveryWatchdog.h"
#include "vorn/weaknet/LocalStats.h"

namespace rtc {
class TaskThread;
}

namespace corvane {

class Timer;
class VornConnectReporter;
class WeakTrackSink;
namespace weaknet {
class Runtime;
}
class WeakEvidenceObserver;
class MacVideoCapture;
class LocalVideoTrack;
class LocalAudioTrack;

// The stream-type-4 session: one WebRTC connection to the service's streaming
// edge per connect round, opened by one HTTP session create (complete offer
// out, complete answer back), carrying the phone's screen in tiers, its sound,
// the optional camera and microphone, and the control data channel.
//
// Threads: the leg's work runs on its shard's task thread; the connection's
// observer callbacks come on the WebRTC signalling thread and only record,
// read references under stateMutex_ and post; timers fire on the SDK timer and
// post. Every posted task holds a weak (or, for its run, strong) reference and
// checks stopped_/closing_/terminated_ first. Lock order: captureMutex_ before
// stateMutex_; no other two are held together, none across a WebRTC call.
class VornRtcClient : public PhoneSession,
                      public VornLeg,
                      public VornLegControl,
                      public rtc::PeerConnectionObserver,
                      public rtc::DataChannelObserver,
                      public std::enable_shared_from_this<VornRtcClient> {
 public:
  struct FirstFrameObservation {
    int64_t roundStartMs = 0;
    int64_t frameAtMs = 0;
    int64_t frameSteadyMs = 0;
    int64_t previewDemand = 0;
    std::string source;
  };
  struct GroupRoster {
    std::string revision;
    std::set<std::string> members;
    int64_t receivedAtMs = 0;
  };
  struct GroupReadiness {
    uint32_t count = 0;
    std::string membersHash;
    int64_t receivedAtMs = 0;
  };

  explicit VornRtcClient(const PhoneConfig& config, bool dataOnly = false);
  ~VornRtcClient() override;

  // PhoneSession.
  void initCallbackContext() override;
  void start(const std::string& a1, const std::string& a2, const std::string& a3, const std::string& a4,
             const std::string& accessInfo, const std::string& a6, const std::string& a7) override;
  void stop() override;
  void startVideoCapture(int cameraId) override;
  void publishStream(int) override {}
  void stopVideoCapture() override;
  void unPublishStream(int) override {}
  void setVideoSink(VideoRenderSink* sink) override;
  void setSessionObserver(SessionObserver* observer) override { sessionObserver_ = observer; }
  void sendMessage(const std::string& json, bool groupFlag) override;
  void sendUserMessage(const std::string& targetPad, const std::string& payload) override;
  void startAudioCapture(int microphoneId) override;
  void stopAudioCapture() override;
  int getCameraCount() override;
  bool getCameraInfo(int index, std::string& name, std::string& id) override;
  int getMicrophoneCount() override;
  bool getMicrophoneInfo(int index, std::string& name, std::string& id) override;
  void pauseEventSync() override;
  void resumeEventSync() override;
  int getEngineType() const override { return 4; }
  VideoPoint mapTouchToVideo(const TouchPoint& point) const override;
  RemoteDisplayInfo getRemoteDisplayInfo() const override;
  void sendMultiTouchEvent(const std::string&, int, int, int, int, int) override {}
  bool supportsGestureBatch() const override { return gestureBatchSupported_.load(); }
  void enableVideo(bool enable) override { enableVideoChecked(enable); }
  void enableAudio(bool enable) override;
  void startAudioCaptureByDeviceId(const std::string& deviceId) override;

  // VornLeg (signalling and the batcher).
  rtc::TaskThread* taskThread() const override;
  void onSessionAnswer(const VornSignaling::SessionResult& result, const VornSignaling::SessionRequest& request,
                       uint64_t generation) override;
  void sessionCreateSingle(const VornSignaling::SessionRequest& request, uint64_t generation) override;

  // VornLegControl (the phone client).
  void updateAccessInfo(const std::string& accessInfoBase64) override;
  void setFirstFrameTimer(int64_t startWallMs, int64_t startSteadyMs, int64_t timeoutMs) override;
  void noteFirstFrameTimerTimeout(int64_t steadyMs) override;
  Json::Value signalingDiagnostics() const override;

  // The owners' steering (batch preview, group control).
  void setInitialStreamTier(const std::string& tier);
  void setStreamTier(const std::string& tier);
  bool enableVideoChecked(bool enable);
  bool dataChannelOpen() const;
  void setPreview(bool preview) { preview_ = preview; }
  void setUseShardFactory(bool use) { useShardFactory_ = use; }
  void setPublishOffered(bool offered) { publishOffered_ = offered; }
  void setPreviewDemand(int64_t demand) { previewDemand_ = demand; }
  // The batch's token signing for this leg (wall ms); preloaded: signed again for it alone.
  void setPreviewSigningTimes(int64_t startWallMs, int64_t endWallMs, bool preloaded);
  void setOverlayVideoSink(VideoRenderSink* sink) override;
  void setRetainLastVideoFrame(bool retain) { frameSink_->setRetainLastFrame(retain); }
  void setOnNextVideoFrame(std::function<void()> callback);
  void setFailureCallback(std::function<void(int, const std::string&)> callback) { failureCallback_ = callback; }
  void setReconnectCallback(std::function<void()> callback) { reconnectCallback_ = std::move(callback); }

  // Group input (the group's data-room leg and the members' legs).
  GroupRoster groupRoster() const;
  GroupReadiness groupReadiness() const;
  bool supportsScopedGroupInput() const;
  bool sendGroupSelection(const std::string& revision, const std::set<std::string>& members);
  bool sendScopedGroupInput(const std::string& payload, const std::string& revision);
  bool sendScopedGroupInputTo(const std::string& target, const std::string& payload,
                              const std::string& restoreRevision, const std::set<std::string>& restoreMembers);
  void sendPrimaryGroupInput(const std::string& payload);
  bool sendRoomBroadcastDirect(const std::string& payload);

  // For the owners' checks and the tests.
  std::string tierSnap() const;
  std::string buildManifest() const;
  uint64_t shard() const { return shard_; }
  int round() const { return round_.load(); }
  int reconnectAttempts() const { return reconnectAttempts_.load(); }
  bool publishOffered() const { return publishOffered_.load(); }
  bool terminated() const { return terminated_.load(); }
  // Stopped, closing, terminated or being destroyed.
  bool shutDown() const { return stopped_ || closing_ || terminated_ || destroying_; }
  const std::string& padCode() const { return config_.padCode; }
  // The service refused the pad ("banned"): the leg ended for good.
  bool banned() const { return banned_.load(); }
  bool started() const { return started_.load(); }
  bool videoDemanded() const { return videoDemand_.load(); }
  // Wall ms of the last applied answer and of the last control-channel open; 0 = never.
  int64_t answerAppliedWallMs() const { return answerWallMs_.load(); }
  int64_t channelOpenedWallMs() const { return channelOpenWallMs_.load(); }
  bool firstFrameSeen() const { return firstFrameSeen_.load(); }
  VideoSinkWebrtc& frameSink() { return *frameSink_; }
  std::shared_ptr<rtc::PeerConnection> currentPeerConnection() const;
  size_t pendingOutSize() const;
  std::shared_ptr<FirstFrameObservation> firstFrameObservation() const;
  // The received video's totals over the whole session, every rebuild's connection included, as of now.
  VornSessionTotals::Figures sessionFigures() const;
  // Delays of the reconnect schedule may be drawn by a test.
  static void setRandomUnitForTests(std::function<double()> unit);
  // Legs of the process not yet destroyed; a leg outlives its owner until its connection is closed.
  static int liveLegs();
  // Waits at most `limit` until no stopped leg has its connection still to close; whether none has.
  static bool waitForPendingCloses(std::chrono::milliseconds limit);
  // Process-wide, for every leg's connect reports (the engine forwards them).
  static void setAccessNetwork(VornAccessNetwork network);
  static void setClientEnvironment(const VornClientEnvironment& environment);

  // The connection's and the control channel's callbacks (signalling thread).
  void onConnectionChange(rtc::PeerConnectionState state) override;
  void onIceConnectionChange(rtc::IceConnectionState state) override;
  void onIceGatheringChange(rtc::IceGatheringState state) override;
  void onTrack(std::shared_ptr<rtc::RtpTransceiver> transceiver) override;
  void onStateChange() override;
  void onMessage(const rtc::DataBuffer& buffer) override;

  // Whether channel is the leg's current weak-evidence channel (identity).
  bool isWeakEvidenceChannel(const rtc::DataChannel* channel) const;
  // A tier sink's frame (decode thread).
  void onTierFrame(WeakTrackSink& sink, const rtc::VideoFrame& frame);

 private:
  // Connect round and deadline.
  // The access information of a start: the caller's before the first start task, the task thread's after it.
  void takeStart(const VornAccessInfo& parsed, const std::string& accessInfo);
  void beginConnectRound();
  void scheduleConnectTimeout(int delayMs);
  void checkConnectTimeout();
  int64_t linkRttMs() const;
  // Connection, offer and session.
  void createPeerConnection();
  std::shared_ptr<rtc::PeerConnection> createPeerConnectionTransport();
  void startOffer();
  void onLocalOffer(uint64_t generation, const rtc::RtcError& error, const rtc::SessionDescription& offer);
  void onGatheringComplete(uint64_t generation);
  bool setAnswerSdp(const std::string& answer);
  void onRemoteDescriptionSet(uint64_t generation, const rtc::RtcError& error,
                              std::shared_ptr<VornIceDiagnostics> diagnostics);
  // Stop, teardown, reconnect.
  void stopInternal();
  void closePcGated(std::shared_ptr<rtc::PeerConnection> peer);
  // Stopped legs whose connection is still to close: +1 when a stop defers the close, -1 once it is done.
  static void countPendingClose(int delta);
  void closeCurrentConnection();
  void teardownSession() { teardownSession(accessInfo_); }
  // The session the access information `owner` created, as start replaces that information.
  void teardownSession(const VornAccessInfo& owner);
  void teardownWithClientStats(const std::string& path, const std::string& token, Json::Value stats,
                               std::function<void()> onDone);
  std::string deletePath() const { return deletePath(accessInfo_); }
  std::string deletePath(const VornAccessInfo& owner) const;
  void reconnectForFault(const std::string& why, bool markFailedVia, bool jitter);
  void scheduleReconnect(int64_t delayMs);
  void reconnect();
  void terminate(int code, const std::string& reason);
  void startStatsReport();
  void stopStatsReport();
  bool observeFirstFrame(int64_t roundStartMs, int64_t frameAtMs, int64_t frameSteadyMs, const std::string& source);
  void onFirstFrame(int width, int height, const std::string& source);
  // Control channel.
  void onChannelOpen(const std::shared_ptr<rtc::DataChannel>& channel);
  bool sendControl(const std::string& text, const std::shared_ptr<rtc::DataChannel>& channel);
  bool sendControl(const std::string& text);
  bool sendUserFrame(const std::string& frame);
  void flushPendingOut();
  void startHeartbeat();
  void stopHeartbeat();
  bool declareSend(const std::string& track, bool active);
  bool sendTrackState(const std::string& dir, const std::string& track, bool active);
  void handleInbound(const std::string& raw);
  void dispatchVornPayload(const std::string& payload, const std::string& from);
  void dispatchVornPayloadImpl(const std::string& payload, const std::string& from);
  // Weak network.
  void restartWeakNetwork(bool pathChanged);
  void stopWeakNetwork();
  void weakNetworkTick();
  void beginWeakSwitch(const std::string& track, uint64_t id);
  void changeWeakDemand(const std::string& track);
  void holdCandidate(WeakTrackSink& sink, const rtc::VideoFrame& frame);
  void acceptWeakCandidate(const std::shared_ptr<WeakTrackSink>& sink, const rtc::VideoFrame& frame);
  void deliverOnSink(WeakTrackSink& sink, const rtc::VideoFrame& frame);
  void acceptWeakStats(const rtc::StatsReport& report, int64_t round);
  void logWeakSample(const std::string& tier, const std::optional<weaknet::LocalStats>& local,
                     const std::shared_ptr<WeakTrackSink>& sink, uint64_t now, uint64_t lastFrameAt);
  // Tiers and sinks.
  void setEffectiveStreamTier(const std::string& tier);
  void applyVideoDemand(const std::shared_ptr<rtc::DataChannel>& channel, int attemptsLeft);
  void attachVideoSink();
  void retireSink(const std::shared_ptr<WeakTrackSink>& sink);
  void clearWeakSinks();
  // Token refresh and liveness.
  void scheduleTokenRefresh();
  void sendTokenRefresh();
  void onTokenRefreshed(bool ok, int status, const std::string& body);
  void startSilenceWatchdog();
  void livenessTick();
  // Capture.
  void startCameraCapture(int index, bool notify);
  void stopCameraCapture(bool notify);
  void startMicCapture(const std::string& deviceId, bool notify);
  void stopMicCapture(bool notify);
  static int userCameraId();
  static std::string userMicrophoneId();
  void startCameraCaptureInternal(int index, bool notify);
  void stopCameraCaptureInternal(bool notify);
  void startMicCaptureInternal(const std::string& deviceId, bool notify);
  void stopMicCaptureInternal(bool notify);
  void restoreCaptureSenders();
  void sendInjectionNotice(const char* type, bool isOpen);
  void detachSender(bool camera);
  // Statistics: the hooks the leg's statistics report through (VornLegStatsHook.cpp).
  void captureConnectStats(bool final);
  void resendConnectStats(bool force, bool followUp);
  void reportStats();
  void reportCameraSend(const std::shared_ptr<rtc::PeerConnection>& peer);
  void refreshSelectedPath(bool followUp);
  void startFirstFrameProbe();
  Json::Value finalClientStatsPayload(bool atClose);
  void observeIce(const std::string& event, const std::string& detail, int64_t value, bool flag);
  std::shared_ptr<VornConnectReporter> reporter();
  void onStatsSample(const VornStatsCollector::Sample& sample, const std::shared_ptr<rtc::PeerConnection>& peer,
                     int64_t roundStart, int round);
  void onPathSample(const VornStatsCollector::Sample& sample, int64_t roundStart, int round);
  void notePath(const std::string& path, int64_t rttMs, int64_t roundStart);
  void firstFrameProbeTick(int tick, bool healthPad);
  VornConnectStats::Round connectRound() const;

  // Helpers.
  bool inactive() const { return stopped_ || closing_ || terminated_; }
  void post(std::function<void(VornRtcClient&)> task, int delayMs = 0);
  int addTimer(int delayMs, int repeatMs, std::function<void(VornRtcClient&)> task);
  void removeTimer(std::atomic<int>& id);
  std::shared_ptr<rtc::DataChannel> controlChannelRef() const;
  void reportError(int code, const std::string& message);
  // The program hears once that the picture stopped (the path went silent or
  // a rebuild began) and once that it is back (the path or the channel again).
  void reportPathLost();
  void reportPathBack();
  const std::string& pad() const { return config_.padCode; }
  std::string senderId() const;

  // Identity and configuration.
  const PhoneConfig config_;
  const bool dataOnly_;
  const uint64_t shard_;
  std::atomic<bool> preview_{false};
  std::atomic<bool> useShardFactory_{false};
  std::atomic<bool> publishOffered_{true};
  bool weakDiagnostics_ = false;
  bool weakAutomatic_ = true;
  std::atomic<SessionObserver*> sessionObserver_{nullptr};
  std::function<void(int, const std::string&)> failureCallback_;
  std::function<void()> reconnectCallback_;
  Timer* const timer_;

  // Access on the service (task thread, and the caller's before the start task).
  VornAccessInfo accessInfo_;
  std::string uid_;
  // The access information's uid at start; read from any thread (null before start).
  std::shared_ptr<const std::string> senderId_;
  std::atomic<bool> started_{false};  // start has taken the access information
  std::string viewingSessionId_;
  std::string sessionLocation_;
  std::string sessionId_;
  std::string answerTracks_;
  long long curlLifecycle_ = 0;

  // Connect round (wall ms, 0 = not yet).
  std::atomic<int> round_{0};
  std::atomic<int64_t> roundStartWallMs_{0};
  std::atomic<int64_t> roundStartSteadyMs_{0};
  std::atomic<int64_t> startWallMs_{0};
  std::atomic<int64_t> startCalledWallMs_{0};
  std::atomic<int64_t> roundOfferSentWallMs_{0};
  std::atomic<int64_t> firstOfferSentWallMs_{0};
  std::atomic<int64_t> firstOfferReadyWallMs_{0};
  std::atomic<int64_t> offerStartWallMs_{0};
  std::atomic<int64_t> answerWallMs_{0};
  std::atomic<int64_t> connectedWallMs_{0};
  std::atomic<int64_t> channelOpenWallMs_{0};
  std::atomic<int64_t> subscribeWallMs_{0};
  std::atomic<int64_t> roundSubscribeWallMs_{0};
  std::atomic<int64_t> firstPaintWallMs_{0};
  std::atomic<int64_t> tierGrantedSteadyMs_{0};
  std::atomic<int64_t> admissionWaitStartMs_{0};
  std::atomic<int64_t> notBeforeWallMs_{0};
  std::atomic<int64_t> extraBudgetMs_{0};
  std::atomic<int64_t> mediaRttMs_{0};
  std::atomic<int64_t> signalRttMs_{0};
  std::atomic<int> roundAccessNetwork_{0};
  vornlink::FailedVia failedVia_;  // under stateMutex_
  std::string selectedPath_;       // under stateMutex_
  std::vector<std::string> answerCandidateAddrs_;  // under stateMutex_
  std::shared_ptr<VornSignaling::PendingCloseReport> pendingCloseReport_;  // task thread

  // Connection objects, replaced under stateMutex_.
  mutable std::mutex stateMutex_;
  std::shared_ptr<rtc::PeerConnection> peerConnection_;
  std::atomic<rtc::PeerConnection*> closingPeerConnection_{nullptr};
  std::atomic<uint64_t> pcGeneration_{0};
  std::shared_ptr<rtc::DataChannel> controlChannel_;
  std::shared_ptr<rtc::DataChannel> weakEvidenceChannel_;
  std::shared_ptr<WeakEvidenceObserver> weakEvidenceObserver_;
  const rtc::PeerConnection* weakEvidencePeerConnection_ = nullptr;
  std::shared_ptr<rtc::RtpTransceiver> audioTransceiver_;
  std::shared_ptr<rtc::RtpTransceiver> bigVideoTransceiver_;
  std::shared_ptr<rtc::RtpTransceiver> smallVideoTransceiver_;
  std::shared_ptr<rtc::RtpTransceiver> weakVideoTransceiver_;
  std::shared_ptr<rtc::RtpTransceiver> cameraTransceiver_;
  std::shared_ptr<rtc::RtpTransceiver> microphoneTransceiver_;
  std::shared_ptr<VornIceDiagnostics> iceDiagnostics_;
  Json::Value signalingDiagnostics_;
  VornEdgeRtt edgeRtt_;
  std::string streamTier_ = "big";
  std::string requestedStreamTier_ = "big";
  std::map<std::string, bool> announcedDemand_;
  GroupRoster groupRoster_;
  GroupReadiness groupReadiness_;

  // Video and display.
  const std::shared_ptr<VideoSinkWebrtc> frameSink_;
  std::atomic<bool> videoDemand_{true};
  std::atomic<int64_t> previewDemand_{0};
  std::atomic<int64_t> videoOpenSteadyMs_{0};
  const rtc::DataChannel* demandRetryChannel_ = nullptr;  // identity only; task thread
  bool videoPaused_ = false;                              // task thread
  mutable std::mutex weakSinkMutex_;
  std::map<std::string, std::shared_ptr<WeakTrackSink>> trackSinks_;
  std::string deliveringTier_ = "big";
  bool candidatePending_ = false;
  std::string candidateTier_;
  std::atomic<int> remoteWidth_{0};
  std::atomic<int> remoteHeight_{0};
  std::atomic<int> remoteRotation_{0};
  std::atomic<int> remoteNaturalWidth_{0};
  std::atomic<int> remoteNaturalHeight_{0};
  std::atomic<bool> firstFrameSeen_{false};
  bool firstFrameDelivered_ = false;
  std::atomic<int64_t> reopenWallMs_{0};
  std::atomic<bool> gestureBatchSupported_{false};
  VornSessionTotals sessionTotals_;

  // Lifecycle.
  std::atomic<bool> destroying_{false};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> internalStopped_{false};
  std::atomic<bool> closing_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> banned_{false};

  // Timers (task ids, 0 = none) and reconnect.
  std::atomic<int> connectTimeoutTask_{0};
  std::atomic<int> reconnectTask_{0};
  std::atomic<int> tokenRefreshTask_{0};
  std::atomic<int> silenceWatchdogTask_{0};
  std::atomic<int> statsReportTask_{0};
  std::atomic<int> heartbeatTask_{0};
  std::atomic<int> disconnectGraceTask_{0};
  std::atomic<bool> reconnectPending_{false};
  std::atomic<int> reconnectAttempts_{0};
  std::atomic<int64_t> reconnectGeneration_{0};
  std::atomic<int> peerConnectionState_{0};
  std::atomic<bool> pathLost_{false};
  // The channel whose opening told the program it is connected, under stateMutex_.
  std::weak_ptr<rtc::DataChannel> announcedChannel_;

  // Channel state.
  std::atomic<int64_t> lastInboundWallMs_{0};
  std::atomic<bool> openedWithVideoOff_{false};
  std::map<std::string, bool> declaredSendTracks_;  // task thread
  std::atomic<int> remoteTrackState_[3] = {{-1}, {-1}, {-1}};  // big, small, weak
  std::atomic<int> remotePublisherPresent_{-1};
  std::atomic<bool> publisherStopped_{false};
  std::shared_ptr<VornConnectReporter> reporter_;  // created once, under stateMutex_
  VornSelectedPath pathQuery_;
  uint32_t statsTicksWithoutObserver_ = 0;  // task thread
  mutable std::mutex pendingOutMutex_;
  std::deque<std::pair<int64_t, std::string>> pendingOut_;
  std::mutex sendMutex_;

  // First-frame timer (under stateMutex_) and observation.
  int64_t firstFrameTimerStartMs_ = 0;
  int64_t firstFrameTimerDeadlineMs_ = 0;
  int64_t firstFrameTimerBudgetMs_ = 0;
  int64_t firstFrameTimerFiredMs_ = 0;
  VornConnectStats::PreviewSigning previewSigning_;  // under stateMutex_
  std::shared_ptr<FirstFrameObservation> firstFrameObservation_;  // atomic loads and stores

  int refreshFailures_ = 0;  // task thread

  // Liveness (SDK timer thread only).
  int silenceStrikes_ = 0;
  int64_t lastSilenceWallMs_ = 0;
  std::atomic<bool> weakHold_{false};

  // Weak-network runtime (task thread).
  std::unique_ptr<weaknet::Runtime> weakRuntime_;
  uint64_t weakGeneration_ = 0;
  std::atomic<int> weakTickTask_{0};
  bool weakStatsPending_ = false;
  weaknet::DecodedDeliveryWatchdog weakWatchdog_;
  std::string weakPathId_;
  uint64_t candidateId_ = 0;  // under weakSinkMutex_

  // Camera and microphone.
  std::mutex captureMutex_;
  bool cameraCaptured_ = false;
  int cameraIndex_ = -1;
  std::unique_ptr<MacVideoCapture> camera_;
  std::shared_ptr<LocalVideoTrack> cameraTrack_;
  std::atomic<bool> microphoneCaptured_{false};
  std::string capturedMicrophoneId_;
  std::shared_ptr<LocalAudioTrack> microphoneTrack_;
  std::atomic<bool> recordingHeld_{false};
};

}  // namespace corvane
