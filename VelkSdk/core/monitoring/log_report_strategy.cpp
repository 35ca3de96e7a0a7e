/*
 * Completes cg_client_log records under the base's mutex_, with common parameters replacing fields
 * of the same name, the reverse of DataReportStrategy.
 */
#include "core/monitoring/log_report_strategy.h"

namespace velksdk {

LogReportStrategy::LogReportStrategy(const CommonParams& params, WallClockMs clock)
    : ReportStrategyBase("cg_client_log", params, std::move(clock)) {}

void LogReportStrategy::AddCommonParams(Json::Value& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [key, value] : params_) record[key] = value;
}

}  // namespace velksdk
