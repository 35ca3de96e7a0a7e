#pragma once

#include <cstdint>

namespace rtc {
class TaskThread;
}

namespace corvane {

class Timer;

// Measures how late tasks start on the signalling thread: every 2 s the timer
// thread posts its time there; a lag above 200 ms is logged.
class SignalingLagProbe {
 public:
  static constexpr int kIntervalMs = 2000;
  static constexpr int64_t kThresholdMs = 200;

  // On only for VORN_LINK_PROBE exactly "1".
  static bool enabled(const char* value);
  // The timer task id, -1 when the timer is stopped.
  static int start(Timer& timer, rtc::TaskThread& signaling);
  // Logs and returns true when the lag is over the threshold.
  static bool report(int64_t lagMs);
};

}  // namespace corvane
