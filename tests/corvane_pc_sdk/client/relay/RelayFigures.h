#pragma once

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::test {

// The relay's shape for these runs: 5 % of the datagrams lost and 50 ms
// added each way, so 100 ms added to the round trip.
// RELAY_LOSS sets another loss, to tell the link's faults from the phone's.
inline Json::Value lossyShape() {
  Json::Value shape;
  shape["to"] = "both";
  const char* loss = std::getenv("RELAY_LOSS");
  shape["loss"] = loss ? std::atof(loss) : 5.0;
  shape["delayMs"] = 50;
  return shape;
}
constexpr int64_t kAddedRoundTripMs = 100;

// Seconds of capture time to stream (RELAY_SECONDS overrides the minute).
inline std::chrono::seconds streamSeconds() {
  const char* configured = std::getenv("RELAY_SECONDS");
  return std::chrono::seconds(configured ? std::atoi(configured) : 60);
}

// The round trips the session's network-quality events carried, in order,
// out of an observer's callbacks recorded as lines of text.
inline std::vector<int64_t> reportedRoundTrips(const std::vector<std::string>& callbacks) {
  std::vector<int64_t> out;
  const std::string prefix = "onNetworkQuality ";
  for (const auto& event : callbacks) {
    if (event.rfind(prefix, 0) != 0) continue;
    Json::Value quality;
    if (Json::Reader().parse(event.substr(prefix.size()), quality) && quality.isMember("rtt") &&
        quality["rtt"].asInt64() > 0)
      out.push_back(quality["rtt"].asInt64());
  }
  return out;
}

inline int64_t median(std::vector<int64_t> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline std::string joined(const std::vector<int64_t>& values) {
  std::ostringstream out;
  for (size_t i = 0; i < values.size(); ++i) out << (i ? " " : "") << values[i];
  return out.str();
}

}  // namespace corvane::test
