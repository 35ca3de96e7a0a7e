#pragma once

#include <memory>

#include "core/monitoring/stats_interfaces.h"

namespace velksdk {

// Turns a report and its predecessor into the session's figures: counters,
// per-stream rates and deltas, bit rates and the edge round trip.
class StatsCalculator : public IStatsCalculator {
 public:
  explicit StatsCalculator(std::shared_ptr<IEdgeRttCalculator> edgeRttCalculator);
  void Calculate(const std::shared_ptr<PerfValue>& perfValue, const std::shared_ptr<StatsRecord>& current,
                 const std::shared_ptr<StatsRecord>& previous, const std::shared_ptr<StatsRecord>& first) override;

 private:
  static void CalculateVideoStreamMetrics(PerfValue& perfValue, const StatsRecord& current,
                                          const StatsRecord& previous);
  static void CalculateBitrate(PerfValue& perfValue, const StatsRecord& current, const StatsRecord& previous);

  std::shared_ptr<IEdgeRttCalculator> edge_rtt_calculator_;
};

}  // namespace velksdk
