/*
 * Lets timed code sleep and read the time through a replaceable clock.
 */
#pragma once

#include <cstdint>

namespace velksdk {

class IClock {
 public:
  virtual ~IClock() = default;
  virtual void SleepMs(int ms) = 0;
  // Monotonic milliseconds.
  virtual int64_t NowMs() = 0;
};

}  // namespace velksdk
