/*
 * Cancels queued work in bulk: a guarded task shares ownership of the flag current when it was
 * wrapped and tests it just before running, so it may outlive the scope. A task already past that
 * test is not stopped.
 */
#include "client/CallbackScope.h"

namespace corvane {

CallbackScope::CallbackScope() : flag_(std::make_shared<std::atomic<bool>>(true)) {}

CallbackScope::~CallbackScope() { current()->store(false); }

std::shared_ptr<std::atomic<bool>> CallbackScope::current() const { return std::atomic_load(&flag_); }

CallbackScope::Task CallbackScope::guard(Task fn) const {
  return [flag = current(), fn = std::move(fn)] {
    if (flag->load()) fn();
  };
}

CallbackScope::Task CallbackScope::dispatch(Poster poster, Task fn) const {
  return [poster = std::move(poster), guarded = guard(std::move(fn))] { poster(guarded); };
}

void CallbackScope::reset() {
  auto previous = std::atomic_exchange(&flag_, std::make_shared<std::atomic<bool>>(true));
  previous->store(false);
}

void CallbackScope::clear() { current()->store(false); }

}  // namespace corvane
