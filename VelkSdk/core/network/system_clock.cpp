/*
 * Sleeps the calling thread and reads the steady clock, whose values compare only with each other,
 * not with dates.
 */
#include "core/network/system_clock.h"

#include <chrono>
#include <thread>

namespace velksdk {

void SystemClock::SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t SystemClock::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace velksdk
