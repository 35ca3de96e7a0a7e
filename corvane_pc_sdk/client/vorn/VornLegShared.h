#pragma once

#include <atomic>
#include <cstdint>

namespace corvane {

// The last media and signalling round trips measured by any leg; a leg with
// none of its own uses them. Readers tolerate stale values.
extern std::atomic<int64_t> g_recentRttMs;
extern std::atomic<int64_t> g_recentSignalRttMs;

// A uniform value in [0, 1) for the reconnect jitter (a test may script it).
double vornRandomUnit();

}  // namespace corvane
