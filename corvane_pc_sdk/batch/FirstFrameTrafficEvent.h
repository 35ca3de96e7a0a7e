#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::first_frame_event {

// The traffic event that tells the SDK service how a preview's first-frame
// watch ended: "rtc_pc_success" after a first frame, "rtc_pc_fail" after the
// watch timed out.
constexpr const char* kPath = "/event/open/info/save";
constexpr int kTimeoutMs = 10000;

struct Outcome {
  std::string padCode;
  bool success = false;
  std::string reason;  // "first_frame" or "timeout"
  int64_t costMs = 0;
  int64_t eventTimeMs = 0;  // wall-clock ms when the event is built
};

// The header lines; they carry the token, so they are never logged.
std::vector<std::string> headers(const std::string& token);
// Compact JSON: an array holding the one event.
std::string body(const Outcome& outcome);

}  // namespace corvane::first_frame_event
