#pragma once

#include <string>

namespace velksdk {

// The field trials one session's media stack reads. A lite session answers a
// fixed set of receive-path trials itself; everything else, and every key of
// a normal session, comes from the process-wide trials.
class PerSessionKeyValueConfig {
 public:
  explicit PerSessionKeyValueConfig(bool lite) : lite_(lite) {}
  virtual ~PerSessionKeyValueConfig() = default;

  virtual std::string Lookup(const std::string& key) const;

  // Whether an optional lite trial is chosen by VELK_WEBRTC_LITE_OPT (read once
  // per process): unset or "all" gives the default, "0" none, otherwise a
  // comma-separated list of option names.
  static bool LiteOptEnabled(const std::string& name, bool defaultValue);
  // The same rule over a given value, for callers that have it already.
  static bool LiteOptEnabledIn(const std::string& value, const std::string& name,
                               bool defaultValue);

  // A trial is on when its value starts with "Enabled".
  static bool IsEnabled(const std::string& value);

 private:
  const bool lite_;
};

}  // namespace velksdk
