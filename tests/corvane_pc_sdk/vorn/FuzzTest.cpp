/*
 * Feeds random and damaged JSON to the evidence parser and to the message handler of a Runtime,
 * mixed with stats samples, frames and queries. Garbage makes the input from one seeded generator,
 * mostly as valid messages with some parts spoiled, so that many get past the first checks. The
 * test passes if no call throws, no error is logged and enough of the input was accepted to show
 * that the deeper code was reached. CountingSink stands in for the log output during the run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "WeakTestSupport.h"
#include "weaknet/Evidence.h"
#include "weaknet/Runtime.h"

namespace {

using namespace weaktest;

// Counts error lines: an exception caught at a task boundary is one.
class CountingSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  size_t errors = 0;

 protected:
  // base_sink calls this with its mutex held, so the counter needs no lock of its own. Critical
  // messages count too, as their level is above err.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (msg.level >= spdlog::level::err) ++errors;
  }
  void flush_() override {}
};

// Random and malformed JSON, biased towards what the parser and the runtime look at.
class Garbage {
 public:
  // One seed gives the same input on every run with the same standard library. Another library may
  // turn the same random bits into other numbers, because the distribution's algorithm is left to
  // it.
  explicit Garbage(uint32_t seed) : rng_(seed) {}

  // Gives 0 to n - 1. `n` must be at least 1, since 0 - 1 wraps to the largest uint32_t.
  uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

  Json::Value scalar() {
    // Many of these lie on both sides of a limit in the parser: 2^53 and the integer below it,
    // strings of 0 to 299 characters around the 256 allowed, and 0 to 39 around the highest flags
    // value of 31.
    switch (pick(14)) {
      case 0: return Json::Value();
      case 1: return pick(2) == 0;
      case 2: return Json::Int64(int64_t(rng_()) - (int64_t(1) << 31));
      case 3: return Json::UInt64((uint64_t(rng_()) << 32) | rng_());
      case 4: return double(rng_()) / 7.0;
      case 5: return std::numeric_limits<double>::quiet_NaN();
      case 6: return std::numeric_limits<double>::infinity();
      case 7: return -0.0;
      case 8: return 9007199254740992.0;
      case 9: return Json::UInt64(9007199254740991ULL);
      case 10: return int(pick(40));
      case 11: return std::string(pick(300), char('a' + pick(26)));
      case 12: return kWords[pick(sizeof kWords / sizeof *kWords)];
      default: return int(pick(3)) - 1;
    }
  }

  Json::Value any(int depth = 0) {
    // Below depth 3 only scalars come out, which ends the recursion. Callers pass 2 or 3 to get
    // shallower values.
    const uint32_t k = depth > 3 ? 0 : pick(6);
    if (k == 0 || k == 1) return scalar();
    if (k == 2) {
      Json::Value a(Json::arrayValue);
      // At least one array in three has 18 elements, the length of the compact form; otherwise the
      // length check would turn nearly all of them away.
      const uint32_t n = pick(3) == 0 ? 18 : pick(20);
      for (uint32_t i = 0; i < n; ++i) a.append(any(depth + 1));
      return a;
    }
    Json::Value o(Json::objectValue);
    const uint32_t n = pick(8);
    // Keys may repeat, and a later value replaces the earlier one, so the object can end up with
    // fewer than n members.
    for (uint32_t i = 0; i < n; ++i) o[kKeys[pick(sizeof kKeys / sizeof *kKeys)]] = any(depth + 1);
    return o;
  }

  // A valid sample with a few members replaced, removed or retyped.
  Json::Value evidence(uint64_t sequence) {
    // Flags run from 0 to 39, so 32 to 39 spoil one compact sample in five. `sequence` reaches the
    // object form only.
    Json::Value v = pick(4) == 0 ? compactEvidenceJson(pick(40)) : evidenceJson(sequence);
    const uint32_t edits = pick(4);
    for (uint32_t i = 0; i < edits; ++i) {
      if (v.isArray()) {
        // The array starts with 18 elements, so 18 and 19 append and break its length, while
        // smaller indexes overwrite an element.
        const uint32_t at = pick(20);
        if (at < v.size()) v[at] = any(2);
        else v.append(any(2));
      } else if (pick(3) == 0) {
        v.removeMember(kKeys[pick(sizeof kKeys / sizeof *kKeys)]);
      } else {
        v[kKeys[pick(sizeof kKeys / sizeof *kKeys)]] = any(2);
      }
    }
    return v;
  }

  Json::Value message(const std::string& nonce, uint64_t& sequence) {
    Json::Value m = pick(10) == 0 ? any() : Json::Value(Json::objectValue);
    if (!m.isObject()) return m;
    // Each of the four header members is garbage once in 20 times, so about 81 of 100 objects keep
    // all four intact (0.95 to the fourth power).
    m["type"] = pick(20) == 0 ? any(3) : Json::Value("__rtc_weak_v1");
    m["nonce"] = pick(20) == 0 ? any(3) : Json::Value(nonce);
    m["generation"] = pick(20) == 0 ? any(3) : Json::Value(1);
    m["op"] = pick(20) == 0 ? any(3) : Json::Value(kOps[pick(sizeof kOps / sizeof *kOps)]);
    // JsonCpp throws when asString() meets an array or object, and `op` may be either by now, so
    // its type is checked first.
    const std::string op = m["op"].isString() ? m["op"].asString() : "";
    if (op == "evidence") m["sample"] = evidence(++sequence);
    if (op == "probe_result") {
      m["result"] = pick(5) == 0 ? any(2) : Json::Value(Json::objectValue);
      if (m["result"].isObject()) {
        m["result"]["id"] = pick(2) ? Json::Value(int(pick(12))) : scalar();
        m["result"]["verdict"] = pick(4) ? Json::Value(kVerdicts[pick(4)]) : scalar();
        m["result"]["valid_for_ms"] = pick(2) ? Json::Value(int(pick(6000))) : scalar();
        m["result"]["profile_version"] = pick(2) ? Json::Value(1) : scalar();
      }
    }
    if (pick(2)) m["id"] = pick(3) ? Json::Value(int(pick(12))) : scalar();
    if (pick(3) == 0) m["track"] = pick(2) ? Json::Value(pick(2) ? "big" : "weak") : scalar();
    return m;
  }

  // `second` must be at least 1, or the unsigned frame counts would wrap below 0. The 19 frames
  // taken off at most are fewer than the 30 added per second, so the decoded count still rises
  // from one call to the next.
  LocalStats stats(const std::string& track, uint64_t second) {
    LocalStats s = local(track);
    if (pick(8) == 0) s.track = kWords[pick(sizeof kWords / sizeof *kWords)];
    *s.bytesReceived = second * 100000 + pick(1000);
    *s.packetsReceived = second * 100;
    *s.framesReceived = second * 30;
    *s.framesDecoded = second * 30 - pick(20);
    *s.renderedFrames = second * 30 - pick(5);
    s.totalDecodeTime = pick(10) == 0 ? std::numeric_limits<double>::quiet_NaN() : second * 0.1;
    s.renderFreezeSeconds = pick(6) == 0 ? -1.0 : double(pick(second + 1)) / 2;
    if (pick(10) == 0) s.packetsReceived.reset();
    return s;
  }

 private:
  static constexpr const char* kWords[] = {"big", "weak", "small", "", "sfu", "passed", "__rtc_weak_v1"};
  static constexpr const char* kOps[] = {"evidence", "probe_result", "trial_ready", "fresh_ready",
                                         "trial_aborted", "monitor", "other"};
  static constexpr const char* kVerdicts[] = {"passed", "failed", "unknown", "maybe"};
  static constexpr const char* kKeys[] = {
      "source_id", "track", "sequence", "source_packets", "source_bytes", "source_frames",
      "forwarded_packets", "forwarded_bytes", "loss_reports", "local_drops", "rtt_ms", "copies",
      "weak_available", "fast_recovery", "rapid_evidence", "recovery_check", "compact_evidence",
      "loss_age_ms", "source_age_ms", "source_loss_bp", "loss_bp", "profile", "version", "fps",
      "video_bitrate_bps", "audio_bitrate_bps", "local_drop_reasons", "id", "op", "type"};
  std::mt19937 rng_;
};

// Text that is not a number gives 0. The loop then does not run, and the test fails because
// `parsed` has to be above 0.
size_t iterations() {
  const char* env = std::getenv("WEAK_FUZZ_ITERATIONS");
  return env ? size_t(std::strtoull(env, nullptr, 10)) : 20000;
}

TEST(WeakFuzz, EvidenceParserAndMessageHandlerTakeAnything) {
  auto sink = std::make_shared<CountingSink>();
  auto previous = spdlog::default_logger();
  // Set before the Runtime exists, so that errors sent to the default logger count from its
  // construction on. The old logger goes back at the end for the tests that follow.
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("fuzz", sink));

  Garbage g(20261219);
  Recorder rec;
  Runtime rt(rec.host());
  uint64_t sequence = 0, now = 0, second = 0;
  std::string shown = "big";
  size_t parsed = 0, consumed = 0;
  const size_t n = iterations();
  for (size_t i = 0; i < n; ++i) {
    // Starts afresh every 5000 steps, four times in a default run, so both start tracks get a
    // chance. Clearing the recorder keeps its entries from piling up.
    if (i % 5000 == 0) {
      rt.start(1, "big", g.pick(2) ? "big" : "weak", true, 1, now, "n", g.pick(2) == 0);
      rec.clear();
    }
    // Adds 0 to 399 ms, about 1000 s over 5000 steps, so deadlines and age limits are crossed many
    // times.
    now += g.pick(400);
    ASSERT_NO_THROW({
      if (Evidence::parse(g.pick(2) ? g.any() : g.evidence(i))) ++parsed;
      if (rt.handle(g.pick(30) ? "sfu" : "peer", g.message("n", sequence), now)) ++consumed;
      switch (g.pick(6)) {
        // The remainder keeps the frame time from falling below 0. With `now` at 100 and a pick of
        // 2500, 2500 % 101 is 76 and the frame time 24.
        case 0: rt.sample(g.stats(shown, ++second), now, now - g.pick(3000) % (now + 1), g.pick(20) != 0); break;
        case 1: rt.frame(g.pick(2) ? "big" : "weak", 1, now); break;
        case 2: rt.hasRecentEvidence(now); break;
        default: break;
      }
    });
  }
  // These two floors keep the test from passing on input that is all refused at the first check.
  // With 20000 steps they ask for more than 1000 parsed samples and more than 10000 consumed
  // messages.
  EXPECT_GT(parsed, n / 20) << "the generator reaches valid samples";
  EXPECT_GT(consumed, n / 2);
  // An exception caught inside the Runtime never reaches ASSERT_NO_THROW, so the log is the place
  // where it shows.
  EXPECT_EQ(sink->errors, 0u) << "no exception reached a task boundary";
  spdlog::set_default_logger(previous);
}

}  // namespace
