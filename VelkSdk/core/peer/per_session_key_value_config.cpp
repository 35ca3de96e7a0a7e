/*
 * Answers field-trial lookups for one session. A lite session is matched against a fixed table
 * first, and whatever the table does not answer falls through to the process-wide trials. Rows
 * with an option name are gated by an environment setting that the sessions of the process share.
 */
#include "core/peer/per_session_key_value_config.h"

#include <cstdlib>

#include "core/peer/field_trials.h"

namespace velksdk {
namespace {

struct LiteTrial {
  const char* key;
  const char* value;
  const char* option;  // null: always answered
  bool optionDefault;
};

// Receive-path trials of a lite session; the options name the ones a tester may switch off.
constexpr LiteTrial kLiteTrials[] = {
    {"WebRTC-ForcePlayoutDelay", "min_ms:0,max_ms:0", nullptr, true},
    {"WebRTC-MaxWaitForKeyFrame", "max_keyframe_ms:30000,max_frame_ms:60000", nullptr, true},
    {"WebRTC-LowLatencyRenderer", "Enabled", nullptr, true},
    {"WebRTC-LiteStreams-DisablePLI", "Enabled", nullptr, true},
    {"WebRTC-LiteStreams-DisableNACK", "Enabled", nullptr, true},
    {"WebRTC-LiteStreams-RtcpSsrcRouting", "Enabled", "rtcp", true},
    {"WebRTC-LiteStreams-DecodeQueuePool", "Enabled-8", "pool", false},
    {"WebRTC-LiteStreams-CoalesceTransportTasks", "Enabled", "coalesce", true},
};

}  // namespace

std::string PerSessionKeyValueConfig::Lookup(const std::string& key) const {
  if (lite_) {
    for (const LiteTrial& trial : kLiteTrials) {
      if (key != trial.key) continue;
      if (!trial.option || LiteOptEnabled(trial.option, trial.optionDefault)) return trial.value;
      // A switched-off option leaves the loop instead of returning, so the key still gets its
      // process-wide value.
      break;
    }
  }
  return FieldTrials::FindFullName(key);
}

bool PerSessionKeyValueConfig::LiteOptEnabled(const std::string& name, bool defaultValue) {
  static const std::string value = [] {
    const char* env = std::getenv("VELK_WEBRTC_LITE_OPT");
    return std::string(env ? env : "all");
  }();
  return LiteOptEnabledIn(value, name, defaultValue);
}

bool PerSessionKeyValueConfig::LiteOptEnabledIn(const std::string& value, const std::string& name,
                                                bool defaultValue) {
  // Under "all" the pool option stays off, because its table default is false; it has to be listed
  // by name.
  if (value == "all") return defaultValue;
  if (value == "0") return false;
  // The added commas make whole names match: "rtcp,pool" becomes ",rtcp,pool,", which contains
  // ",pool," but not ",poo,". Blanks are not trimmed.
  return ("," + value + ",").find("," + name + ",") != std::string::npos;
}

bool PerSessionKeyValueConfig::IsEnabled(const std::string& value) {
  return value.compare(0, 7, "Enabled") == 0;
}

}  // namespace velksdk
