/*
 * Builds a session's data, log and event records and hands them to the report scheduler. Each
 * record passes through the strategy of its kind, which adds common parameters and time fields,
 * and is then queued under that strategy's metric. The common parameters exist here and as a copy
 * in each strategy, so changes go through SetCommonParam, which updates them all. The Add methods
 * return whether the scheduler took the record.
 */
#include "core/monitoring/velk_report_manager.h"

#include <cstdio>

#include "core/monitoring/global_report_scheduler.h"
#include "logger/log_utils.h"

namespace velksdk {

VelkReportManager::VelkReportManager(const std::string& sessionId)
    : VelkReportManager(sessionId, GlobalReportScheduler::GetInstance(), WallClockMs()) {}

VelkReportManager::VelkReportManager(const std::string& sessionId, GlobalReportScheduler& scheduler,
                                     WallClockMs clock)
    : SessionComponentBase("VelkReportManager", sessionId), scheduler_(scheduler), clock_(std::move(clock)) {
  // Each strategy starts from its own copy of params_, so later changes have to be pushed to it.
  data_strategy_ = std::make_shared<DataReportStrategy>(params_, clock_);
  log_strategy_ = std::make_shared<LogReportStrategy>(params_, clock_);
  event_strategy_ = std::make_shared<EventReportStrategy>(params_, clock_);
  // Called for each manager constructed, including those that share the scheduler from
  // GetInstance.
  scheduler_.Start();
}

VelkReportManager::~VelkReportManager() = default;

int64_t VelkReportManager::Now() const {
  return clock_ ? clock_() : ReportStrategyBase::GetCurrentTimestamp();
}

// Stores the parameter here and merges it into the three strategies. mutex_ is held throughout, so
// two threads setting the same key cannot leave the strategies with different values. Each
// strategy's own mutex is taken inside it, an order other code has to respect.
void VelkReportManager::SetCommonParam(const std::string& key, Json::Value value) {
  std::lock_guard<std::mutex> lock(mutex_);
  params_[key] = value;
  // A map with a single entry is enough, since the strategies merge and keep their other keys.
  const CommonParams one{{key, value}};
  if (data_strategy_) data_strategy_->UpdateCommonParams(one);
  if (log_strategy_) log_strategy_->UpdateCommonParams(one);
  if (event_strategy_) event_strategy_->UpdateCommonParams(one);
}

void VelkReportManager::AddCommonParam(const std::string& key, const std::string& value) {
  SetCommonParam(key, Json::Value(value));
}
// Without this overload a string literal would pick the bool one, because a pointer converts to
// bool ahead of a conversion to std::string. Null is stored as empty text.
void VelkReportManager::AddCommonParam(const std::string& key, const char* value) {
  SetCommonParam(key, Json::Value(value ? value : ""));
}
void VelkReportManager::AddCommonParam(const std::string& key, int value) { SetCommonParam(key, Json::Value(value)); }
void VelkReportManager::AddCommonParam(const std::string& key, int64_t value) {
  SetCommonParam(key, Json::Value(Json::Int64(value)));
}
void VelkReportManager::AddCommonParam(const std::string& key, double value) {
  SetCommonParam(key, Json::Value(value));
}
void VelkReportManager::AddCommonParam(const std::string& key, bool value) { SetCommonParam(key, Json::Value(value)); }

// Returns a copy made under the lock, so the caller can read it while parameters change.
CommonParams VelkReportManager::GetCommonParams() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return params_;
}

// Completes the record in place, so the caller's object also gains the common and time fields,
// then passes it on. The result is the scheduler's answer.
bool VelkReportManager::Hand(ReportStrategyBase& strategy, Json::Value& record) {
  strategy.ProcessRecord(record);
  return scheduler_.AddRecord(strategy.Metric(), record);
}

bool VelkReportManager::AddDataRecord(Json::Value& record) {
  return data_strategy_ ? Hand(*data_strategy_, record) : false;
}

// Wraps one number in a record of its own: key "x" with 3 is sent as an object whose only field,
// before completion, is x.
bool VelkReportManager::AddDataRecord(const std::string& key, int value) {
  Json::Value record(Json::objectValue);
  record[key] = value;
  return AddDataRecord(record);
}

bool VelkReportManager::AddEventRecord(Json::Value& record) {
  return event_strategy_ ? Hand(*event_strategy_, record) : false;
}

void VelkReportManager::ReportLog(const std::string& line) {
  if (!log_strategy_) {
    // The line goes into the local log, so its text is still found there when it cannot be
    // reported.
    LogUtils::e(log_tag_, "ReportLog: log_strategy_ is null, oneLineLog: " + line);
    return;
  }
  Json::Value record(Json::objectValue);
  record["content"] = line;
  Hand(*log_strategy_, record);
}

// Reports an event with a mandatory code and optional details. Optional values left at their
// neutral setting are omitted from the record instead of being sent as empty or zero.
void VelkReportManager::ReportCustomEvent(const std::string& eventCode, const std::string& eventResultCode,
                                          const std::string& eventResultMsg, int64_t eventTime,
                                          double consumeTime, const std::string& s1, int i1) {
  if (!event_strategy_) {
    LogUtils::e(log_tag_, "ReportCustomEvent: event_strategy_ is null");
    return;
  }
  if (eventCode.empty()) {
    LogUtils::e(log_tag_, "ReportCustomEvent: event_code is required");
    return;
  }
  Json::Value record(Json::objectValue);
  record["event_code"] = eventCode;
  if (!eventResultCode.empty()) record["event_result_code"] = eventResultCode;
  if (!eventResultMsg.empty()) record["event_result_msg"] = eventResultMsg;
  // Zero stands for the present moment. This is when the event happened, separate from the
  // timestamp ProcessRecord adds on handing over.
  record["event_time"] = Json::Int64(eventTime == 0 ? Now() : eventTime);
  if (consumeTime > 0) record["consume_time"] = consumeTime;
  if (!s1.empty()) record["s1"] = s1;
  // Zero is a real value here and is sent; a negative number leaves the field out. consume_time
  // above differs, as it is omitted at zero too.
  if (i1 >= 0) record["i1"] = i1;
  if (Hand(*event_strategy_, record)) LogUtils::d(log_tag_, "ReportCustomEvent: " + eventCode);
}

// Reports one zone's probe result as an event with a fixed code. Unlike ReportCustomEvent it
// writes every field, zeros and empty texts included, so all probe records have the same shape.
void VelkReportManager::ReportProbeQuality(const std::string& trigger, const std::string& mainZone,
                                           const std::string& zone, int rank, bool isMain, int nodeCount,
                                           double qs, double rtt, double jitter, double loss, int64_t ctMs) {
  if (!event_strategy_) {
    LogUtils::e(log_tag_, "ReportProbeQuality: event_strategy_ is null");
    return;
  }
  Json::Value record(Json::objectValue);
  record["event_code"] = "probe_quality";
  record["event_result_msg"] = trigger;
  record["event_time"] = Json::Int64(Now());
  record["main_zone"] = mainZone;
  record["zone"] = zone;
  record["rank"] = rank;
  record["is_main"] = isMain;
  record["node_count"] = nodeCount;
  record["qs"] = qs;
  record["rtt"] = rtt;
  record["jitter"] = jitter;
  record["loss"] = loss;
  record["ct_ms"] = Json::Int64(ctMs);
  // The debug line below is written only for a record the scheduler accepted.
  if (!Hand(*event_strategy_, record)) return;
  char score[32];
  // Six decimals, so 0.5 is logged as 0.500000; snprintf cuts anything beyond 31 characters.
  std::snprintf(score, sizeof(score), "%.6f", qs);
  LogUtils::d(log_tag_, "ReportProbeQuality: trigger=" + trigger + " zone=" + zone + " rank=" + std::to_string(rank) +
                            "/" + std::to_string(nodeCount) + " qs=" + score);
}

}  // namespace velksdk
