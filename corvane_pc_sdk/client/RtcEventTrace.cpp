/*
 * Writes numbered log lines that let events from several threads be put back in order.
 */
#include "client/RtcEventTrace.h"

#include "core/engine/Log.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace corvane::rtc_event_trace {
namespace {

std::atomic<uint64_t> nextSequence{1};

size_t threadId() {
  // A hash of the thread id, worked out once per thread; it tells threads apart but is not the
  // system's number.
  thread_local const size_t id = std::hash<std::thread::id>()(std::this_thread::get_id());
  return id;
}

}  // namespace

void record(const std::string& attemptUid, const std::string& padCode, const void* object, const char* stage,
            int64_t detail) noexcept {
  try {
    // The number is taken before the line is written, so lines can appear in the log out of order;
    // sort by seq.
    const uint64_t sequence = nextSequence.fetch_add(1);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    info("[RtcEventOrder] seq={} mono_us={} tid={} attempt={} pad={} obj={} stage={} detail={}", sequence, micros,
         threadId(), attemptUid, padCode, object, stage, detail);
  } catch (...) {
    // a line that cannot be written is lost
  }
}

}  // namespace corvane::rtc_event_trace
