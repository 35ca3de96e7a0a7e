#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "corvane/Export.h"
#include "rtc/PeerConnection.h"
#include "rtc/StatsReport.h"

namespace corvane {

// Condenses one statistics report of a Vorn leg: the receive side of the
// inbound video it watches, the publish side, and the selected ICE path.
class CORVANE_API VornStatsCollector : public std::enable_shared_from_this<VornStatsCollector> {
 public:
  // Times in ms; -1 / empty where the report does not say.
  struct Sample {
    int64_t packetsLost = 0;
    int64_t nackCount = 0;
    int64_t framesDropped = 0;
    int64_t jitterBufferMs = 0;
    int64_t rttMs = -1;
    int64_t pubNacksReceived = 0;
    int64_t pubResendsQueued = 0;
    int64_t pubRttMs = -1;
    int64_t packetsReceived = -1;
    int64_t framesReceived = -1;
    int64_t framesDecoded = -1;
    std::string remoteAddress;
    int64_t selectedRttMs = -1;
    bool directUdp = false;
    std::string localHostAddress;
  };

  std::function<void(const Sample&)> onSample;
  // With `filtered`, only the inbound video of this mid (else of this track id) counts;
  // both empty: none. Without it every inbound video stream counts.
  std::string filterMid;
  std::string filterTrackId;
  bool filtered = true;

  void OnStatsDelivered(const rtc::StatsReport& report);
  Sample build(const rtc::StatsReport& report) const;
  static void readSelectedPath(const rtc::StatsReport& report, Sample& sample);

  // The callback of one statistics query; it keeps the collector until the report comes.
  rtc::StatsCallback callback();

 private:
  bool counts(const rtc::Stats& inbound) const;
};

}  // namespace corvane
