/*
 * Passes the WebRTC layer's log lines to the SDK's logger. The threshold is read again for each
 * line, so a change also affects callbacks handed out earlier.
 */
#include "core/engine/RtcLog.h"

#include <atomic>

#include "core/engine/Log.h"

namespace corvane {
namespace {
std::atomic<int> g_severity{RtcLog::kNone};
}

void RtcLog::setSeverity(int severity) { g_severity = severity; }
int RtcLog::severity() { return g_severity.load(); }

rtc::LogCallback RtcLog::callback() {
  return [](rtc::LogSeverity severity, const std::string& message) {
    if (static_cast<int>(severity) < g_severity.load()) return;
    switch (severity) {
      case rtc::LogSeverity::kVerbose: debug("[rtc] {}", message); break;
      case rtc::LogSeverity::kInfo: info("[rtc] {}", message); break;
      case rtc::LogSeverity::kWarning: warn("[rtc] {}", message); break;
      case rtc::LogSeverity::kError: error("[rtc] {}", message); break;
    }
  };
}

rtc::LogCallback RtcLog::taskThreadCallback() {
  // Ignores both the severity and the threshold, so every line comes out as an error.
  return [](rtc::LogSeverity, const std::string& message) { error("{}", message); };
}

}  // namespace corvane
