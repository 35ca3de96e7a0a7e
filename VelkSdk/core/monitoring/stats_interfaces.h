/*
 * Declares the seams between the steps of statistics collection, so each can be replaced on its
 * own. A parser fills a StatsRecord from a report, a calculator turns records into a PerfValue,
 * and an observer receives the resulting snapshot.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "core/monitoring/perf_value.h"
#include "core/monitoring/stats_record.h"
#include "rtc/StatsReport.h"

namespace velksdk {

class IStatsParser {
 public:
  virtual ~IStatsParser() = default;
  virtual void ParseReport(const std::shared_ptr<StatsRecord>& record,
                           const std::shared_ptr<const rtc::StatsReport>& report) = 0;
};

class IStatsCalculator {
 public:
  virtual ~IStatsCalculator() = default;
  virtual void Calculate(const std::shared_ptr<PerfValue>& perfValue, const std::shared_ptr<StatsRecord>& current,
                         const std::shared_ptr<StatsRecord>& previous,
                         const std::shared_ptr<StatsRecord>& first) = 0;
};

class IEdgeRttCalculator {
 public:
  virtual ~IEdgeRttCalculator() = default;
  virtual int64_t Calculate(int64_t rttMs, int64_t proxyDelayMs) = 0;
};

class IStatsObserver {
 public:
  virtual ~IStatsObserver() = default;
  virtual void OnCollect(std::shared_ptr<const PerfValueSnapshot> snapshot) = 0;
};

// Lends out the shared PerfValue. The collector locks before fetching it and unlocks once its
// snapshot is made, so the two lock calls have to be paired.
class IPerfValueAccessor {
 public:
  virtual ~IPerfValueAccessor() = default;
  virtual std::shared_ptr<PerfValue> GetPerfValue() = 0;
  virtual void LockPerfValue() = 0;
  virtual void UnlockPerfValue() = 0;
};

}  // namespace velksdk
