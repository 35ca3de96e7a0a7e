#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace corvane {

// Messages sent before a back-end session exists: at most 64, the oldest
// dropped first; replayed once a session exists, minus those older than the
// lifetime (VORN_PRECLIENT_TTL_MS, default 3000 ms).
class PreSessionQueue {
 public:
  static constexpr size_t kCapacity = 64;
  static constexpr int64_t kDefaultTtlMs = 3000;

  struct Entry {
    int64_t queuedAtMs = 0;  // wall
    std::string json;
    bool groupFlag = false;
  };

  void push(int64_t nowMs, std::string json, bool groupFlag);
  std::deque<Entry> takeAll();
  size_t size() const;

  // The lifetime for a value of the environment variable (null: unset): its
  // leading base-10 digits, else the default.
  static int64_t parseTtl(const char* value);
  // Read from the environment once per process.
  static int64_t ttlMs();

 private:
  mutable std::mutex mutex_;
  std::deque<Entry> entries_;
};

}  // namespace corvane
