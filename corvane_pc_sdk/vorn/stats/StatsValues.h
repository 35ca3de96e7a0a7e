#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "rtc/PeerConnection.h"
#include "rtc/StatsReport.h"

namespace corvane::vornstats {

// Reading members of one statistics object the way every Vorn collector does.
std::optional<int64_t> integer(const rtc::Stats& stats, const std::string& name);
// Seconds as whole milliseconds, truncated toward zero.
std::optional<int64_t> secondsAsMs(const rtc::Stats& stats, const std::string& name);
std::optional<bool> flag(const rtc::Stats& stats, const std::string& name);
// An inbound video stream's freeze time as a total that only grows: the
// layer counts a stall while it lasts and moves one of 5 s or more from
// "totalFreezesDuration" to "totalPausesDuration", though packets still came;
// freezes and pauses together never fall.
std::optional<double> freezeSeconds(const rtc::Stats& stats);
std::string textOr(const rtc::Stats& stats, const std::string& name, const std::string& fallback = std::string());
// kind present and equal to "video".
bool isVideo(const rtc::Stats& stats);
// The object `stats`[member] names, when it is of that type.
const rtc::Stats* linked(const rtc::StatsReport& report, const rtc::Stats& stats, const std::string& member,
                         const std::string& type);

// The callback of one statistics query; it keeps the collector until the report comes.
template <class Collector>
rtc::StatsCallback deliverTo(std::shared_ptr<Collector> collector) {
  return [collector = std::move(collector)](std::shared_ptr<const rtc::StatsReport> report) {
    if (report) collector->OnStatsDelivered(*report);
  };
}

}  // namespace corvane::vornstats
