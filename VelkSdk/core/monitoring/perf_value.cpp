/*
 * Freezes a session's accumulating figures into an immutable snapshot, parsing the CPU text once
 * on the way, and tells real instance ids from placeholders by prefix.
 */
#include "core/monitoring/perf_value.h"

#include <cerrno>
#include <cstdlib>

#include "logger/log_utils.h"

namespace velksdk {

bool IsBoundInstanceId(const std::string& instanceId) {
  return !instanceId.empty() && instanceId.rfind("streaming_edge_track_", 0) != 0 &&
         instanceId.rfind("streaming_track_", 0) != 0;
}

std::shared_ptr<const PerfValueSnapshot> PerfValue::MakeSnapshot() const {
  return std::make_shared<const PerfValueSnapshot>(*this, ConvertStringToFloat(cpu_usage_));
}

// Parses the leading number and ignores what follows, so "37.5%" gives 37.5. Empty, non-numeric
// and out-of-range text give 0.
float PerfValue::ConvertStringToFloat(const std::string& text) {
  if (text.empty()) return 0;
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtof does not clear errno on success, so an ERANGE left by an earlier call would otherwise
  // reject a good value.
  errno = 0;
  const float value = std::strtof(begin, &end);
  if (end == begin) {
    LogUtils::e("PerfValue", "ConvertStringToFloat invalid argument: " + text);
    return 0;
  }
  if (errno == ERANGE) {
    LogUtils::e("PerfValue", "ConvertStringToFloat out of range: " + text);
    return 0;
  }
  return value;
}

}  // namespace velksdk
