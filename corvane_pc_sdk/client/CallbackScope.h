#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace corvane {

// A generation token: work guarded before a reset (or after the scope is
// gone) turns into a no-op. The flag pointer is read and replaced atomically,
// so any thread may guard, reset or clear.
class CallbackScope {
 public:
  using Task = std::function<void()>;
  using Poster = std::function<void(Task)>;

  CallbackScope();
  ~CallbackScope();
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

  // fn runs only while the flag current now is still set.
  Task guard(Task fn) const;
  // Guards fn now; calling the result hands the guarded fn to the poster.
  Task dispatch(Poster poster, Task fn) const;
  // A fresh live flag; everything guarded before becomes a no-op.
  void reset();
  // Voids the current flag without installing a new one.
  void clear();
  // The current flag, for callbacks that take arguments: run while it is set.
  std::shared_ptr<const std::atomic<bool>> liveFlag() const { return current(); }

 private:
  std::shared_ptr<std::atomic<bool>> current() const;
  std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace corvane
