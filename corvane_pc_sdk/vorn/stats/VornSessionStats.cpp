/*
 * Turns one statistics sample into the report JSON, the quality text and a log line, and decides
 * how often a leg reports. The functions keep no state of their own except the shared round-trip
 * time, which VornSelectedPath::note feeds with values above zero.
 */
#include "VornSessionStats.h"

#include <atomic>

#include <fmt/format.h>

#include "VornJson.h"
#include "VornMessages.h"

namespace corvane {
namespace {

// Shared by all legs in the process and atomic, so it needs no lock; zero until a first value is
// noted.
std::atomic<int64_t> g_recentRttMs{0};

}  // namespace

int VornSessionStats::periodMs(const std::string& padCode) {
  if (padCode.empty()) return 8000;
  uint64_t h = 0;  // unsigned arithmetic wraps like the signed 64-bit hash it stands for
  for (unsigned char b : padCode) h = h * 131u + b;
  const int64_t hash = static_cast<int64_t>(h);
  // For "12" the hash is 49 * 131 + 50 = 6469, giving 8000 + 2469 = 10469. A hash with its top bit
  // set is negative and % keeps the sign, so periods below 8000 occur.
  return static_cast<int>(8000 + hash % 4000);
}

VornSessionStats::Tier VornSessionStats::tierOf(const std::string& tierText) {
  if (tierText == "weak") return Tier::kWeak;
  if (tierText == "small") return Tier::kSmall;
  return Tier::kBig;
}

bool VornSessionStats::tickReports(bool hasObserver, uint32_t& ticksWithoutObserver) {
  if (hasObserver) return true;
  // Without an observer, calls 4, 8, 12 and so on report. Ticks with an observer leave the counter
  // as it was.
  return ++ticksWithoutObserver % 4 == 0;
}

Json::Value VornSessionStats::build(const VornStatsCollector::Sample& sample, int64_t edgeRttMs, bool publishScope) {
  Json::Value sub(Json::objectValue);
  sub["packetsLost"] = Json::Int64(sample.packetsLost);
  sub["nackCount"] = Json::Int64(sample.nackCount);
  sub["framesDropped"] = Json::Int64(sample.framesDropped);
  sub["jitterBufferMs"] = Json::Int64(sample.jitterBufferMs);
  // A zero here is left out, whereas the publish side below accepts zero and omits only negative
  // values.
  if (sample.rttMs >= 1) sub["rttMs"] = Json::Int64(sample.rttMs);
  if (edgeRttMs > 0) sub["edgeRttMs"] = Json::Int64(edgeRttMs);
  Json::Value stats(Json::objectValue);
  stats["sub"] = sub;
  if (publishScope) {
    Json::Value pub(Json::objectValue);
    pub["nacks_received"] = Json::Int64(sample.pubNacksReceived);
    pub["resends_queued"] = Json::Int64(sample.pubResendsQueued);
    if (sample.pubRttMs >= 0) pub["rtt_ms"] = Json::Int64(sample.pubRttMs);
    stats["pub"] = pub;
  }
  return stats;
}

std::string VornSessionStats::reportFrame(const Json::Value& sessionStats) {
  Json::Value report(Json::objectValue);
  report["__rtc_session_stats"] = sessionStats;
  return VornBuildBroadcast(vornWriteCompact(report), std::string());
}

std::string VornSessionStats::networkQuality(const VornStatsCollector::Sample& sample, std::optional<int64_t> rttMs) {
  Json::Value quality(Json::objectValue);
  if (rttMs) quality["rtt"] = Json::Int64(*rttMs);
  // A constant: no loss rate is computed here.
  quality["lossRate"] = -1;
  quality["packetsLost"] = Json::Int64(sample.packetsLost);
  return vornWriteCompact(quality);
}

std::string VornSessionStats::subStatsLine(const std::string& padCode, const VornStatsCollector::Sample& s) {
  return fmt::format("VORN SUBSTATS pad={} rx={} f_rx={} dec={} lost={} nack={} drop={} jitter={} rtt={}", padCode,
                     s.packetsReceived, s.framesReceived, s.framesDecoded, s.packetsLost, s.nackCount,
                     s.framesDropped, s.jitterBufferMs, s.rttMs);
}

void VornSessionStats::noteRecentRtt(int64_t rttMs) { g_recentRttMs.store(rttMs); }

int64_t VornSessionStats::recentRttMs() { return g_recentRttMs.load(); }

}  // namespace corvane
