/*
 * Small readers that turn loosely typed statistics members into optional C++ values, so that a
 * collector can tell an absent member from a zero one.
 */
#include "StatsValues.h"

#include <variant>

namespace corvane::vornstats {

std::optional<int64_t> integer(const rtc::Stats& stats, const std::string& name) {
  auto value = stats.number(name);
  if (!value) return std::nullopt;
  return static_cast<int64_t>(*value);
}

// For example 0.0456 s becomes 45 ms, not 46.
std::optional<int64_t> secondsAsMs(const rtc::Stats& stats, const std::string& name) {
  auto value = stats.number(name);
  if (!value) return std::nullopt;
  return static_cast<int64_t>(*value * 1000.0);
}

// Accepts a real bool or a number, where nonzero means true. A member of another kind reads as
// absent, not as false.
std::optional<bool> flag(const rtc::Stats& stats, const std::string& name) {
  auto found = stats.members.find(name);
  if (found == stats.members.end()) return std::nullopt;
  if (const bool* value = std::get_if<bool>(&found->second)) return *value;
  auto number = stats.number(name);
  if (number) return *number != 0;
  return std::nullopt;
}

// Missing pauses count as 0, but without the freeze total there is no result, even if pauses are
// present.
std::optional<double> freezeSeconds(const rtc::Stats& stats) {
  auto freezes = stats.number("totalFreezesDuration");
  if (!freezes) return std::nullopt;
  auto pauses = stats.number("totalPausesDuration");
  return *freezes + pauses.value_or(0.0);
}

std::string textOr(const rtc::Stats& stats, const std::string& name, const std::string& fallback) {
  auto value = stats.text(name);
  return value ? *value : fallback;
}

bool isVideo(const rtc::Stats& stats) { return stats.text("kind") == std::string("video"); }

// Null when the member is absent, when its id is not in the report, or when the object found has
// another type.
const rtc::Stats* linked(const rtc::StatsReport& report, const rtc::Stats& stats, const std::string& member,
                         const std::string& type) {
  auto id = stats.text(member);
  if (!id) return nullptr;
  const rtc::Stats* target = report.get(*id);
  return target && target->type == type ? target : nullptr;
}

}  // namespace corvane::vornstats
