#pragma once

#include <functional>
#include <memory>
#include <string>

#include <json/value.h>

#include "corvane/Export.h"
#include "rtc/PeerConnection.h"
#include "rtc/StatsReport.h"

namespace corvane {

// What the camera sender of a Vorn leg delivers, encodes and loses: one
// compact JSON object a statistics report, for the log.
class CORVANE_API CamSendProbeCollector : public std::enable_shared_from_this<CamSendProbeCollector> {
 public:
  std::function<void(const std::string& json)> onJson;

  void OnStatsDelivered(const rtc::StatsReport& report);
  static Json::Value build(const rtc::StatsReport& report);
  rtc::StatsCallback callback();
};

}  // namespace corvane
