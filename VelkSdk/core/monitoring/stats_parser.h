#pragma once

#include <map>
#include <string>

#include "core/monitoring/stats_interfaces.h"

namespace velksdk {

// Copies the members that matter of a standard statistics report. A member
// the report does not define leaves its field as it was.
class StatsParser : public IStatsParser {
 public:
  void ParseReport(const std::shared_ptr<StatsRecord>& record,
                   const std::shared_ptr<const rtc::StatsReport>& report) override;

 private:
  void ParseCodecStats(const rtc::Stats& stats);
  void ParseTransportStats(StatsRecord& record, const rtc::Stats& stats);
  void ParseCandidateStats(StatsRecord& record, const rtc::Stats& stats);
  void ParseInBoundAudioStats(StatsRecord& record, const rtc::Stats& stats);
  void ParseInBoundVideoStats(StatsRecord& record, const rtc::Stats& stats);
  void ParseOutboundAudioStats(StatsRecord& record, const rtc::Stats& stats);
  void ParseOutboundVideoStats(StatsRecord& record, const rtc::Stats& stats);
  void ParseVideoTrackStats(StatsRecord& record, const rtc::Stats& stats);
  void CopyCodecName(const rtc::Stats& stats, std::string& target) const;

  // Codec stats id to its mime type; kept for the collector's life.
  std::map<std::string, std::string> codec_names_;
};

}  // namespace velksdk
