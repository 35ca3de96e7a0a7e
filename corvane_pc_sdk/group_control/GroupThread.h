#pragma once

#include "corvane/GroupControl.h"
#include "rtc/TaskThread.h"

#include <type_traits>
#include <utility>

namespace corvane {

// Runs f on the group thread and waits (inline when already there); a thread
// that no longer runs gives the result type's default.
template <class F>
auto GroupControl::onGroupThread(F&& f) {
  using R = std::invoke_result_t<F>;
  auto outcome = groupThread_->blockingCall(std::forward<F>(f));
  if constexpr (std::is_void_v<R>) {
    (void)outcome;
  } else {
    return outcome.value_or(R{});
  }
}

}  // namespace corvane
