#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace corvane {

// Owner tokens of the asynchronous client: live from register to unregister.
// Shared with the completion tasks posted to owners' threads, which check the
// token again when they run.
class OwnerTokens {
 public:
  int64_t add();
  // False when the token was not live.
  bool remove(int64_t token);
  // True for 0 (no owner) and every live token.
  bool isLive(int64_t token) const;

 private:
  mutable std::mutex mutex_;
  int64_t next_ = 1;
  std::unordered_map<int64_t, bool> live_;
};

}  // namespace corvane
