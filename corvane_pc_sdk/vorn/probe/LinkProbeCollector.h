#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "corvane/Export.h"
#include "rtc/PeerConnection.h"
#include "rtc/StatsReport.h"

namespace corvane {

// One link-quality sample: the nominated pair's round trip and the inbound
// video's losses, NACKs and jitter, summed over its streams.
class CORVANE_API LinkProbeCollector : public std::enable_shared_from_this<LinkProbeCollector> {
 public:
  struct Link {
    int64_t rttMs = -1;
    int64_t packetsLost = 0;
    int64_t nackCount = 0;
    int64_t jitterMs = 0;
  };

  explicit LinkProbeCollector(std::function<void(const Link&)> log) : log_(std::move(log)) {}

  void OnStatsDelivered(const rtc::StatsReport& report);
  static Link measure(const rtc::StatsReport& report);
  rtc::StatsCallback callback();

 private:
  std::function<void(const Link&)> log_;
};

}  // namespace corvane
