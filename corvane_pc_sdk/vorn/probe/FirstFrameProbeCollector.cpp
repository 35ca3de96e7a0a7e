/*
 * Turns the inbound video entries of a statistics report into compact JSON strings and passes them
 * to the log function. callback() supplies the hook for a statistics request; on delivery,
 * inboundVideo filters the report and toJson converts what remains.
 */
#include "FirstFrameProbeCollector.h"

#include <variant>

#include "VornJson.h"
#include "stats/StatsValues.h"

namespace corvane {

Json::Value FirstFrameProbeCollector::toJson(const rtc::Stats& stats) {
  Json::Value out(Json::objectValue);
  out["id"] = stats.id;
  out["type"] = stats.type;
  out["timestamp"] = static_cast<double>(stats.timestampUs);
  for (const auto& [name, value] : stats.members) {
    std::visit(
        [&out, &name = name](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          // The 64-bit integers are cast to JsonCpp's own types, since a plain one can be
          // ambiguous among the Json::Value constructors.
          if constexpr (std::is_same_v<T, int64_t>) out[name] = Json::Int64(v);
          else if constexpr (std::is_same_v<T, uint64_t>) out[name] = Json::UInt64(v);
          else out[name] = v;
        },
        value);
  }
  return out;
}

std::vector<std::string> FirstFrameProbeCollector::inboundVideo(const rtc::StatsReport& report) {
  std::vector<std::string> entries;
  for (const rtc::Stats* in : report.ofType("inbound-rtp"))
    if (vornstats::isVideo(*in)) entries.push_back(vornWriteCompact(toJson(*in)));
  return entries;
}

void FirstFrameProbeCollector::OnStatsDelivered(const rtc::StatsReport& report) {
  auto entries = inboundVideo(report);
  // A report without inbound video logs nothing, so log_ does not receive an empty list.
  if (!entries.empty() && log_) log_(entries);
}

rtc::StatsCallback FirstFrameProbeCollector::callback() { return vornstats::deliverTo(shared_from_this()); }

}  // namespace corvane
