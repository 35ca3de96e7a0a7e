/*
 * Times how long a task waits before the signalling thread runs it: the timer callback stamps the
 * clock and posts, and the posted task subtracts that stamp from the clock when it starts.
 */
#include "core/media/SignalingLagProbe.h"

#include <cstring>

#include "core/engine/Log.h"
#include "core/engine/Timer.h"
#include "corvane/Diagnostics.h"
#include "rtc/TaskThread.h"

namespace corvane {

bool SignalingLagProbe::enabled(const char* value) { return value && std::strcmp(value, "1") == 0; }

int SignalingLagProbe::start(Timer& timer, rtc::TaskThread& signaling) {
  return timer.addTask(
      kIntervalMs,
      [&signaling] {
        const uint64_t sentAt = diagnostics::monotonicMs();
        signaling.post([sentAt] { report(static_cast<int64_t>(diagnostics::monotonicMs() - sentAt)); });
      },
      kIntervalMs);
}

bool SignalingLagProbe::report(int64_t lagMs) {
  // Exactly 200 ms stays quiet; 201 ms is logged.
  if (lagMs <= kThresholdMs) return false;
  warn("[diag] signaling thread lag={}ms", lagMs);
  return true;
}

}  // namespace corvane
