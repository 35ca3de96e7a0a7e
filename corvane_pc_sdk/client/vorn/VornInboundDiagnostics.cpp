/*
 * Formats log lines for inbound frames and returns them as strings, empty when there is nothing to
 * log. The switches are checked first, so with one off its frames are neither counted nor parsed.
 * Broadcast lines are thinned by a shared atomic count and then by a hash of the pad code;
 * track-state lines are not sampled. Both read the raw text as JSON and fall back to defaults for
 * members that are absent or of another type.
 */
#include "client/vorn/VornInboundDiagnostics.h"

#include <fmt/format.h>
#include <json/json.h>

#include <cstdlib>
#include <cstring>

#include "core/engine/JsonRead.h"

namespace corvane {
namespace {

// Every eighth frame, of one pad code in twenty-four: a busy room stays readable.
constexpr uint64_t kFrameSampling = 8;
constexpr uint64_t kPadSampling = 24;

bool switchedOn(const char* variable) {
  const char* value = std::getenv(variable);
  return value && std::strcmp(value, "1") == 0;
}

// The frame as an object; null (every member at its default) when it is not one.
Json::Value frameObject(const std::string& raw) {
  Json::Value frame;
  if (!parseJson(raw, frame, JsonReadRules{32}) || !frame.isObject()) return Json::Value();
  return frame;
}

std::string stringOf(const Json::Value& frame, const char* key) {
  const Json::Value& value = frame[key];
  return value.isString() ? value.asString() : std::string();
}

}  // namespace

const VornInboundDiagnostics::Switches& VornInboundDiagnostics::fromEnvironment() {
  // Initialised on the first call; later changes to the environment are not seen.
  static const Switches switches{switchedOn("VORN_BCAST_DIAG"), switchedOn("VORN_TRACKSTATE_DIAG")};
  return switches;
}

VornInboundDiagnostics& VornInboundDiagnostics::process() {
  static VornInboundDiagnostics diagnostics(fromEnvironment());
  return diagnostics;
}

uint64_t VornInboundDiagnostics::padHash(const std::string& pad) {
  uint64_t h = 0;
  for (unsigned char byte : pad) h = h * 131 + byte;
  return h;
}

std::string VornInboundDiagnostics::broadcastLine(const std::string& pad, const std::string& raw,
                                                  const std::string& from, int64_t nowWallMs) {
  if (!switches_.broadcast) return {};
  const uint64_t before = broadcasts_.fetch_add(1);
  // Counts 0, 8, 16 and so on pass the first test, whichever pad they came from. An empty pad
  // skips the hash test; pad "H" hashes to 72 and passes, "A" to 65 and does not.
  if (before % kFrameSampling != 0 || (!pad.empty() && padHash(pad) % kPadSampling != 0)) return {};
  const Json::Value frame = frameObject(raw);
  const int64_t ts = frame["ts"].isInt64() ? frame["ts"].asInt64() : 0;
  // An age of -1 marks a missing or non-positive ts; with ts 4800 and now 5000 the age is 200.
  return fmt::format("VORN BCAST RX pad={} mid={} ts={} age={} from={} len={}", pad, stringOf(frame, "mid"), ts,
                     ts < 1 ? -1 : nowWallMs - ts, from, raw.size());
}

std::string VornInboundDiagnostics::trackStateLine(const std::string& pad, const std::string& raw) const {
  if (!switches_.trackState) return {};
  const Json::Value frame = frameObject(raw);
  const int subscribers = frame["subscribers"].isInt() ? frame["subscribers"].asInt() : 0;
  const bool active = frame["active"].isBool() && frame["active"].asBool();
  return fmt::format("VORN TRACKSTATE VERDICT pad={} subs={} track={} active={} session={}", pad, subscribers,
                     stringOf(frame, "track"), active, stringOf(frame, "session_id"));
}

}  // namespace corvane
