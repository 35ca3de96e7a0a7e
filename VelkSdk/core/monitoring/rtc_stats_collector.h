#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/connection/session_component_base.h"
#include "core/monitoring/stats_interfaces.h"

namespace velksdk {

// The statistics callback of one fetching run: every report after the first
// becomes a snapshot for the observer. Deliveries do not overlap.
class RTCStatsCollector : public SessionComponentBase, public std::enable_shared_from_this<RTCStatsCollector> {
 public:
  // Null seams get the defaults.
  RTCStatsCollector(std::weak_ptr<IPerfValueAccessor> accessor, std::weak_ptr<IStatsObserver> observer,
                    const std::string& sessionId, std::shared_ptr<IStatsParser> parser = nullptr,
                    std::shared_ptr<IStatsCalculator> calculator = nullptr);

  void OnStatsDelivered(const std::shared_ptr<const rtc::StatsReport>& report);
  void Cancel();
  bool IsCancelled() const { return cancelled_.load(); }
  void PrintRTCStatsReport(const rtc::StatsReport& report) const;

 private:
  std::shared_ptr<StatsRecord> first_record_;
  std::shared_ptr<StatsRecord> previous_record_;
  const std::weak_ptr<IPerfValueAccessor> perf_value_accessor_;
  const std::weak_ptr<IStatsObserver> observer_;
  std::shared_ptr<IStatsParser> parser_;
  std::shared_ptr<IStatsCalculator> calculator_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace velksdk
