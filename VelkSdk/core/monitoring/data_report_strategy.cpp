/*
 * Completes cg_client_stat records from the shared params_ under the base's mutex_, adding a
 * parameter only where the record has no such key.
 */
#include "core/monitoring/data_report_strategy.h"

namespace velksdk {

DataReportStrategy::DataReportStrategy(const CommonParams& params, WallClockMs clock)
    : ReportStrategyBase("cg_client_stat", params, std::move(clock)) {}

// The caller's own fields win.
void DataReportStrategy::AddCommonParams(Json::Value& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [key, value] : params_)
    if (!record.isMember(key)) record[key] = value;
}

}  // namespace velksdk
