/*
 * Backs the injectable Clock interface with the machine's real monotonic time.
 */
#pragma once

#include "weaknet/Scheduler.h"

namespace corvane::weaknet {

class SteadyClock final : public Clock {
 public:
  uint64_t steadyMs() const override;
};

}  // namespace corvane::weaknet
