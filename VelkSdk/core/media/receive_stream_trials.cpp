/*
 * Turns trial strings into stream settings: each wait comes from the trial text if it holds a
 * usable number, otherwise from the NACK history.
 */
#include "core/media/receive_stream_trials.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace velksdk {

namespace {

// One integer parameter of a trial value in WebRTC's syntax ("a:1,b:2");
// empty when absent or not a whole number.
std::optional<int> IntParameter(const std::string& value, const std::string& name) {
  std::istringstream parts(value);
  for (std::string part; std::getline(parts, part, ',');) {
    const size_t colon = part.find(':');
    // The name must match exactly and blanks are not trimmed: in "a:1, b:2" the second name is "
    // b", not "b".
    if (colon == std::string::npos || part.substr(0, colon) != name) continue;
    const std::string number = part.substr(colon + 1);
    if (number.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(number.c_str(), &end, 10);
    // The first entry with the name decides. Trailing text such as "200ms" or a value outside 32
    // bits makes it count as absent, so the caller falls back to its default.
    if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) return std::nullopt;
    return static_cast<int>(parsed);
  }
  return std::nullopt;
}

}  // namespace

int DetermineMaxWaitForFrame(int nack_history_ms, bool is_keyframe, const std::string& max_wait_trial) {
  if (auto given = IntParameter(max_wait_trial, is_keyframe ? "max_keyframe_ms" : "max_frame_ms")) return *given;
  // A history of 1000 gives 3000, which is over 2999, so the waits are 200 and 3000. A history of
  // 500 gives 500 and 1500.
  if (nack_history_ms < 1 || 3 * nack_history_ms > 2999) return is_keyframe ? 200 : 3000;
  return is_keyframe ? nack_history_ms : 3 * nack_history_ms;
}

ReceiveStreamTrials ReceiveStreamTrials::Read(const std::function<std::string(const std::string&)>& lookup,
                                              int nack_history_ms) {
  ReceiveStreamTrials trials;
  // A prefix test: "Enabled-1" switches it on as well, while an empty answer leaves it off.
  trials.disable_pli = lookup("WebRTC-LiteStreams-DisablePLI").rfind("Enabled", 0) == 0;
  const std::string waits = lookup("WebRTC-MaxWaitForKeyFrame");
  trials.max_wait_for_keyframe_ms = DetermineMaxWaitForFrame(nack_history_ms, true, waits);
  trials.max_wait_for_frame_ms = DetermineMaxWaitForFrame(nack_history_ms, false, waits);
  return trials;
}

}  // namespace velksdk
