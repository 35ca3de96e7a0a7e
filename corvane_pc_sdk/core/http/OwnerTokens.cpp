/*
 * Hands out rising numbers from 1 under a mutex, so a removed token is not issued again and 0
 * stays free for "no owner".
 */
#include "core/http/OwnerTokens.h"

namespace corvane {

int64_t OwnerTokens::add() {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t token = next_++;
  live_[token] = true;
  return token;
}

bool OwnerTokens::remove(int64_t token) {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_.erase(token) > 0;
}

bool OwnerTokens::isLive(int64_t token) const {
  if (token == 0) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  return live_.count(token) > 0;
}

}  // namespace corvane
