/*
 * Works out a leg's delays and limits in milliseconds from its inputs alone, with no state kept
 * between calls. Inputs are clamped so that odd values still give a bounded result.
 * disconnectGraceMs() builds on linkRttMs(), and statsPeriodMs() on padHash().
 */
#include "client/vorn/VornLegMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane {
namespace vornmath {

uint64_t padHash(const std::string& padCode) {
  uint64_t h = 0;
  for (unsigned char c : padCode) h = h * 131 + c;
  return h;
}

int64_t reconnectDelayMs(int attempts, double unit) {
  const int64_t base = std::min<int64_t>(8000, 1000LL << std::min(std::max(attempts, 0), 4));
  const double x = std::min(std::max(unit, 0.0), 0.999);
  // Half the base plus a random share of it: attempt 2 has base 4000, so unit 0.5 gives 2000 +
  // 2000 = 4000.
  return base / 2 + static_cast<int64_t>(std::trunc(x * static_cast<double>(base)));
}

int64_t linkRttMs(int64_t mediaRttMs, int64_t signalRttMs, int64_t recentRttMs, int64_t recentSignalRttMs) {
  const int64_t media = mediaRttMs > 0 ? mediaRttMs : recentRttMs;
  const int64_t signal = signalRttMs > 0 ? signalRttMs : recentSignalRttMs;
  return std::clamp<int64_t>(std::max(media, signal), 0, 4000);
}

int64_t disconnectGraceMs(int64_t mediaRttMs, int64_t signalRttMs, int64_t recentRttMs, int64_t recentSignalRttMs) {
  return std::max<int64_t>(6000, 2 * linkRttMs(mediaRttMs, signalRttMs, recentRttMs, recentSignalRttMs));
}

int64_t statsPeriodMs(const std::string& padCode) {
  const auto h = static_cast<int64_t>(padHash(padCode));
  // The signed cast can make h negative, so the remainder runs from -3999 to 3999.
  return 8000 + h % 4000;
}

int64_t silenceLimitMs(int64_t rttMs, int strikes, const std::string& tier) {
  int64_t limit = std::max<int64_t>(4 * rttMs, 10000);
  // Each strike doubles the limit, up to four: an rtt of 3000 with 2 strikes gives 12000, then
  // 48000.
  for (int i = 0; i < std::min(strikes, 4); ++i) limit *= 2;
  limit = std::min<int64_t>(limit, 120000);
  if (tier == "small") limit = std::max<int64_t>(limit, 20000);
  return limit;
}

int64_t tokenRefreshDelayMs(int64_t expiresAtMs, int64_t nowMs) {
  // The expiry is the service's figure, any int64: the time left saturates instead of overflowing.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
  int64_t left = 0;
  if (nowMs > 0 && expiresAtMs < kMin + nowMs)
    left = kMin;
  else if (nowMs < 0 && expiresAtMs > kMax + nowMs)
    left = kMax;
  else
    left = expiresAtMs - nowMs;
  // Clamping before the subtraction keeps a saturated minimum from overflowing; 600000 left gives
  // a delay of 300000.
  return std::max<int64_t>(left, 301000) - 300000;
}

}  // namespace vornmath
}  // namespace corvane
