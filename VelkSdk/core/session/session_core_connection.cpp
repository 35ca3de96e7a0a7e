/*
 * Follows a connection after its answer is applied and rebuilds it when it breaks. Callbacks
 * report their event at once and post the state changes as tasks. The application is told of a
 * connection only when ICE is connected and the data channels are open, in either order.
 * Disconnects, failures and a missed channel deadline meet in HandleConnectionFailure, which
 * schedules delayed attempts until the limit and then stops the session. Each attempt discards the
 * old client and per-connection state, creates new ones and starts again from INIT.
 */
#include <chrono>
#include <random>

#include <json/value.h>

#include "core/datachannel/message_builder.h"
#include "core/session/safe_post.h"
#include "core/session/session_core.h"
#include "logger/log_utils.h"
#include "utils/string_util.h"

namespace velksdk {

// Returns true for the first call since the flag was cleared and false afterwards. The exchange is
// atomic, so two threads cannot both be told they were first.
bool SessionCore::CheckAndUpdateEventFlag(std::atomic<bool>& flag) { return !flag.exchange(true); }

void SessionCore::ClearConnectionEventFlags() {
  for (auto* flag : {&ice_connected_flag_, &ice_disconnected_flag_, &ice_failed_flag_,
                     &peer_connected_flag_, &peer_failed_flag_, &peer_disconnected_flag_}) {
    flag->store(false);
  }
}

void SessionCore::OnIceConnected() {
  // Taken in the callback, so time spent in the task queue does not count: a start at 1000 and a
  // callback at 1450 give 450 ms.
  const int64_t now = NowMs();
  ice_connected_ms_ = now;
  const bool first = CheckAndUpdateEventFlag(ice_connected_flag_);
  const int64_t cost = now - start_ms_.load();
  ReportConnectionEvent("ice_connect", "connected", cost, first);
  Post("OnIceConnected", [this, cost] { HandleIceConnected(cost); });
}

// A disconnect is handled like a failure, without waiting to see whether ICE recovers by itself.
void SessionCore::OnIceDisconnected() {
  ReportConnectionEvent("ice_connect", "disconnected", 0, CheckAndUpdateEventFlag(ice_disconnected_flag_));
  Post("OnIceDisconnected", [this] { HandleConnectionFailure("OnIceDisconnected()"); });
}

void SessionCore::OnIceFailed() {
  ReportConnectionEvent("ice_connect", "failed", 0, CheckAndUpdateEventFlag(ice_failed_flag_));
  Post("OnIceFailed", [this] { HandleConnectionFailure("OnIceFailed()"); });
}

// Reports only; the session becomes CONNECTED through OnIceConnected.
void SessionCore::OnPeerConnected() {
  ReportConnectionEvent("peer_connect", "connected", WallNowMs() - start_ms_.load(),
                        CheckAndUpdateEventFlag(peer_connected_flag_));
}

void SessionCore::OnPeerDisconnected() {
  ReportConnectionEvent("peer_connect", "disconnected", 0, CheckAndUpdateEventFlag(peer_disconnected_flag_));
  Post("OnPeerDisconnected", [this] { HandleConnectionFailure("OnPeerDisconnected()"); });
}

void SessionCore::OnPeerFailed() {
  ReportConnectionEvent("peer_connect", "failed", 0, CheckAndUpdateEventFlag(peer_failed_flag_));
  Post("OnPeerFailed", [this] { HandleConnectionFailure("OnPeerFailed()"); });
}

// Ends the session instead of scheduling a reconnect, unlike the ICE and peer failures above.
void SessionCore::OnSetSdpFailed(const std::string& reason) {
  Post("OnSetSdpFailed", [this, reason] { Stop("set remote sdp failed: " + reason); });
}

void SessionCore::ReportPeerEvent(const std::string& text) {
  if (text.empty()) return;
  Post("ReportPeerEvent", [this, text] { ReportLog(text); });
}

void SessionCore::OnAllDataChannelsOpened() {
  Post("OnAllDataChannelsOpened", [this] { HandleAllDataChannelsOpened(); });
}

void SessionCore::HandleAllDataChannelsOpened() {
  // The manager reports each channel change that leaves all open: count the first.
  if (data_channels_opened_) return;
  LogUtils::i(log_tag_, "handleAllDataChannelsOpened()");
  // Set before the call below, which tests it. If ICE is not up yet, that call returns and
  // HandleIceConnected repeats it later.
  data_channels_opened_ = true;
  CancelTask(data_channels_deadline_task_);
  NotifyConnectedIfReady();
}

void SessionCore::ArmDataChannelsDeadline() {
  // Without the channels no input reaches the instance: a connection that
  // cannot open them counts as failed.
  CancelTask(data_channels_deadline_task_);
  data_channels_deadline_task_ = Post(
      "DataChannelsDeadline",
      [this] {
        // The task is already running, so its handle is dropped first; a later CancelTask then has
        // no finished task to act on.
        data_channels_deadline_task_.reset();
        if (data_channels_opened_ || state_ == CLOSED) return;
        LogUtils::w(log_tag_, "data channels not open within " +
                                  std::to_string(kDataChannelsDeadlineMs) + " ms");
        HandleConnectionFailure("DataChannelsNotOpened()");
      },
      kDataChannelsDeadlineMs);
}

void SessionCore::HandleIceConnected(int64_t costMs) {
  // Only a session with its request sent may become connected; a late ICE event while reconnecting
  // or closed is logged and dropped.
  if (state_ != INITED) {
    LogUtils::e(log_tag_, std::string("onConnected() unexpected state=") + StateName(state_));
    return;
  }
  LogUtils::d(log_tag_, "onConnected() state change to CONNECTED");
  const std::string line = "[LAUNCH_COST] ice_connected=" + std::to_string(costMs) + "ms";
  LogUtils::i(log_tag_, line);
  ReportLog(line);
  // Success restores the full budget, so a later break starts again at attempt 1.
  reconnect_attempts_ = 0;
  is_reconnecting_ = false;
  state_ = CONNECTED;
  if (perf_collector_) perf_collector_->SetICEConnectionCost(costMs);
  StartStatistics();
  RegisterWithProbe();
  ScheduleFpsRestore();
  // The channels may have opened before ICE connected; whichever comes second passes the check in
  // this call.
  NotifyConnectedIfReady();
}

// Announces the connection once both conditions hold. A group session first sends its master, the
// first instance id, and its sync list, so these go out before the application hears of the
// connection. A failed send is logged and does not hold up the event.
void SessionCore::NotifyConnectedIfReady() {
  if (state_ != CONNECTED || !data_channels_opened_) return;
  if (AccessType() == GROUP) {
    if (access_params_->instance_ids.empty()) {
      LogUtils::w(log_tag_, "[GROUP] no instance ids, set_master not sent");
    } else {
      const std::string& master = access_params_->instance_ids.front();
      const bool ok = SendCloudDeviceMessage(MessageBuilder::BuildSetMasterMessage(master, true));
      LogUtils::i(log_tag_, std::string("[GROUP] set_master ") + (ok ? "ok" : "failed") + " master=" + master);
      SendSetSyncList();
    }
  }
  TriggerEvent(Session::STATE_CONNECTED, "", true);
  // SERVER_STREAMING_STARTED comes only from a real first video packet; the
  // no-video check reports when none came.
  CancelTask(no_video_check_task_);
  no_video_check_task_ = Post(
      "NoVideoCheck",
      [this] {
        no_video_check_task_.reset();
        if (video_seen_) return;
        ReportCustomEvent("no_video_pkt_recv", 0, 1);
        LogUtils::w(log_tag_, "No video packet received within 10 seconds after STATE_CONNECTED");
      },
      kNoVideoCheckMs);
  // Video can arrive before the connection is announced. Starting the stream here keeps the order:
  // connected first, then streaming.
  if (connection_video_packet_ && !streaming_started_) StreamingStarted();
}

void SessionCore::SendSetSyncList() {
  // Checks the connection itself, because SetSyncList sends whatever non-empty list it is given
  // without looking at the state.
  if (state_ != CONNECTED || !data_channels_opened_ || !access_params_) return;
  SetSyncList(access_params_->instance_ids);
}

void SessionCore::SetSyncList(const std::vector<std::string>& ids) {
  if (ids.empty()) {
    LogUtils::w(log_tag_, "SetSyncList user_list is null or length is 0");
    return;
  }
  const bool ok = SendCloudDeviceMessage(
      MessageBuilder::BuildSetSyncListMessage(ids, static_cast<int>(ids.size())));
  LogUtils::i(log_tag_, std::string("[GROUP] set_sync_list ") + (ok ? "ok" : "failed") +
                            " count=" + std::to_string(ids.size()));
}

void SessionCore::OnSwitchFirstFrame(const std::string& /*instanceId*/, uint32_t ssrc) {
  // Stamped before posting, so the watch sees the arrival time of the frame and not the time the
  // task ran.
  const int64_t at = WallNowMs();
  Post("OnSwitchFirstFrame", [this, ssrc, at] { switch_frame_watches_.HandleSwitchFirstFrame(ssrc, at); });
}

void SessionCore::OnSsrcMapped(const std::string& instanceId, uint32_t ssrc) {
  {
    // The mapping is updated at once under the mutex, not in the posted task, so
    // GetSsrcMappingString can see it from another thread straight away.
    std::lock_guard<std::mutex> lock(switch_mutex_);
    ssrc_mapper_.UpdateMapping(ssrc, instanceId);
  }
  LogUtils::d(log_tag_, "handleSsrcMapped: instance_id=" + instanceId + ", ssrc=" + std::to_string(ssrc));
  // The collector belongs to the worker thread.
  Post("OnSsrcMapped", [this, instanceId, ssrc] {
    if (perf_collector_) perf_collector_->SetSsrcInstanceMapping(instanceId, ssrc);
  });
}

std::string SessionCore::GetSsrcMappingString() {
  std::lock_guard<std::mutex> lock(switch_mutex_);
  return ssrc_mapper_.GetMappingString();
}

// Backoff with jitter: the base delay is multiplied by 1, 2, then 4 from the third attempt on, and
// varied by up to a fifth either way. With a base of 500, attempt 3 gives 2000 and j is 400, so
// the delay lies between 1600 and 2400; a draw of 1000 gives 1000 % 801 = 199 and thus 1799. The
// base must not be negative.
int SessionCore::CalculateReconnectDelay(int attempt, int baseDelayMs, uint32_t draw) {
  const int factor = attempt <= 1 ? 1 : attempt == 2 ? 2 : 4;
  const int base = baseDelayMs * factor;
  const int j = base / 5;
  int delay = base + static_cast<int>(draw % static_cast<uint32_t>(2 * j + 1)) - j;
  // Clamped after the jitter, so the limits hold for any draw. With a base of 1000, attempt 3
  // ranges from 3200 to 4800 and always ends at 3000.
  if (delay < 200) delay = 200;
  if (delay > 3000) delay = 3000;
  return delay;
}

// Common end of all connection failures. With a limit of 3, the first three failures in a row each
// schedule an attempt and the fourth stops the session.
void SessionCore::HandleConnectionFailure(const std::string& reason) {
  if (state_ == CLOSED) return;
  const std::string attempt = std::to_string(reconnect_attempts_) + "/" + std::to_string(max_reconnect_attempts_);
  // One break can raise several callbacks, such as ICE and peer disconnects; while an attempt is
  // pending the rest are only logged, so the break costs one attempt.
  if (is_reconnecting_) {
    const std::string line = "[RECONNECT] ignored, already reconnecting, attempt=" + attempt + " reason=" + reason;
    LogUtils::i(log_tag_, line);
    ReportLog(line);
    return;
  }
  if (reconnect_attempts_ < max_reconnect_attempts_) {
    is_reconnecting_ = true;
    ++reconnect_attempts_;
    // In this state HandleLocalDescription ignores anything the old client still delivers.
    state_ = RECONNECTION;
    TriggerEvent(Session::RECONNECTING, "", true);
    ReportReconnectAttempt(reason);
    std::random_device seed;
    std::mt19937 engine(seed());
    const int delay = CalculateReconnectDelay(reconnect_attempts_, reconnect_base_delay_ms_, engine());
    const std::string line = "[RECONNECT] scheduled attempt=" + std::to_string(reconnect_attempts_) + "/" +
                             std::to_string(max_reconnect_attempts_) + " delay=" + std::to_string(delay) +
                             "ms reason=" + reason;
    LogUtils::w(log_tag_, line);
    ReportLog(line);
    CancelTask(reconnect_task_);
    reconnect_task_ = Post("DoReconnect", [this] { DoReconnect(); }, delay);
    return;
  }
  const std::string line = "[RECONNECT] give up, attempts exhausted " + attempt + " reason=" + reason;
  LogUtils::e(log_tag_, line);
  ReportLog(line);
  Stop("Connection failed after " + std::to_string(reconnect_attempts_) + " reconnect attempts: " + reason);
}

// Drops everything tied to the old connection but keeps what the next attempt needs: access
// parameters, attempt counter and video observer.
void SessionCore::CleanupClientForReconnect() {
  LogUtils::i(log_tag_, "CleanupClientForReconnect: cleaning up PeerConnectionClient");
  if (no_video_check_task_) {
    if (!first_video_packet_) {
      ReportCustomEvent("no_video_pkt_recv", 0, 1);
      LogUtils::w(log_tag_, "Stop: No video packet received before stop");
    }
    CancelTask(no_video_check_task_);
  }
  CancelTask(data_channels_deadline_task_);
  if (access_request_) {
    // Cancelled before the new attempt begins, so that an answer meant for the old client is not
    // awaited any longer.
    access_request_->Cancel();
    access_request_.reset();
  }
  // The observer is detached while the client still exists; the member keeps it so DoReconnect can
  // attach it to the new client.
  if (video_frame_observer_ && client_) client_->SetVideoObserver(nullptr);
  datachannel_mgr_.reset();
  if (client_) {
    client_->Close();
    client_.reset();
    LogUtils::i(log_tag_, "CleanupClientForReconnect: PeerConnectionClient cleaned up");
  }
  CancelTask(streaming_fallback_task_);
  ReportPendingSummaries();
  // Batches still in flight are settled with a reason first, since cancelling their timeouts
  // removes what would otherwise end them.
  switcher_.SettleInflightBatchesOnExit("reconnecting");
  switcher_.CancelTimeouts();
  if (perf_collector_) perf_collector_->StopFetchingStats();
  if (fps_boost_) fps_boost_->Reset();
  start_ms_ = 0;
  ice_connected_ms_ = 0;
  // If this stayed true, the new connection would be announced on ICE alone, and
  // HandleAllDataChannelsOpened would return early when its channels opened.
  data_channels_opened_ = false;
  video_seen_ = false;
  first_packet_callback_ = false;
  connection_video_packet_ = false;
  streaming_started_ = false;
  // Lets the new connection's first events be reported as first again.
  ClearConnectionEventFlags();
  {
    std::lock_guard<std::mutex> lock(switch_mutex_);
    ssrc_mapper_.Clear();
  }
  LogUtils::d(log_tag_, "CleanupClientForReconnect: cleared ssrc mapping");
}

void SessionCore::DoReconnect() {
  LogUtils::i(log_tag_, "[RECONNECT] start attempt=" + std::to_string(reconnect_attempts_) + "/" +
                            std::to_string(max_reconnect_attempts_));
  // is_reconnecting_ is still true here, so a failure handled before it is cleared does not
  // schedule another attempt.
  CleanupClientForReconnect();
  CreateClientAndChannels();
  if (video_frame_observer_) client_->SetVideoObserver(video_frame_observer_);
  reconnect_task_.reset();
  is_reconnecting_ = false;
  // Must come before DoInit, because the local description it triggers is accepted only in INIT.
  // The attempt counter stays as it is until ICE connects, so repeated failures reach the limit.
  state_ = INIT;
  DoInit();
}

}  // namespace velksdk
