#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace corvane {

// The last media and signalling round trips measured by any leg; a leg with
// none of its own uses them. Readers tolerate stale values.
extern std::atomic<int64_t> g_recentRttMs;
extern std::atomic<int64_t> g_recentSignalRttMs;

// https, or plain http to this machine only.
bool vornServiceUrlAllowed(const std::string& url);

// A uniform value in [0, 1) for the reconnect jitter (a test may script it).
double vornRandomUnit();

}  // namespace corvane
