#pragma once

#include <cstdint>

namespace velksdk::probe {

// One measurement of one probed node.
struct ProbeStats {
  double rtt_ms = 0;
  double jitter_ms = 0;
  double loss_rate = 0;
  int64_t connect_time_ms = 0;
  int64_t sample_time_ms = 0;
};

// The probe's settings: the timing of a cycle, then the scoring fields, which
// weigh each metric and name the value at which its score reaches 0.
struct ProbeConfig {
  int64_t start_delay_ms = 0;
  int32_t max_probe_nodes = 0;
  int32_t probe_duration_ms = 0;
  int32_t stats_interval_ms = 0;
  int64_t cooldown_ms = 0;
  double rtt_weight = 0;
  double loss_weight = 0;
  double connect_weight = 0;
  double jitter_weight = 0;
  double rtt_limit_ms = 0;
  double jitter_limit_ms = 0;
  double loss_limit = 0;
  double connect_limit_ms = 0;
  bool enable_probe_log = false;
};

}  // namespace velksdk::probe
