#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace rtc {

using StatsValue = std::variant<bool, int64_t, uint64_t, double, std::string>;

// One statistics object with the standard names ("inbound-rtp",
// "packetsReceived", ...). A member that nothing can know is absent.
struct Stats {
  std::string id;
  std::string type;
  int64_t timestampUs = 0;
  std::map<std::string, StatsValue> members;

  bool has(const std::string& name) const { return members.count(name) != 0; }
  // Numbers convert between integer and double; a string only as a string.
  std::optional<double> number(const std::string& name) const;
  std::optional<std::string> text(const std::string& name) const;
};

class StatsReport {
 public:
  explicit StatsReport(int64_t timestampUs = 0) : timestampUs_(timestampUs) {}
  int64_t timestampUs() const { return timestampUs_; }
  void add(Stats stats) { stats_[stats.id] = std::move(stats); }
  void remove(const std::string& id) { stats_.erase(id); }
  const Stats* get(const std::string& id) const;
  Stats* find(const std::string& id);
  std::vector<const Stats*> ofType(const std::string& type) const;
  const std::map<std::string, Stats>& all() const { return stats_; }

 private:
  int64_t timestampUs_;
  std::map<std::string, Stats> stats_;
};

}  // namespace rtc
