#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <json/value.h>

#include "VornStatsCollector.h"
#include "corvane/Export.h"

namespace corvane {

// The periodic "__rtc_session_stats" report of a Vorn leg and the network
// quality text, built from one statistics sample.
class CORVANE_API VornSessionStats {
 public:
  enum class Tier { kBig, kSmall, kWeak };

  // The statistics period of a device: 8000 ms without a code, else 4001..11999 ms, fixed per code.
  static int periodMs(const std::string& padCode);
  // "weak" and "small" name their tiers; any other text is the big one.
  static Tier tierOf(const std::string& tierText);
  // Legs nobody watches report every fourth tick only; counts the tick.
  static bool tickReports(bool hasObserver, uint32_t& ticksWithoutObserver);

  // {"sub": ..., "pub": ... (with publish scope)}; edgeRttMs 0 when none.
  static Json::Value build(const VornStatsCollector::Sample& sample, int64_t edgeRttMs, bool publishScope);
  // The broadcast frame that carries {"__rtc_session_stats": stats}.
  static std::string reportFrame(const Json::Value& sessionStats);
  // {"rtt" (when known), "lossRate": -1, "packetsLost"}, compact.
  static std::string networkQuality(const VornStatsCollector::Sample& sample, std::optional<int64_t> rttMs);
  static std::string subStatsLine(const std::string& padCode, const VornStatsCollector::Sample& sample);

  // The latest selected-pair round trip of any leg (last writer wins).
  static void noteRecentRtt(int64_t rttMs);
  static int64_t recentRttMs();
};

}  // namespace corvane
