/*
 * Forwards clock and task calls to the SDK's helpers and the shared Timer, keeping no state, so an
 * id from addTask is the Timer's own and goes back to removeTask unchanged.
 */
#include "client/ClientTime.h"

#include "core/engine/Timer.h"
#include "core/engine/utils.h"
#include "corvane/Diagnostics.h"

namespace corvane {

SdkClientTime* SdkClientTime::instance() {
  static SdkClientTime time;  // stateless
  return &time;
}

int64_t SdkClientTime::wallMs() const { return utils::getTimeInMilliseconds(); }

int64_t SdkClientTime::steadyMs() const { return static_cast<int64_t>(diagnostics::monotonicMs()); }

int SdkClientTime::addTask(int delayMs, std::function<void()> task, int repeatMs) {
  return Timer::instance()->addTask(delayMs, std::move(task), repeatMs);
}

void SdkClientTime::removeTask(int id) { Timer::instance()->removeTask(id); }

}  // namespace corvane
