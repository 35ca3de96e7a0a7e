/*
 * Reduces a statistics report to one link sample and passes it to the log function. Unlike a
 * missing counter, which adds 0, a missing round trip leaves rttMs at -1.
 */
#include "LinkProbeCollector.h"

#include "stats/StatsValues.h"

namespace corvane {

using namespace vornstats;

LinkProbeCollector::Link LinkProbeCollector::measure(const rtc::StatsReport& report) {
  Link link;
  for (const rtc::Stats* pair : report.ofType("candidate-pair")) {
    if (!flag(*pair, "nominated").value_or(false)) continue;
    // If several nominated pairs carry a round trip, the last one in the report wins.
    if (auto rtt = secondsAsMs(*pair, "currentRoundTripTime")) link.rttMs = *rtt;
  }
  for (const rtc::Stats* in : report.ofType("inbound-rtp")) {
    if (!isVideo(*in)) continue;
    link.packetsLost += integer(*in, "packetsLost").value_or(0);
    link.nackCount += integer(*in, "nackCount").value_or(0);
    // Jitter is added up, not averaged: streams at 5 and 7 ms give 12.
    link.jitterMs += secondsAsMs(*in, "jitter").value_or(0);
  }
  return link;
}

void LinkProbeCollector::OnStatsDelivered(const rtc::StatsReport& report) {
  if (log_) log_(measure(report));
}

rtc::StatsCallback LinkProbeCollector::callback() { return vornstats::deliverTo(shared_from_this()); }

}  // namespace corvane
