#pragma once

#include "rtc/Configuration.h"

namespace corvane {

// The WebRTC layer's log lines in the SDK's log, from a process-wide
// severity up (none by default; info when the SDK log runs at debug).
class RtcLog {
 public:
  static constexpr int kNone = 99;
  static void setSeverity(int severity);
  static int severity();
  static rtc::LogCallback callback();
  // For the SDK's own task threads: what escapes a task is always logged.
  static rtc::LogCallback taskThreadCallback();
};

}  // namespace corvane
