/*
 * Holds early messages in order behind a mutex, so any thread may push. Expired entries are not
 * removed here: takeAll returns everything with its stamps, and the caller compares them with
 * ttlMs().
 */
#include "client/PreSessionQueue.h"

#include <cerrno>
#include <cstdlib>

namespace corvane {

void PreSessionQueue::push(int64_t nowMs, std::string json, bool groupFlag) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.size() >= kCapacity) entries_.pop_front();
  entries_.push_back({nowMs, std::move(json), groupFlag});
}

std::deque<PreSessionQueue::Entry> PreSessionQueue::takeAll() {
  std::deque<Entry> taken;
  std::lock_guard<std::mutex> lock(mutex_);
  taken.swap(entries_);
  return taken;
}

size_t PreSessionQueue::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

// "250ms" gives 250, while "abc" and numbers out of range give 3000. Zero and negative values pass
// through unchanged.
int64_t PreSessionQueue::parseTtl(const char* value) {
  if (value == nullptr || *value == '\0') return kDefaultTtlMs;
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(value, &end, 10);
  if (end == value || errno == ERANGE) return kDefaultTtlMs;
  return parsed;
}

int64_t PreSessionQueue::ttlMs() {
  static const int64_t ttl = parseTtl(std::getenv("VORN_PRECLIENT_TTL_MS"));
  return ttl;
}

}  // namespace corvane
