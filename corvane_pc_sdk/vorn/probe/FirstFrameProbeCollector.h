#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "corvane/Export.h"
#include "rtc/PeerConnection.h"
#include "rtc/StatsReport.h"

namespace corvane {

// One tick of the first-frame probe: the inbound video entries of a report,
// each as the statistics' own JSON form.
class CORVANE_API FirstFrameProbeCollector : public std::enable_shared_from_this<FirstFrameProbeCollector> {
 public:
  explicit FirstFrameProbeCollector(std::function<void(const std::vector<std::string>& entries)> log)
      : log_(std::move(log)) {}

  void OnStatsDelivered(const rtc::StatsReport& report);
  static std::vector<std::string> inboundVideo(const rtc::StatsReport& report);
  // {"id", "type", "timestamp" (µs), members...}
  static Json::Value toJson(const rtc::Stats& stats);
  rtc::StatsCallback callback();

 private:
  std::function<void(const std::vector<std::string>&)> log_;
};

}  // namespace corvane
