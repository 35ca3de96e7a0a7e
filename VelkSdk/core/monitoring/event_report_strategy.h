/*
 * Binds the cg_client_event metric to its own rule for merging common parameters.
 */
#pragma once

#include "core/monitoring/report_strategy_base.h"

namespace velksdk {

class EventReportStrategy : public ReportStrategyBase {
 public:
  EventReportStrategy(const CommonParams& params, WallClockMs clock);
  void AddCommonParams(Json::Value& record) override;
};

}  // namespace velksdk
