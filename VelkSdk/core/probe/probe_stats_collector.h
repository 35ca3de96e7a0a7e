#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/probe/probe_types.h"
#include "core/probe/sample_buffer.h"

namespace velksdk::probe {

struct RawSamples {
  SampleBuffer rtt_samples{6};
  SampleBuffer jitter_samples{6};
  SampleBuffer loss_samples{6};
  int64_t connect_time_ms = 0;
  int64_t sample_time_ms = 0;
};

struct AggregatedQuality {
  double median_rtt_ms = 0;
  double p95_jitter_ms = 0;
  double max_loss_rate = 0;
  int64_t connect_time_ms = 0;
};

// 0..100 from the four metrics, each scored against its limit and weighed.
double CalculateQualityScore(double medianRttMs, double p95JitterMs, double maxLossRate, int64_t connectTimeMs,
                             const ProbeConfig& config);

// The last measurements of every probed node and their scores. One thread at a time.
class ProbeStatsCollector {
 public:
  explicit ProbeStatsCollector(const ProbeConfig& config) : config_(config) {}

  void Feed(const std::string& domain, const ProbeStats& stats);
  std::unordered_map<std::string, double> GetAllQualityScores();
  // Valid until the next scoring, RemoveDomain or Reset; null before the domain was scored.
  const AggregatedQuality* GetAggregatedQuality(const std::string& domain) const;
  void RemoveDomain(const std::string& domain);
  void Reset();

 private:
  const ProbeConfig config_;
  std::unordered_map<std::string, RawSamples> raw_samples_;
  std::unordered_map<std::string, AggregatedQuality> aggregated_;
};

}  // namespace velksdk::probe
