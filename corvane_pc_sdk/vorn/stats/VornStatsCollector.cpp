/*
 * Condenses a WebRTC statistics report into one flat Sample and hands it to onSample. A query made
 * with callback() ends in OnStatsDelivered, which runs build; build walks the inbound, outbound,
 * remote-inbound and candidate-pair entries, then lets readSelectedPath add the transport's chosen
 * pair. Nothing is kept between reports, so the counters are the report's own running values. No
 * lock guards onSample or the filter fields, so they need to be set before a report can arrive.
 */
#include "VornStatsCollector.h"

#include "StatsValues.h"
#include "VornLinkAddress.h"
#include "VornLog.h"

namespace corvane {

using namespace vornstats;

namespace {

void addTo(int64_t& sum, const rtc::Stats& stats, const char* name) {
  if (auto value = integer(stats, name)) sum += *value;
}

void takeInto(int64_t& slot, const rtc::Stats& stats, const char* name) {
  if (auto value = integer(stats, name)) slot = *value;
}

}  // namespace

bool VornStatsCollector::counts(const rtc::Stats& inbound) const {
  if (!filtered) return true;
  if (!filterMid.empty()) return textOr(inbound, "mid") == filterMid;
  if (!filterTrackId.empty()) return textOr(inbound, "trackIdentifier") == filterTrackId;
  return false;
}

VornStatsCollector::Sample VornStatsCollector::build(const rtc::StatsReport& report) const {
  Sample sample;
  for (const rtc::Stats* in : report.ofType("inbound-rtp")) {
    if (!isVideo(*in) || !counts(*in)) continue;
    addTo(sample.packetsLost, *in, "packetsLost");
    addTo(sample.nackCount, *in, "nackCount");
    addTo(sample.framesDropped, *in, "framesDropped");
    // Overwritten rather than summed: with several matching streams the last one carrying the
    // value wins, and -1 stays where none does.
    takeInto(sample.packetsReceived, *in, "packetsReceived");
    takeInto(sample.framesReceived, *in, "framesReceived");
    takeInto(sample.framesDecoded, *in, "framesDecoded");
    auto delay = in->number("jitterBufferDelay");
    auto emitted = in->number("jitterBufferEmittedCount");
    // The delay is a running total in seconds, so this is the average since the stream began, not
    // the present delay: 12.5 s over 250 emitted frames gives 50 ms.
    if (delay && emitted && *emitted != 0) sample.jitterBufferMs = static_cast<int64_t>(*delay / *emitted * 1000.0);
  }
  for (const rtc::Stats* out : report.ofType("outbound-rtp")) {
    if (!isVideo(*out)) continue;
    addTo(sample.pubNacksReceived, *out, "nackCount");
    addTo(sample.pubResendsQueued, *out, "retransmittedPacketsSent");
  }
  for (const rtc::Stats* remote : report.ofType("remote-inbound-rtp")) {
    auto rtt = secondsAsMs(*remote, "roundTripTime");
    // The first RTT found is taken and a video one replaces it: audio 40 then video 55 gives 55,
    // and video 55 then audio 40 stays 55.
    if (rtt && (sample.pubRttMs < 0 || isVideo(*remote))) sample.pubRttMs = *rtt;
  }
  for (const rtc::Stats* pair : report.ofType("candidate-pair")) {
    if (pair->text("state") != std::string("succeeded")) continue;
    // A pair that does not say whether it is nominated counts as nominated.
    if (flag(*pair, "nominated").value_or(true) == false) continue;
    if (auto rtt = secondsAsMs(*pair, "currentRoundTripTime")) sample.rttMs = *rtt;
  }
  readSelectedPath(report, sample);
  return sample;
}

void VornStatsCollector::readSelectedPath(const rtc::StatsReport& report, Sample& sample) {
  for (const rtc::Stats* transport : report.ofType("transport")) {
    const rtc::Stats* pair = linked(report, *transport, "selectedCandidatePairId", "candidate-pair");
    // The search goes on past a transport whose pair or remote candidate cannot be resolved, and
    // ends at the first one that has both.
    if (!pair) continue;
    if (auto rtt = secondsAsMs(*pair, "currentRoundTripTime")) sample.selectedRttMs = *rtt;
    const rtc::Stats* remote = linked(report, *pair, "remoteCandidateId", "remote-candidate");
    if (!remote) continue;
    const std::string host = textOr(*remote, "address", textOr(*remote, "ip"));
    sample.remoteAddress = vornlink::formatAddr(host, integer(*remote, "port").value_or(0));
    sample.directUdp = remote->text("protocol") == std::string("udp");
    if (const rtc::Stats* local = linked(report, *pair, "localCandidateId", "local-candidate")) {
      const std::string type = textOr(*local, "candidateType");
      if (type == "host") sample.localHostAddress = textOr(*local, "address", textOr(*local, "ip"));
      // Through a relay the path is not direct, even when the remote candidate's protocol is udp.
      if (type == "relay") sample.directUdp = false;
    }
    return;
  }
}

void VornStatsCollector::OnStatsDelivered(const rtc::StatsReport& report) {
  if (!onSample) {
    vornLog(spdlog::level::err, "VornStatsCollector delivered without a sample callback");
    return;
  }
  onSample(build(report));
}

rtc::StatsCallback VornStatsCollector::callback() { return vornstats::deliverTo(shared_from_this()); }

}  // namespace corvane
