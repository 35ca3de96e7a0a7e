#pragma once

#include <chrono>
#include <cstdint>

namespace corvane {

// Wall ms since the epoch (marks that leave the process) and monotonic ms (durations, deadlines).
inline int64_t vornWallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
inline int64_t vornSteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace corvane
