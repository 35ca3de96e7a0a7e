/*
 * Looks up statistics: a report yields entries by id or type, and an entry yields its members as a
 * number or as text. A failed lookup gives nullopt, nullptr or an empty vector. Returned pointers
 * refer into the report's own map, so they must not outlive it.
 */
#include "rtc/StatsReport.h"

namespace rtc {

std::optional<double> Stats::number(const std::string& name) const {
  auto found = members.find(name);
  if (found == members.end()) return std::nullopt;
  return std::visit(
      [](const auto& value) -> std::optional<double> {
        using T = std::decay_t<decltype(value)>;
        // Text is not parsed: a member holding the string "12" gives nullopt, just as a missing
        // one does.
        if constexpr (std::is_same_v<T, std::string>) return std::nullopt;
        else return static_cast<double>(value);
      },
      found->second);
}

std::optional<std::string> Stats::text(const std::string& name) const {
  auto found = members.find(name);
  if (found == members.end() || !std::holds_alternative<std::string>(found->second)) return std::nullopt;
  return std::get<std::string>(found->second);
}

const Stats* StatsReport::get(const std::string& id) const {
  auto found = stats_.find(id);
  return found == stats_.end() ? nullptr : &found->second;
}

Stats* StatsReport::find(const std::string& id) {
  auto found = stats_.find(id);
  return found == stats_.end() ? nullptr : &found->second;
}

std::vector<const Stats*> StatsReport::ofType(const std::string& type) const {
  std::vector<const Stats*> result;
  for (const auto& [id, stats] : stats_)
    if (stats.type == type) result.push_back(&stats);
  return result;
}

}  // namespace rtc
