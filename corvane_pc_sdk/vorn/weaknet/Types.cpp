/*
 * Maps the enumerations to fixed strings, reads JSON members tolerantly and does window arithmetic
 * that cannot wrap. number and text both go through member, so a parent that is no object, a
 * missing key and a wrong type all end in the same absent or empty result.
 */
#include "weaknet/Types.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace corvane::weaknet {

const char* wire(State state) {
  switch (state) {
    case State::Inactive: return "inactive";
    case State::Big: return "big";
    case State::ToWeak: return "to_weak";
    case State::Weak: return "weak";
    case State::Probing: return "probing";
    case State::ToBig: return "to_big";
    case State::TryingBig: return "trying_big";
  }
  // The switch has no default label, so a compiler can warn when a new enumerator lacks its
  // string.
  throw std::logic_error("unknown weak state");
}

const char* wire(Reason reason) {
  switch (reason) {
    case Reason::Playback: return "playback";
    case Reason::Downlink: return "downlink";
    case Reason::Decoder: return "decoder";
    case Reason::Stalled: return "stalled";
    case Reason::ProbePassed: return "probe_passed";
    case Reason::LimitedTrial: return "limited_trial";
    case Reason::TrialFailed: return "trial_failed";
    case Reason::TrialTimedOut: return "trial_timed_out";
  }
  throw std::logic_error("unknown weak reason");
}

const Json::Value* member(const Json::Value& object, const char* key) {
  // JsonCpp's find refuses values that are neither object nor null, so the type is tested first.
  if (!object.isObject()) return nullptr;
  return object.find(key, key + std::char_traits<char>::length(key));
}

std::optional<uint64_t> integer(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue: {
      const Json::Int64 v = value.asInt64();
      if (v < 0 || uint64_t(v) > kMaxJsonInteger) return std::nullopt;
      return uint64_t(v);
    }
    case Json::uintValue: {
      const Json::UInt64 v = value.asUInt64();
      if (v > kMaxJsonInteger) return std::nullopt;
      return uint64_t(v);
    }
    case Json::realValue: {
      const double v = value.asDouble();
      // The range test must precede the cast, since converting an out-of-range double is
      // undefined. 5.0 gives 5, while 5.5 and -1.0 give nothing.
      if (!std::isfinite(v) || v != std::floor(v) || v < 0 || v > double(kMaxJsonInteger)) {
        return std::nullopt;
      }
      return uint64_t(v);
    }
    default:
      return std::nullopt;
  }
}

std::optional<uint64_t> number(const Json::Value& object, const char* key) {
  const Json::Value* v = member(object, key);
  if (!v) return std::nullopt;
  return integer(*v);
}

std::string text(const Json::Value& object, const char* key) {
  const Json::Value* v = member(object, key);
  if (!v || !v->isString()) return {};
  return v->asString();
}

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  // Comparing with max - b cannot wrap, whereas testing a + b could.
  return a > max - b ? max : a + b;
}

uint64_t evidenceWindow(uint64_t rttMs) {
  const uint64_t twice = rttMs > std::numeric_limits<uint64_t>::max() / 2
                             ? std::numeric_limits<uint64_t>::max()
                             : rttMs * 2;
  const uint64_t window = saturatingAdd(twice, 1000);
  // The floor holds up to an rtt of 1000: 500 computes 2000 and returns 3000, while 1500 returns
  // 4000.
  return window > 3000 ? window : 3000;
}

}  // namespace corvane::weaknet
