#pragma once

#include "core/http/AsyncCurlClient.h"

namespace corvane {

// One owner token of the HTTP client: replies still in flight for it are
// dropped once it is released. Releasing twice has no further effect.
class AsyncCurlLifecycleGuard {
 public:
  explicit AsyncCurlLifecycleGuard(AsyncCurlClient* http) : http_(http), token_(http->registerLifecycle()) {}
  ~AsyncCurlLifecycleGuard() { release(); }
  AsyncCurlLifecycleGuard(const AsyncCurlLifecycleGuard&) = delete;
  AsyncCurlLifecycleGuard& operator=(const AsyncCurlLifecycleGuard&) = delete;

  long long token() const { return token_; }
  void release() { http_->unregisterLifecycle(token_); }

 private:
  AsyncCurlClient* const http_;
  const long long token_;
};

}  // namespace corvane
