#pragma once

#include <cstdint>
#include <string>

namespace corvane {
namespace vornmath {

// h = h * 131 + byte over the pad code, unsigned 64-bit.
uint64_t padHash(const std::string& padCode);
// The leg's task-thread index, 0..15; every leg of one phone shares it.
inline uint64_t shardOf(const std::string& padCode) { return padHash(padCode) % 16; }

// Back-off before attempt n (0-based) of the schedule; unit in [0, 1) draws the jitter.
int64_t reconnectDelayMs(int attempts, double unit);
// How long a disconnected connection may recover: 6,000..8,000 ms from the link round trips.
int64_t disconnectGraceMs(int64_t mediaRttMs, int64_t signalRttMs, int64_t recentRttMs, int64_t recentSignalRttMs);
// The larger of the two round trips (each falling back to its process-wide value), 0..4,000 ms.
int64_t linkRttMs(int64_t mediaRttMs, int64_t signalRttMs, int64_t recentRttMs, int64_t recentSignalRttMs);
// The statistics report period, 4,001..11,999 ms spread by the pad code.
int64_t statsPeriodMs(const std::string& padCode);
// How long video may be silent before a reconnect.
int64_t silenceLimitMs(int64_t rttMs, int strikes, const std::string& tier);
// Token refresh delay: 5 minutes before the expiry, never sooner than 1 s.
int64_t tokenRefreshDelayMs(int64_t expiresAtMs, int64_t nowMs);

}  // namespace vornmath
}  // namespace corvane
