/*
 * Completes a report record before it is handed on: the subclass adds its common fields, then one
 * clock reading supplies both time fields. The common parameters are the strategy's own copy,
 * guarded by mutex_, and updates merge into it key by key. A clock given to the constructor
 * replaces the system clock.
 */
#include "core/monitoring/report_strategy_base.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace velksdk {

ReportStrategyBase::ReportStrategyBase(std::string metric, const CommonParams& params, WallClockMs clock)
    : params_(params), metric_(std::move(metric)), clock_(std::move(clock)) {}

void ReportStrategyBase::UpdateCommonParams(const CommonParams& params) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [key, value] : params) params_[key] = value;
}

ReportStrategyBase::~ReportStrategyBase() = default;

int64_t ReportStrategyBase::GetCurrentTimestamp() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string ReportStrategyBase::FormatTimeString(int64_t epochMs) {
  std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
  int millis = static_cast<int>(epochMs % 1000);
  // Division truncates toward zero, so a reading before 1970 leaves a negative remainder: -1 gives
  // 0 s and -1 ms, corrected here to -1 s and 999 ms.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + n, sizeof(text) - n, ".%03d", millis);
  return text;
}

std::string ReportStrategyBase::GetCurrentTimeString() { return FormatTimeString(GetCurrentTimestamp()); }

int64_t ReportStrategyBase::Now() const { return clock_ ? clock_() : GetCurrentTimestamp(); }

void ReportStrategyBase::AddTimestamp(Json::Value& record) const { record["timestamp"] = Json::Int64(Now()); }

void ReportStrategyBase::AddTimeField(Json::Value& record) const { record["add_time"] = FormatTimeString(Now()); }

void ReportStrategyBase::ProcessRecord(Json::Value& record) {
  AddCommonParams(record);
  // Written after the common parameters, so a common field named timestamp or add_time is
  // overwritten.
  const int64_t now = Now();
  record["timestamp"] = Json::Int64(now);
  record["add_time"] = FormatTimeString(now);
}

}  // namespace velksdk
