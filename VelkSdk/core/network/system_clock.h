/*
 * Implements IClock with the standard library and holds no state.
 */
#pragma once

#include "core/network/i_clock.h"

namespace velksdk {

class SystemClock : public IClock {
 public:
  void SleepMs(int ms) override;
  int64_t NowMs() override;
};

}  // namespace velksdk
