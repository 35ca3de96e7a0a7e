/*
 * Binds the cg_client_stat metric to a rule for merging common parameters into a record.
 */
#pragma once

#include "core/monitoring/report_strategy_base.h"

namespace velksdk {

class DataReportStrategy : public ReportStrategyBase {
 public:
  DataReportStrategy(const CommonParams& params, WallClockMs clock);
  void AddCommonParams(Json::Value& record) override;
};

}  // namespace velksdk
