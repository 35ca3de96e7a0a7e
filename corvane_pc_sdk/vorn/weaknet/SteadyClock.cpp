/*
 * Reads the standard monotonic clock in whole milliseconds, dropping any fraction towards zero.
 */
#include "weaknet/SteadyClock.h"

#include <chrono>

namespace corvane::weaknet {

uint64_t SteadyClock::steadyMs() const {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace corvane::weaknet
