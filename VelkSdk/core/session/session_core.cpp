/*
 * Builds a session, brings it to its starting state, takes it down again and delivers its events.
 * The constructor makes the parts that need no connection, such as the collector and the report
 * manager; Init sets the weak self pointer that posted tasks depend on, then creates the client
 * and its data channels. Stop cancels pending work, sends the outstanding reports while there is
 * still a manager to take them, releases the parts and only then announces the close. TriggerEvent
 * and ReportLog work on copies of shared pointers taken under a lock, so neither holds a mutex
 * while calling out.
 */
#include "core/session/session_core.h"

#include <chrono>

#include "core/monitoring/global_report_scheduler.h"
#include "core/session/safe_post.h"
#include "logger/log_utils.h"
#include "utils/json_reader.h"

namespace velksdk {

namespace {

// The type of a cloud message given as text, "?" when it names none.
std::string MessageType(const std::string& text) {
  // The object check has to come before the lookup of "type", because JsonCpp rejects a member
  // lookup on an array or a number.
  Json::Value message;
  if (!JsonReader::Parse(text, &message) || !message.isObject() || !message["type"].isString()) return "?";
  return message["type"].asString();
}

}  // namespace

// A new State needs an entry here too, or StateName gives "UNKNOWN" for it.
const std::map<SessionCore::State, std::string> SessionCore::state_strings = {
    {INIT, "INIT"},           {INITED, "INITED"},         {CONNECTED, "CONNECTED"},
    {PENDING_RECONNECT, "PENDING_RECONNECT"}, {RECONNECTION, "RECONNECTION"}, {CLOSED, "CLOSED"},
};

// The switcher and the frame watches get the session as a plain reference or this, which holds
// because they are its own members and end with it. Tasks the watches schedule go through Post, so
// they are dropped once the session is gone.
SessionCore::SessionCore(const std::string& sessionId, std::optional<VelkSessionConfig> config,
                         rtc::TaskThread* workerThread, WallClockMs wallClock)
    : SessionComponentBase("SessionCore", sessionId),
      worker_thread_(workerThread),
      wall_clock_(std::move(wallClock)),
      config_(std::move(config)),
      switcher_(*this, switch_mutex_, ssrc_mapper_, log_tag_),
      switch_frame_watches_(
          SwitchFrameWatches::Host{
              [this](std::function<void()> task, int delayMs) { return Post("SettleSwitchFrameWatch", std::move(task), delayMs); },
              [this](uint32_t ssrc) {
                if (client_) client_->ArmSwitchFrameWatch(ssrc);
              },
              [this](const std::string& text, int noData) {
                if (auto manager = ReportManager()) manager->ReportCustomEvent("msr_switch_no_data", "", text, 0, 0, "", noData);
              },
              [this] { return last_snapshot_; },
              [this] { return WallNowMs(); }},
          log_tag_) {
  if (FpsBoostStrategy::IsEnabled()) fps_boost_ = std::make_unique<FpsBoostStrategy>(session_id_, worker_thread_);
  LogUtils::d(log_tag_, "SessionCore created");
  // Values outside 1 to 60 are ignored: 0 or 61 leaves the default of 1.
  if (config_ && config_->statsInterval >= 1 && config_->statsInterval <= 60) stats_interval_ = config_->statsInterval;
  perf_collector_ = std::make_shared<PerfValueCollector>(session_id_, worker_thread_);
  // Takes the member wall_clock_, since the wallClock parameter has already been moved from.
  report_manager_ = std::make_shared<VelkReportManager>(session_id_, GlobalReportScheduler::GetInstance(), wall_clock_);
  SetUpCommonReportFields();
}

int64_t SessionCore::WallNowMs() const {
  if (wall_clock_) return wall_clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

SessionCore::~SessionCore() { LogUtils::d(log_tag_, "~SessionCore"); }

// The returned pointer refers to text in the static map or to a literal, so it stays valid after
// the call.
const char* SessionCore::StateName(State state) {
  auto it = state_strings.find(state);
  return it == state_strings.end() ? "UNKNOWN" : it->second.c_str();
}

// Before Init the weak self pointer is empty, so a task posted then never runs. Cancelling the
// returned handle stops a task that has not started yet.
std::shared_ptr<CancellableTaskHandle> SessionCore::Post(rtc::Location where,
                                                     std::function<void()> task, int delayMs) {
  return PostSafeDelayedToWorkerThread(worker_thread_, where, delayMs, weak_self_, std::move(task));
}

int SessionCore::GetExpectedTrackCount() const {
  return config_ ? config_->concurrentStreamingInstances : 1;
}

int SessionCore::AccessType() const { return access_params_ ? access_params_->access_type : SINGLE; }

PeerConnectionConfig SessionCore::BuildPeerConnectionConfig() const {
  PeerConnectionConfig pc;
  if (config_) {
    pc.audio_enabled = config_->enable_audio;
    // Two or more concurrent instances override enable_audio: with 3 instances and audio enabled
    // in the config, the client is still created without audio.
    if (config_->concurrentStreamingInstances >= 2) {
      pc.nack_delay_opt = true;
      pc.shared_decoder_count = config_->shared_decoder_count;
      pc.audio_enabled = false;
    }
  }
  return pc;
}

void SessionCore::CreateClientAndChannels() {
  // shared_from_this throws when no shared pointer owns the session. The client must exist before
  // the channel manager, which is built on it.
  client_ = std::make_shared<PeerConnectionClient>(shared_from_this(), session_id_,
                                                   BuildPeerConnectionConfig());
  client_->Initialize();
  std::weak_ptr<SessionCore> weak = weak_self_;
  // Answers to acknowledged messages arrive on the signalling thread; the
  // collector takes them under its own lock.
  std::weak_ptr<PerfValueCollector> collector = perf_collector_;
  // A weak pointer, so an answer that arrives after Stop has released the collector is dropped.
  auto inputDelay = [collector](int64_t delayMs) {
    if (auto perf = collector.lock()) perf->SetInputDelay(delayMs);
  };
  datachannel_mgr_ = std::make_shared<DataChannelMgr>(
      session_id_, client_, inputDelay, shared_from_this(), worker_thread_,
      [weak](const std::string& line) {
        // The session owns the channel manager; a strong pointer in this callback would make the
        // two keep each other alive.
        if (auto self = weak.lock()) self->ReportLog(line);
      });
  datachannel_mgr_->CreateDefaultChannels();
}

void SessionCore::Init() {
  LogUtils::d(log_tag_, "Init()");
  // Comes first because Post and the callbacks made in CreateClientAndChannels copy this pointer.
  weak_self_ = weak_from_this();
  state_ = INIT;
  start_ms_ = 0;
  ice_connected_ms_ = 0;
  first_video_packet_ = false;
  first_packet_callback_ = false;
  first_frame_flag_ = false;
  video_seen_ = false;
  connection_video_packet_ = false;
  streaming_started_ = false;
  first_frame_summary_ = LaunchSummary();
  first_packet_summary_ = LaunchSummary();
  ClearConnectionEventFlags();
  reconnect_attempts_ = 0;
  is_reconnecting_ = false;
  reconnect_task_.reset();
  streaming_fallback_task_.reset();
  no_video_check_task_.reset();
  data_channels_deadline_task_.reset();
  switcher_.Reset();
  switch_frame_watches_.ClearSwitchFrameWatches();
  last_snapshot_.reset();
  CreateClientAndChannels();
}

void SessionCore::SetObserver(std::shared_ptr<Session::Observer> observer) {
  // TriggerEvent delivers through its own copy, so an event already under way can still reach the
  // previous observer after this returns.
  std::lock_guard<std::mutex> lock(observer_mutex_);
  observer_ = std::move(observer);
}

void SessionCore::Stop(const std::string& reason) {
  if (state_ == CLOSED) {
    const std::string line = "[STOP] ignored, already CLOSED, reason=" + reason;
    LogUtils::w(log_tag_, line);
    ReportLog(line);
    return;
  }
  const std::string line = std::string("[STOP] state=") + StateName(state_) + " reason=" + reason;
  LogUtils::i(log_tag_, line);
  ReportLog(line);
  CancelTask(reconnect_task_);
  if (fps_boost_) fps_boost_->Reset();
  is_reconnecting_ = false;
  CancelTask(streaming_fallback_task_);
  // A stopped session has nothing left to check for.
  CancelTask(no_video_check_task_);
  CancelTask(data_channels_deadline_task_);
  // Summaries and open switch batches are settled before the report manager, the client and the
  // SSRC mapping go away, as their results are still to be reported.
  ReportPendingSummaries();
  switcher_.SettleInflightBatchesOnExit("closed");
  switcher_.CancelTimeouts();
  switch_frame_watches_.ClearSwitchFrameWatches();
  last_snapshot_.reset();
  if (perf_collector_) perf_collector_->StopFetchingStats();
  // The client lets go of the video observer before the session drops its own reference.
  if (video_frame_observer_ && client_) client_->SetVideoObserver(nullptr);
  video_frame_observer_.reset();
  if (access_request_) {
    access_request_->Cancel();
    access_request_.reset();
  }
  perf_collector_.reset();
  datachannel_mgr_.reset();
  if (client_) client_->Close();
  client_.reset();
  {
    // Other threads may be fetching the manager through ReportManager; one that already has a copy
    // keeps it alive until done.
    std::lock_guard<std::mutex> lock(report_mutex_);
    report_manager_.reset();
  }
  {
    std::lock_guard<std::mutex> lock(switch_mutex_);
    ssrc_mapper_.Clear();
  }
  LogUtils::d(log_tag_, "Stop: cleared ssrc mapping");
  UnregisterFromProbe();
  // The observer hears of the close last, when the client, the channels and the mapping are
  // already gone.
  TriggerEvent(Session::STATE_CLOSED, reason, true);
  state_ = CLOSED;
}

std::string SessionCore::GetRequestId() const {
  // An id given by the server wins over the session's own; an empty one does not count.
  if (server_session_ && !server_session_->request_id.empty()) return server_session_->request_id;
  return request_id_;
}

void SessionCore::TriggerEvent(Session::Event event, const std::string& data, bool report) {
  std::shared_ptr<Session::Observer> observer;
  {
    // The lock covers just the copy, so an observer may call SetObserver from inside onEvent
    // without a deadlock.
    std::lock_guard<std::mutex> lock(observer_mutex_);
    observer = observer_;
  }
  const std::string name = EventName(event);
  if (!observer) {
    const std::string line = "TriggerEvent: observer is null, dropped " + name;
    if (event == Session::STATE_CLOSED) {
      LogUtils::d(log_tag_, line);
    } else {
      LogUtils::w(log_tag_, line);
    }
    return;
  }
  // User and app content (clipboard, notifications, cursor bitmaps, app
  // messages, cloud messages we do not know) shows only its size, in logs and
  // in reports alike.
  const bool private_data = event == Session::CURSOR_IMAGE_INFO ||
                            event == Session::CLIPBOARD_EVENT ||
                            event == Session::NOTIFICATION_EVENT ||
                            event == Session::SERVER_STREAMING_STARTED ||
                            event == Session::TRANSMISSION_MESSAGE ||
                            event == Session::SERVER_MESSAGE;
  // A SERVER_MESSAGE of {"type":"system_status"} is shown as "type: system_status, data size: 24";
  // text without a usable type is shown with "?".
  const std::string type = event == Session::SERVER_MESSAGE ? MessageType(data) : std::string();
  std::string shown = private_data ? "data size: " + std::to_string(data.size()) : "data: " + data;
  if (!type.empty()) shown = "type: " + type + ", " + shown;
  const std::string line = "TriggerEvent: " + name + ", " + shown;
  switch (event) {
    // Statistics are neither logged nor reported, yet still reach the observer below.
    case Session::CLIENT_STATS:
      break;
    case Session::CURSOR_IMAGE_INFO:
    case Session::HIT_INPUT:
    case Session::SYSTEM_USAGE:
      LogUtils::d(log_tag_, line);
      break;
    case Session::SERVER_MESSAGE:
      if (type == "system_status") {
        LogUtils::d(log_tag_, line);
      } else {
        LogUtils::i(log_tag_, line);
      }
      break;
    default:
      LogUtils::i(log_tag_, line);
  }
  if (report && event != Session::CLIENT_STATS) ReportLog(line);
  // The pointer is valid only while data lives, so an observer that needs the text later must copy
  // it.
  observer->onEvent(event, data.c_str());
}

std::shared_ptr<VelkReportManager> SessionCore::ReportManager() const {
  // Returning a copy lets the caller go on using the manager without the lock, even if Stop resets
  // the member meanwhile. The result is null after Stop.
  std::lock_guard<std::mutex> lock(report_mutex_);
  return report_manager_;
}

void SessionCore::ReportLog(const std::string& line) {
  if (auto manager = ReportManager()) manager->ReportLog(line);
}

}  // namespace velksdk
