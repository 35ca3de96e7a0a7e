#pragma once

#include <cstdint>
#include <string>

namespace corvane::rtc_event_trace {

// One "[RtcEventOrder]" log line per stage of an attempt, with a process-wide
// sequence number, so the order of stages across threads can be read back.
// Never throws.
void record(const std::string& attemptUid, const std::string& padCode, const void* object, const char* stage,
            int64_t detail) noexcept;

}  // namespace corvane::rtc_event_trace
