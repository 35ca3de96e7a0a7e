#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

namespace corvane::weaknet {

inline constexpr const char* kProtocol = "__rtc_weak_v1";
inline constexpr const char* kServer = "sfu";
inline constexpr uint64_t kMaxJsonInteger = (uint64_t(1) << 53) - 1;

enum class State : int {
  Inactive = 0,
  Big = 1,
  ToWeak = 2,
  Weak = 3,
  Probing = 4,
  ToBig = 5,
  TryingBig = 6,
};

enum class Reason : int {
  Playback = 0,
  Downlink = 1,
  Decoder = 2,
  Stalled = 3,
  ProbePassed = 4,
  LimitedTrial = 5,
  TrialFailed = 6,
  TrialTimedOut = 7,
};

enum class ProbeOutcome : int { Passed = 0, Failed = 1, Unknown = 2 };

// Throws std::logic_error for a value outside the enumeration.
const char* wire(State state);
const char* wire(Reason reason);

// The policy's tuning; the defaults are the system's values.
struct Config {
  bool enabled = true;
  uint64_t bigDwellMs = 3000;
  uint32_t badSamplesForWeak = 3;
  uint32_t probePassesForBig = 3;
  uint64_t minSampleGapMs = 1000;
  uint64_t maxSampleGapMs = 2500;
  uint64_t retryHoldMs = 5000;
  uint64_t fastProbeTimeoutMs = 5000;
  uint64_t minTransitionMs = 8000;
  uint64_t trialConfirmMs = 2000;
  uint64_t trialTimeoutMs = 8000;
};

struct Action {
  enum class Kind : int { Switch = 0, Probe = 1, CancelProbe = 2, Finish = 3, Apply = 4 };
  Kind kind = Kind::Switch;
  uint64_t id = 0;
  std::string track;
  Reason reason = Reason::Downlink;
  uint64_t deadlineMs = 0;
};
using Actions = std::vector<Action>;

// What the runtime wants done on its leg; every callback runs on the leg's task thread.
struct RuntimeHost {
  std::function<bool(const Json::Value&)> send;
  std::function<void(const std::string& track, uint64_t id, uint64_t deadlineMs)> beginSwitch;
  std::function<void(const std::string& track, uint64_t id)> commitSwitch;
  std::function<void(const std::string& track, uint64_t id)> applyTier;
  std::function<void(const Json::Value&)> report;
};

// The member `key` of `object`, or null when `object` is not an object or lacks it.
const Json::Value* member(const Json::Value& object, const char* key);

// A JSON number that is finite, integral, not negative and at most 2^53 - 1.
std::optional<uint64_t> integer(const Json::Value& value);
// `integer` of a member; absent when the member is missing or fails the test.
std::optional<uint64_t> number(const Json::Value& object, const char* key);
// The member's string value, else empty.
std::string text(const Json::Value& object, const char* key);

uint64_t saturatingAdd(uint64_t a, uint64_t b);
// The larger of 3000 and 2 x rtt + 1000 ms: how long evidence and stalls stay meaningful.
uint64_t evidenceWindow(uint64_t rttMs);

}  // namespace corvane::weaknet
