/*
 * Ties the parts of a streaming session together: peer connection client, data channels, access
 * request, statistics, reports, stream switching and probe. It hands itself to those parts as
 * their observer or host, so their callbacks come in through the overridden methods and are handed
 * on to the worker thread through Post. State touched by several threads is atomic or has its own
 * mutex, while the plain members belong to the worker. Init must come before anything that posts,
 * because it sets the weak pointer each posted task is tied to. Events leave through TriggerEvent,
 * and Stop releases the parts and leaves the session CLOSED.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/connection/session_component_base.h"
#include "core/datachannel/custom_data_channel.h"
#include "core/datachannel/data_channel_mgr.h"
#include "core/datachannel/i_data_channel_host.h"
#include "core/media/video_frame_observer.h"
#include "core/monitoring/perf_value_collector.h"
#include "core/monitoring/velk_report_manager.h"
#include "core/network/access_params.h"
#include "core/network/access_request.h"
#include "core/network/cancellable_task.h"
#include "core/network/i_access_transport.h"
#include "core/network/websocket_client.h"
#include "core/peer/peer_connection_client.h"
#include "core/peer/peer_connection_observer.h"
#include "core/probe/probe_session_delegate.h"
#include "core/session/cursor_image_cache.h"
#include "core/session/fps_boost_strategy.h"
#include "core/session/multi_stream_switcher.h"
#include "core/session/session_event.h"
#include "core/session/ssrc_instance_mapper.h"
#include "core/session/switch_frame_watches.h"
#include "core/session/velk_session_config.h"
#include "rtc/TaskThread.h"
#include "utils/server_session.h"

namespace velksdk {

namespace probe {
class GlobalProbeManager;
}

// One cloud-rendering session from access to close. Every operation runs on
// the session's worker thread; WebRTC callbacks only record and post there.
// Must be owned by a shared pointer before Init.
class SessionCore : public SessionComponentBase,
                    public PeerConnectionObserver,
                    public IDataChannelMgrObserver,
                    public PerfValueCollector::Observer,
                    public probe::IProbeSessionDelegate,
                    public ISwitchHost,
                    public std::enable_shared_from_this<SessionCore> {
 public:
  // Init sets INIT and Stop sets CLOSED, after which a further Stop is logged and ignored. The
  // names for logs are kept separately in state_strings.
  enum State { INIT = 0, INITED, CONNECTED, PENDING_RECONNECT, RECONNECTION, CLOSED };
  static const std::map<State, std::string> state_strings;

  // wallClock: milliseconds since the epoch for every time the session takes
  // and reports; empty means the system clock.
  SessionCore(const std::string& sessionId, std::optional<VelkSessionConfig> config,
              rtc::TaskThread* workerThread, WallClockMs wallClock = {});
  // Only logs; cancelling tasks, closing the client and telling the observer are the work of Stop.
  ~SessionCore() override;

  // Resets the launch times, flags, summaries and reconnection count, then creates a new client
  // and channels. The collector and the report manager are not made here but in the constructor.
  void Init();
  // Taken as a weak pointer, so the caller has to keep the client alive for as long as the session
  // should use it.
  void SetWebSocketClient(std::weak_ptr<WebSocketClient> client);
  // The session shares ownership of the observer, and Stop does not release it: it goes when
  // another one or null is set, or with the session. Without an observer, events are dropped with
  // a log line.
  void SetObserver(std::shared_ptr<Session::Observer> observer);
  void Access(std::unique_ptr<AccessParams> params);
  void Start(const std::string& serverSession);
  // Call on the worker thread, as it resets members that have no lock of their own. The reason
  // becomes the data of the STATE_CLOSED event.
  void Stop(const std::string& reason);
  std::string GetRequestId() const;
  // Reads a plain member without a lock, so the answer can be relied on only on the worker thread.
  State GetState() const { return state_; }
  // The instance each receive SSRC shows, as "ssrc->id, ..."; safe from any thread.
  std::string GetSsrcMappingString();

  void SendKmMessage(const std::string& msg);
  void SendAckMessage(const std::string& msg);
  void SendAckMessage(const std::string& msg, const std::vector<std::string>& instanceIds);
  bool SendCloudDeviceMessage(const std::string& msg);
  std::shared_ptr<CustomDataChannel> CreateCustomDataChannel(
      int port, std::shared_ptr<CustomDataChannel::Observer> observer, const std::string& type);
  std::shared_ptr<CustomDataChannel> CreateDataChannelWithLabel(
      const std::string& label, std::shared_ptr<CustomDataChannel::Observer> observer);
  void SetRemoteVideoFrameObserver(std::shared_ptr<VideoFrameObserver> observer);
  bool SetRemoteAudioPlaybackEnabled(bool enabled);
  bool IsRemoteAudioPlaybackEnabled() const;
  // Local media, forwarded to the client (session_core_media.cpp).
  bool EnableLocalCamera(const VideoConfig& config);
  void DisableLocalCamera();
  bool IsLocalCameraEnabled() const;
  bool ApplyVideoEncoderConfig(int maxBitrateBps, int maxFps);
  std::vector<VideoDeviceInfo> GetAvailableCameraDevices() const;
  bool EnableLocalMicrophone();
  void DisableLocalMicrophone();
  bool IsLocalMicrophoneEnabled() const;
  bool EnableLocalMicrophoneWithConfig(const std::string& deviceId);
  std::vector<AudioDeviceInfo> GetAvailableMicrophoneDevices() const;

  // Multi-stream: shows these instances on the receive streams.
  void SwitchStreamingInstances(const std::vector<std::string>& instanceIds);

  // The passive probe: a session given a manager registers with it once connected.
  void SetProbeConfig(bool enable, const std::string& domain,
                      std::weak_ptr<probe::GlobalProbeManager> manager);
  // probe::IProbeSessionDelegate (any thread).
  std::string GetSessionId() const override { return session_id_; }
  std::string GetCurrentZone() const override;
  void ReportProbeQuality(const ProbeQualityReport& report) override;

  // report decides only whether the log line also goes to the report manager; the observer gets
  // the event either way. CLIENT_STATS is not reported even when report is true.
  void TriggerEvent(Session::Event event, const std::string& data, bool report);
  // Does nothing once Stop has released the report manager.
  void ReportLog(const std::string& line);
  int GetExpectedTrackCount() const;

  // PeerConnectionObserver (WebRTC threads).
  void OnLocalDescription(rtc::SdpType type, const std::string& sdp) override;
  void OnRemoteDescription() override;
  void OnIceConnected() override;
  void OnIceDisconnected() override;
  void OnIceFailed() override;
  void OnPeerFailed() override;
  void OnPeerConnected() override;
  void OnPeerDisconnected() override;
  void OnSetSdpFailed(const std::string& reason) override;
  void ReportPeerEvent(const std::string& text) override;
  void OnFirstFrameRendered(const std::string& instanceId, int width, int height) override;
  void OnFirstAudioPacketReceived() override;
  void OnFirstVideoPacketReceived(const std::string& instanceId) override;
  void OnSwitchFirstFrame(const std::string& instanceId, uint32_t ssrc) override;
  void OnSsrcMapped(const std::string& instanceId, uint32_t ssrc) override;

  // PerfValueCollector::Observer (signalling thread).
  void OnCollect(std::shared_ptr<const PerfValueSnapshot> snapshot) override;
  // Null after Init and after Stop until statistics are next collected, so callers must check. The
  // snapshot is const and shared, and a caller may keep it while newer ones replace it here.
  std::shared_ptr<const PerfValueSnapshot> LastSnapshot() const { return last_snapshot_; }

  // ISwitchHost (worker thread).
  bool IsConnectedAndReady(const char* caller) override;
  bool IsMultiStream() const override;
  bool SendSwitchRequest(const std::string& message) override;
  void MarkSsrcInvalid(uint32_t ssrc) override;
  void UpdateInstanceIdBySsrc(uint32_t ssrc, const std::string& instanceId) override;
  void SetSsrcInstanceMapping(const std::string& instanceId, uint32_t ssrc) override;
  void ReportSwitchEvent(const std::string& code, const std::string& result, const std::string& detail,
                         double consumeMs, int seq) override;
  void SwitchCompleted(const std::string& data) override;
  void RegisterSwitchFrameWatch(uint32_t seq, const std::vector<std::pair<std::string, uint32_t>>& opens) override;
  std::shared_ptr<CancellableTaskHandle> PostDelayed(std::function<void()> task, int delayMs) override;
  // Uses the same clock as the reports, so a clock passed to the constructor also governs the
  // times the switcher takes.
  int64_t NowMs() override { return WallNowMs(); }

  // IDataChannelMgrObserver (signalling thread).
  void OnPushMessage(const std::string& label, Json::Value& message,
                     const std::string& instanceId) override;
  void OnAllDataChannelsOpened() override;

  static constexpr int kDataChannelsDeadlineMs = 10000;
  static constexpr int kStreamingFallbackMs = 4000;
  static constexpr int kNoVideoCheckMs = 10000;
  // Delay of the attempt-th reconnection (1-based), jittered by gen.
  static int CalculateReconnectDelay(int attempt, int baseDelayMs, uint32_t draw);

 private:
  static const char* StateName(State state);
  PeerConnectionConfig BuildPeerConnectionConfig() const;
  void CreateClientAndChannels();
  bool ReadyForSends() const;
  // Logs why not.
  bool CheckReadyForSends(const char* operation) const;
  // Calls wall_clock_ when it is set, since calling an empty std::function would throw, and
  // otherwise reads the system clock. The result is wall time, which can jump when the system
  // clock is adjusted.
  int64_t WallNowMs() const;
  // Without access parameters the answer is SINGLE, so it can be asked before Access.
  int AccessType() const;

  // Negotiation.
  void DoInit();
  void HandleLocalDescription(rtc::SdpType type, const std::string& sdp);
  std::string CreateClientSession(rtc::SdpType type, const std::string& sdp) const;
  void DoConnectHttp(const std::string& clientSession);
  void HandleAccessResponse(const AccessResponse& response);
  void HandleRemoteDescription();

  // Connection.
  static bool CheckAndUpdateEventFlag(std::atomic<bool>& flag);
  void HandleIceConnected(int64_t costMs);
  void HandleAllDataChannelsOpened();
  void NotifyConnectedIfReady();
  void SendSetSyncList();
  void SetSyncList(const std::vector<std::string>& ids);
  void HandleConnectionFailure(const std::string& reason);
  void DoReconnect();
  void CleanupClientForReconnect();
  void ClearConnectionEventFlags();
  void ArmDataChannelsDeadline();
  void StreamingStarted();
  void RegisterWithProbe();
  void UnregisterFromProbe();
  // Push messages.
  void HandlePushMessage(const std::string& label, const Json::Value& message,
                         const std::string& instanceId);
  void HandlePushMessageFirst(const std::string& label, const Json::Value& message);
  void HandlePushMessagePerInstance(const std::string& label, const Json::Value& message,
                                    const std::string& instanceId);
  void TriggerInstanceEvent(const std::string& instanceId, Session::Event event, const std::string& data);
  void OnReceiveHbMsg(const Json::Value& message);
  bool HandleHeartBeatResponse(const Json::Value& message);
  bool HandleDisconnectResponse(const Json::Value& message);
  void OnReceiveAckMsg(const Json::Value& message);
  void OnReceiveCdMsg(const Json::Value& message);
  void OnReceiveSvrMsg(const Json::Value& message);
  void OnReceiveCloudDeviceMsg(const Json::Value& message);

  // Reports.
  void SetUpCommonReportFields();
  void ReportServerSessionFields();
  void ReportCustomEvent(const std::string& code, double consumeMs, int i1);
  void ReportReconnectAttempt(const std::string& reason);
  void ReportConnectionEvent(const std::string& code, const std::string& result, int64_t costMs, bool first);
  std::shared_ptr<VelkReportManager> ReportManager() const;
  // Launch costs.
  int64_t CostSinceIceConnected() const;
  void HandleFirstFrameRendered(const std::string& instanceId, int width, int height, int64_t cost);
  void HandleFirstAudioPacketReceived(int64_t cost);
  void HandleFirstVideoPacketReceived(const std::string& instanceId, int64_t cost);
  void StreamingStartedStep(int64_t cost);
  std::string BuildStreamingStartedEventData() const;
  void ReportFirstFrameSummary();
  void ReportFirstPacketSummary();
  struct TrackLaunchRecord {
    std::string instance_id;
    int64_t cost_ms = 0;
  };
  // Init starts a launch afresh by assigning a new LaunchSummary, which empties the records, lets
  // go of the task handle and sets reported back to false in one step. A field added here is reset
  // with them as long as it has a default.
  struct LaunchSummary {
    std::vector<TrackLaunchRecord> records;
    std::shared_ptr<CancellableTaskHandle> task;
    bool reported = false;
  };
  // The summary, its event code and its log prefix are arguments, so one routine can serve both
  // the first frame and the first packet.
  void ReportLaunchSummary(LaunchSummary& summary, const char* eventCode, const char* logPrefix);
  // Stop calls this before it resets the report manager; later the summaries would have nowhere to
  // go.
  void ReportPendingSummaries();
  // Statistics.
  void StartStatistics();
  void ScheduleFpsRestore();
  void HandleCollect(const std::shared_ptr<const PerfValueSnapshot>& snapshot);
  void NotifyPerfStats(const PerfValueSnapshot& snapshot);
  void SendHeartBeat(const std::shared_ptr<const PerfValueSnapshot>& snapshot);
  void HandleSwitchAnswer(const Json::Value& message);

  // A delay of 0 queues the task at once rather than running it in place, even when called on the
  // worker. The task runs only if the session still exists, and the session is kept alive for the
  // length of the call.
  std::shared_ptr<CancellableTaskHandle> Post(rtc::Location where, std::function<void()> task,
                                              int delayMs = 0);

  // Not owned, so the thread has to outlive the session. With a null thread, Post still returns a
  // handle but the task never runs.
  rtc::TaskThread* const worker_thread_;
  // The report manager is given a copy of this clock, so that its times and the session's agree.
  const WallClockMs wall_clock_;
  // Guards observer_ and is not held while the observer is called.
  mutable std::mutex observer_mutex_;
  std::shared_ptr<Session::Observer> observer_;
  // Fixed for the life of the session. When empty, one track is expected and the client gets a
  // default configuration.
  const std::optional<VelkSessionConfig> config_;
  // Empty until Init, and it cannot be filled in the constructor, where no shared pointer owns the
  // object yet.
  std::weak_ptr<SessionCore> weak_self_;
  State state_ = INIT;
  bool data_channels_opened_ = false;

  // Set on WebRTC threads, read on the worker.
  std::atomic<bool> ice_connected_flag_{false};
  std::atomic<bool> ice_disconnected_flag_{false};
  std::atomic<bool> ice_failed_flag_{false};
  std::atomic<bool> peer_connected_flag_{false};
  std::atomic<bool> peer_failed_flag_{false};
  std::atomic<bool> peer_disconnected_flag_{false};
  std::atomic<bool> first_video_packet_{false};
  std::atomic<bool> first_packet_callback_{false};
  std::atomic<bool> video_seen_{false};
  // The first video packet of the current connection was handled (worker thread).
  bool connection_video_packet_ = false;
  bool streaming_started_ = false;
  int64_t streaming_cost_ms_ = 0;
  // Init puts this and start_ms_ back to 0, so a time from an earlier launch is not carried over.
  std::atomic<int64_t> ice_connected_ms_{0};
  std::atomic<int64_t> start_ms_{0};

  // Use CancelTask to call off any of these four. Resetting the pointer alone does not stop the
  // task, because the posted closure holds its own copy of the handle.
  std::shared_ptr<CancellableTaskHandle> streaming_fallback_task_;
  std::shared_ptr<CancellableTaskHandle> no_video_check_task_;
  std::shared_ptr<CancellableTaskHandle> data_channels_deadline_task_;
  std::shared_ptr<CancellableTaskHandle> reconnect_task_;

  // Null before Init and after Stop, so code that can run at such times checks it first, as the
  // frame watch callback does.
  std::shared_ptr<PeerConnectionClient> client_;
  // Built on client_, and released before the client is closed.
  std::shared_ptr<DataChannelMgr> datachannel_mgr_;
  std::shared_ptr<VideoFrameObserver> video_frame_observer_;
  std::unique_ptr<AccessParams> access_params_;
  std::shared_ptr<AccessRequest> access_request_;
  // What GetRequestId returns as long as server_session_ is missing or carries an empty id.
  std::string request_id_;
  std::optional<ServerSession> server_session_;
  int64_t init_ms_ = 0;

  // Init sets this to 0, while CalculateReconnectDelay counts from 1.
  int reconnect_attempts_ = 0;
  const int max_reconnect_attempts_ = 3;
  const int reconnect_base_delay_ms_ = 500;
  bool is_reconnecting_ = false;

  std::mutex transport_mutex_;
  std::weak_ptr<WebSocketClient> websocket_client_;
  std::shared_ptr<IAccessTransport> access_transport_;
  uint64_t lifecycle_id_ = 0;

  // Guards the SSRC mapping between WebRTC threads and the worker; taken
  // before the mapper's own mutex.
  std::mutex switch_mutex_;
  // Shared by reference with switcher_, so code outside the switcher must take switch_mutex_ as
  // well, as Stop does to clear it.
  SsrcInstanceMapper ssrc_mapper_;

  // Mutable so that the const method ReportManager can lock it.
  mutable std::mutex report_mutex_;
  std::shared_ptr<VelkReportManager> report_manager_;
  // Made in the constructor and released by Stop. The input delay callback holds it weakly and so
  // does not prolong its life.
  std::shared_ptr<PerfValueCollector> perf_collector_;
  int stats_interval_ = 1;
  int stats_counter_ = 1;
  // Replaced as a whole, not changed in place, so the frame watches can hold on to the one they
  // were given.
  std::shared_ptr<const PerfValueSnapshot> last_snapshot_;
  std::vector<std::string> subscribed_instance_ids_;
  std::atomic<bool> first_frame_flag_{false};
  LaunchSummary first_frame_summary_;
  LaunchSummary first_packet_summary_;
  // Null when the strategy is disabled, so each use needs a check.
  std::unique_ptr<FpsBoostStrategy> fps_boost_;
  // Keeps references to switch_mutex_ and ssrc_mapper_. It must stay declared below them, so that
  // they are built before it and destroyed after it.
  MultiStreamSwitcher switcher_;
  // Its callbacks read client_, last_snapshot_ and the report manager, which are declared above
  // and therefore outlive it.
  SwitchFrameWatches switch_frame_watches_;

  bool probe_enabled_ = false;
  std::string probe_domain_;
  // Weak, so a session does not keep the manager alive; lock it and check for null before each
  // use.
  std::weak_ptr<probe::GlobalProbeManager> probe_manager_;
  // Mutable so that const methods can lock it too.
  mutable std::mutex probe_mutex_;
  std::string probe_zone_;  // read by the probe manager's threads

  std::string first_instance_id_;
  CursorImageCache cursor_image_cache_;
  std::string heartbeat_token_;
  uint32_t negotiation_round_ = 0;
};

}  // namespace velksdk
