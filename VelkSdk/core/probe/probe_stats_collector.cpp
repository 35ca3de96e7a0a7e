/*
 * Scores probed nodes from their recent measurements. Feed gathers samples per domain, and
 * GetAllQualityScores condenses them to a median round trip, a 95th-percentile jitter and the
 * worst loss, then weighs these with the connect time. The condensed values stay in aggregated_
 * for GetAggregatedQuality, so a domain first fed after the last scoring is missing there until
 * the next one.
 */
#include "core/probe/probe_stats_collector.h"

#include <algorithm>

namespace velksdk::probe {
namespace {

double Partial(double value, double limit) {
  // The negated test also catches a NaN limit, not just zero and negative ones.
  if (!(limit > 0)) return 0;
  // A value of 50 against a limit of 200 gives 75; at or past the limit the result is 0.
  return std::max(0.0, (1 - value / limit) * 100);
}

}  // namespace

double CalculateQualityScore(double rtt, double jitter, double loss, int64_t connectMs, const ProbeConfig& c) {
  const double total = Partial(jitter, c.jitter_limit_ms) * c.jitter_weight +
                       (Partial(static_cast<double>(connectMs), c.connect_limit_ms) * c.connect_weight +
                        (Partial(loss, c.loss_limit) * c.loss_weight + Partial(rtt, c.rtt_limit_ms) * c.rtt_weight));
  // The weights may add up to more than 1, so the sum is cut to the range.
  return std::max(std::min(total, 100.0), 0.0);
}

void ProbeStatsCollector::Feed(const std::string& domain, const ProbeStats& stats) {
  RawSamples& raw = raw_samples_[domain];
  raw.rtt_samples.Add(stats.rtt_ms);
  raw.jitter_samples.Add(stats.jitter_ms);
  raw.loss_samples.Add(stats.loss_rate);
  // The latest connect time replaces the one before, unlike the sampled metrics.
  raw.connect_time_ms = stats.connect_time_ms;
  raw.sample_time_ms = stats.sample_time_ms;
}

std::unordered_map<std::string, double> ProbeStatsCollector::GetAllQualityScores() {
  aggregated_.clear();
  std::unordered_map<std::string, double> scores;
  for (const auto& [domain, raw] : raw_samples_) {
    AggregatedQuality quality{raw.rtt_samples.Median(), raw.jitter_samples.Percentile(0.95), raw.loss_samples.Max(),
                              raw.connect_time_ms};
    aggregated_[domain] = quality;
    scores[domain] = CalculateQualityScore(quality.median_rtt_ms, quality.p95_jitter_ms, quality.max_loss_rate,
                                           quality.connect_time_ms, config_);
  }
  return scores;
}

const AggregatedQuality* ProbeStatsCollector::GetAggregatedQuality(const std::string& domain) const {
  auto it = aggregated_.find(domain);
  return it == aggregated_.end() ? nullptr : &it->second;
}

void ProbeStatsCollector::RemoveDomain(const std::string& domain) {
  raw_samples_.erase(domain);
  aggregated_.erase(domain);
}

void ProbeStatsCollector::Reset() {
  raw_samples_.clear();
  aggregated_.clear();
}

}  // namespace velksdk::probe
