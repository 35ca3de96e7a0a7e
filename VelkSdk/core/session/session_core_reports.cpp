/*
 * Fills the fields common to the session's reports, sends event records and measures launch times.
 * The first-frame and first-packet callbacks take their times at once and post the rest of the
 * work. In multi-stream sessions the cost of each track is collected in a LaunchSummary, which is
 * reported once, either when enough tracks have arrived or when a delayed task fires. The first
 * video packet also leads to the streaming-started event, which waits until the session is
 * connected and its data channels are open.
 */
#include <algorithm>
#include <sstream>
#include <thread>
#include <unordered_set>

#include <json/value.h>

#include "core/monitoring/report_keys.h"
#include "core/sdk_context.h"
#include "core/session/safe_post.h"
#include "core/session/session_core.h"
#include "logger/log_utils.h"
#include "utils/crypto_utils.h"
#include "utils/string_util.h"
#include "utils/system_info_utils.h"

namespace velksdk {
namespace {

namespace key = report::key;

// The order must match the indexes returned by Bucket() and the six counters in
// ReportLaunchSummary.
const char* const kBucketLabels[] = {"<1s", "1~2s", "2~3s", "3~5s", "5~10s", ">10s"};

// Takes milliseconds. Lower edges belong to the higher bucket: 999 gives 0, 1000 and 1999 give 1,
// 2000 gives 2, 5000 gives 4 and 10000 gives 5.
int Bucket(int64_t cost) {
  if (cost < 1000) return 0;
  if (cost <= 1999) return 1;
  if (cost < 3000) return 2;
  if (cost < 5000) return 3;
  if (cost < 10000) return 4;
  return 5;
}

// The user's address leaves the process only as a digest.
std::string Digest(const std::string& text) {
  // Equal addresses give equal digests, so reports can still be grouped by user address. Empty
  // text stays empty, so an unknown address is not mistaken for a real one.
  return text.empty() ? std::string() : CrptoUtils::HmacSha256Whole(text, "velk-report").substr(0, 16);
}

}  // namespace

void SessionCore::SetUpCommonReportFields() {
  auto manager = ReportManager();
  if (!manager) return;
  SdkContext& context = SdkContext::GetInstance();
  manager->AddCommonParam(key::APP_ID, context.GetAppId());
  // Left out when empty, so that reports carry no blank product field.
  if (!context.GetProductId().empty()) manager->AddCommonParam(key::PRODUCT_ID, context.GetProductId());
  manager->AddCommonParam(key::SESSION_ID, session_id_);
  manager->AddCommonParam(key::PLATFORM, report::value::PLATFORM_LINUX);
  manager->AddCommonParam(key::BUILD_NUM, "238");
  manager->AddCommonParam(key::COMMIT_HASH, "7c3e19a5");
  manager->AddCommonParam(key::BUILD_TIME, "20261112");
  manager->AddCommonParam(key::VERSION, "1.35.0");
  manager->AddCommonParam(key::DEVICE_ID, SystemInfoUtil::GetDeviceId());
  manager->AddCommonParam(key::OS_VERSION, SystemInfoUtil::GetOsVersion());
  manager->AddCommonParam(key::PROCESS_ID, SystemInfoUtil::GetProcessId());
  // A thread id can only be turned into text through a stream. The value names the thread that
  // runs this method.
  std::ostringstream thread;
  thread << std::this_thread::get_id();
  manager->AddCommonParam(key::THREAD_ID, thread.str());
  const CPUInfo cpu = SystemInfoUtil::GetCPUInfo();
  // Reads for example "Unknown CPU(4C/8T)" when the brand is empty.
  manager->AddCommonParam(key::HARDWARE, (cpu.brand.empty() ? std::string("Unknown CPU") : cpu.brand) + "(" +
                                             std::to_string(cpu.physicalCores) + "C/" +
                                             std::to_string(cpu.logicalProcessors) + "T)");
  manager->AddCommonParam(key::HARDWARE_RAM, SystemInfoUtil::FormatBytes(SystemInfoUtil::GetMemoryInfo().totalPhysical));
}

void SessionCore::ReportServerSessionFields() {
  auto manager = ReportManager();
  // The fields below come from the server's answer, so without server_session_ nothing is added
  // and the start event is not sent either.
  if (!manager || !server_session_) return;
  const ServerSession& s = *server_session_;
  manager->AddCommonParam(key::SERVER_VERSION, s.server_version);
  manager->AddCommonParam(key::SERVER_IP, s.server_ip);
  manager->AddCommonParam(key::OC_IP, s.source_server_ip.empty() ? s.server_ip : s.source_server_ip);
  manager->AddCommonParam(key::USER_ID, s.user_id);
  manager->AddCommonParam(key::GAME_ID, s.game_id);
  manager->AddCommonParam(key::REGION, s.region);
  // Falls back to the session's own request id, so the field is not blank merely because the
  // server sent none.
  manager->AddCommonParam(key::REQUEST_ID, s.request_id.empty() ? request_id_ : s.request_id);
  manager->AddCommonParam(key::INSTANCE_TYPE, s.instance_type);
  manager->AddCommonParam(key::HOST_USER_ID, s.host_user_id);
  manager->AddCommonParam(key::USER_DISTANCE, s.user_distance_km);
  manager->AddCommonParam(key::USER_IP, Digest(s.user_ip));
  manager->AddCommonParam(key::EDGE, s.edge);
  manager->AddCommonParam(key::UPLOADER, s.uploader);
  manager->AddDataRecord("game_start", 1);
  ReportCustomEvent("start", 0, 1);
}

void SessionCore::ReportCustomEvent(const std::string& code, double consumeMs, int i1) {
  if (auto manager = ReportManager()) manager->ReportCustomEvent(code, "", "", 0, consumeMs, "", i1);
}

void SessionCore::ReportReconnectAttempt(const std::string& reason) {
  auto manager = ReportManager();
  if (!manager) return;
  // The attempt has a field of its own; event_time stays the time of the report.
  Json::Value record(Json::objectValue);
  record["event_code"] = "auto_reconnect";
  record["event_result_msg"] = reason;
  // The cast names jsoncpp's own 64-bit type, so the right Value constructor is chosen whatever
  // int64_t stands for on the platform.
  record["event_time"] = Json::Int64(WallNowMs());
  record["i1"] = 1;
  record["reconnect_attempt"] = reconnect_attempts_;
  manager->AddEventRecord(record);
}

void SessionCore::ReportConnectionEvent(const std::string& code, const std::string& result, int64_t costMs,
                                        bool first) {
  if (auto manager = ReportManager())
    manager->ReportCustomEvent(code, result, "", 0, static_cast<double>(costMs), "", first ? 1 : 0);
}

int64_t SessionCore::CostSinceIceConnected() const {
  const int64_t connected = ice_connected_ms_.load();
  // Gives 0 while no ICE connection time is stored, so a cost of 0 can also mean "not measured".
  return connected >= 1 ? WallNowMs() - connected : 0;
}

void SessionCore::OnFirstFrameRendered(const std::string& instanceId, int width, int height) {
  // Both times are taken before Post, so waiting in the queue does not add to them. cost counts
  // from the ICE connection, sinceStart from the start of the session.
  const int64_t cost = CostSinceIceConnected();
  const int64_t sinceStart = WallNowMs() - start_ms_.load();
  // exchange() returns the old value, so exactly one caller sees false, even if several tracks
  // render at the same time. That one reports i1 as 1, the others 0.
  const bool first = !first_frame_flag_.exchange(true);
  Post("OnFirstFrameRendered", [this, instanceId, width, height, cost, sinceStart, first] {
    HandleFirstFrameRendered(instanceId, width, height, cost);
    ReportCustomEvent("first_frame_render", static_cast<double>(sinceStart), first ? 1 : 0);
  });
}

void SessionCore::HandleFirstFrameRendered(const std::string& instanceId, int width, int height, int64_t cost) {
  const std::string line = "[LAUNCH_COST] first_frame=" + std::to_string(cost) + "ms instance=" + instanceId +
                           " resolution=" + std::to_string(width) + "x" + std::to_string(height);
  // A single stream has nothing to sum up: its one cost is stored and logged directly.
  if (!IsMultiStream()) {
    if (perf_collector_) perf_collector_->SetFirstRenderedCost(cost);
    LogUtils::i(log_tag_, line);
    ReportLog(line);
    return;
  }
  LaunchSummary& summary = first_frame_summary_;
  // Only the first track sets the collector's value and writes its own line; later tracks appear
  // in the summary alone. It also starts the delayed report, so the summary goes out even if some
  // tracks never deliver a frame.
  if (summary.records.empty()) {
    if (perf_collector_) perf_collector_->SetFirstRenderedCost(cost);
    LogUtils::i(log_tag_, line);
    ReportLog(line);
    CancelTask(summary.task);
    summary.task = Post("FirstFrameSummary", [this] { ReportFirstFrameSummary(); }, 30000);
  }
  summary.records.push_back({instanceId, cost});
  // Once reported, late tracks are still recorded but trigger no second report.
  if (!summary.reported && static_cast<int>(summary.records.size()) >= GetExpectedTrackCount())
    ReportFirstFrameSummary();
}

void SessionCore::OnFirstAudioPacketReceived() {
  const int64_t cost = CostSinceIceConnected();
  Post("OnFirstAudioPacketReceived", [this, cost] { HandleFirstAudioPacketReceived(cost); });
}

void SessionCore::HandleFirstAudioPacketReceived(int64_t cost) {
  if (perf_collector_) perf_collector_->SetFirstAudioPacketCost(cost);
  const std::string line = "[LAUNCH_COST] first_audio_packet=" + std::to_string(cost) + "ms";
  LogUtils::i(log_tag_, line);
  ReportLog(line);
}

void SessionCore::OnFirstVideoPacketReceived(const std::string& instanceId) {
  const int64_t cost = CostSinceIceConnected();
  // Same claim as in OnFirstFrameRendered: one packet in the session reports i1 as 1.
  const bool first = !first_packet_callback_.exchange(true);
  Post("OnFirstVideoPacketReceived", [this, instanceId, cost, first] {
    HandleFirstVideoPacketReceived(instanceId, cost);
    ReportCustomEvent("first_frame_received", static_cast<double>(cost), first ? 1 : 0);
  });
}

void SessionCore::HandleFirstVideoPacketReceived(const std::string& instanceId, int64_t cost) {
  video_seen_ = true;
  const std::string line =
      "[LAUNCH_COST] first_video_packet=" + std::to_string(cost) + "ms instance=" + instanceId;
  if (!IsMultiStream()) {
    if (perf_collector_) perf_collector_->SetFirstVideoPacketCost(cost);
    LogUtils::i(log_tag_, line);
    ReportLog(line);
    StreamingStartedStep(cost);
    return;
  }
  LaunchSummary& summary = first_packet_summary_;
  if (summary.records.empty()) {
    if (perf_collector_) perf_collector_->SetFirstVideoPacketCost(cost);
    LogUtils::i(log_tag_, line);
    ReportLog(line);
    CancelTask(summary.task);
    summary.task = Post("FirstPacketSummary", [this] { ReportFirstPacketSummary(); }, 30000);
  }
  summary.records.push_back({instanceId, cost});
  StreamingStartedStep(cost);
  if (!summary.reported && static_cast<int>(summary.records.size()) >= GetExpectedTrackCount())
    ReportFirstPacketSummary();
}

void SessionCore::StreamingStartedStep(int64_t cost) {
  first_video_packet_ = true;
  // Each connection, a rebuilt one too, claims its own start from its own first packet.
  if (connection_video_packet_) return;
  connection_video_packet_ = true;
  // Video has arrived, so the pending check for missing video must not fire any more.
  CancelTask(no_video_check_task_);
  // Kept in a member because StreamingStarted() may run later than this packet and still has to
  // report its cost.
  streaming_cost_ms_ = cost;
  // Before STATE_CONNECTED the event waits for it (NotifyConnectedIfReady).
  if (state_ == CONNECTED && data_channels_opened_) StreamingStarted();
}

void SessionCore::StreamingStarted() {
  if (streaming_started_) return;
  // Set before the event is raised, so a nested or later call cannot announce the same start
  // twice.
  streaming_started_ = true;
  CancelTask(streaming_fallback_task_);
  TriggerEvent(Session::SERVER_STREAMING_STARTED, BuildStreamingStartedEventData(), true);
  ReportCustomEvent("server_streaming_started", static_cast<double>(streaming_cost_ms_), 1);
}

std::string SessionCore::BuildStreamingStartedEventData() const {
  Json::Value data(Json::objectValue);
  data["request_id"] = GetRequestId();
  if (access_params_ && !access_params_->instance_ids.empty()) data["host_name"] = access_params_->instance_ids.front();
  if (server_session_) {
    data["server_ip"] = server_session_->server_ip;
    // This is the plain address, while the report fields carry only its digest; the event data
    // should not be copied into reports.
    data["user_ip"] = server_session_->user_ip;
    Json::Value proxy(Json::objectValue);
    proxy["edge"] = server_session_->edge;
    proxy["uploader"] = server_session_->uploader;
    data["proxy"] = proxy;
  }
  return StringUtil::ToJsonString(data);
}

void SessionCore::ReportFirstFrameSummary() {
  ReportLaunchSummary(first_frame_summary_, "launch_cost_first_frame", "first_frame_summary");
}

void SessionCore::ReportFirstPacketSummary() {
  ReportLaunchSummary(first_packet_summary_, "launch_cost_first_packet", "first_video_packet_summary");
}

void SessionCore::ReportPendingSummaries() {
  // A task id that is set means a summary was begun. If it has already been reported,
  // ReportLaunchSummary returns at once, so nothing is sent twice.
  if (first_frame_summary_.task) ReportFirstFrameSummary();
  if (first_packet_summary_.task) ReportFirstPacketSummary();
}

void SessionCore::ReportLaunchSummary(LaunchSummary& summary, const char* eventCode, const char* logPrefix) {
  if (summary.reported) return;
  // Marked before any work, so whichever comes first of the full count, the delayed task and the
  // flush sends the report, and the others do nothing.
  summary.reported = true;
  CancelTask(summary.task);
  // Without this return, front() would read from an empty vector and the average would divide by
  // zero.
  if (summary.records.empty()) return;
  const int expected = GetExpectedTrackCount();
  const int completed = static_cast<int>(summary.records.size());
  int64_t minimum = summary.records.front().cost_ms;
  int64_t maximum = 0;
  int64_t sum = 0;
  int buckets[6] = {0, 0, 0, 0, 0, 0};
  for (const auto& record : summary.records) {
    minimum = std::min(minimum, record.cost_ms);
    maximum = std::max(maximum, record.cost_ms);
    ++buckets[Bucket(record.cost_ms)];
    sum += record.cost_ms;
  }
  // Whole-number division: costs of 800, 1500 and 4200 give a sum of 6500 and an average of 2166,
  // with one track each in buckets 0, 1 and 3.
  const int64_t average = sum / completed;
  std::unordered_set<std::string> seen;
  for (const auto& record : summary.records) seen.insert(record.instance_id);
  std::vector<std::string> missing;
  {
    // The mapper is read under switch_mutex_, which is released before the report is built. With
    // mapped ids a, b and c and records from a and c, missing holds b; the list stops at ten ids
    // to keep the report short.
    std::lock_guard<std::mutex> lock(switch_mutex_);
    for (const auto& id : ssrc_mapper_.GetAllInstanceIds()) {
      if (missing.size() >= 10) break;
      if (!seen.count(id)) missing.push_back(id);
    }
  }
  if (auto manager = ReportManager()) {
    Json::Value record(Json::objectValue);
    record["event_code"] = eventCode;
    record["event_time"] = Json::Int64(WallNowMs());
    record["consume_time"] = static_cast<double>(average);
    record["i1"] = completed;
    record["i2"] = expected;
    record["i3"] = Json::Int64(minimum);
    record["i4"] = Json::Int64(maximum);
    // The bucket counts go into fields i5 to i10, from the fastest bucket to the slowest.
    for (int i = 0; i < 6; ++i) record["i" + std::to_string(5 + i)] = buckets[i];
    if (!missing.empty()) record["s1"] = StringUtil::Join(missing, ",");
    manager->AddEventRecord(record);
  }
  // Sorts a copy, slowest track first, so the stored records keep their order of arrival.
  std::vector<TrackLaunchRecord> sorted = summary.records;
  std::sort(sorted.begin(), sorted.end(),
            [](const TrackLaunchRecord& a, const TrackLaunchRecord& b) { return a.cost_ms > b.cost_ms; });
  std::vector<std::string> entries, counts;
  for (const auto& record : sorted) entries.push_back(record.instance_id + ":" + std::to_string(record.cost_ms) + "ms");
  for (int i = 0; i < 6; ++i) counts.push_back(std::string(kBucketLabels[i]) + "=" + std::to_string(buckets[i]));
  const std::string line = std::string("[LAUNCH_COST] ") + logPrefix + " completed=" + std::to_string(completed) +
                           "/" + std::to_string(expected) + " min=" + std::to_string(minimum) + "ms max=" +
                           std::to_string(maximum) + "ms avg=" + std::to_string(average) + "ms " +
                           StringUtil::Join(counts, " ") + " all=[" + StringUtil::Join(entries, ", ") + "]";
  // Written even when there is no report manager, so the log still has the figures.
  LogUtils::i(log_tag_, line);
  ReportLog(line);
}

}  // namespace velksdk
